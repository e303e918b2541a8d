#!/usr/bin/env bash
# intro against a real sound server (PulseAudio with a null sink, on a private
# socket): when the server goes away and comes back, the intro's stream is on
# the new server and its sink hears music again within a few seconds, the
# picture going on meanwhile; with the server frozen (SIGSTOP), Esc still
# ends it with status 0 and the exit line within 3 s.
source "$(dirname "$0")/lib.sh"
for tool in pulseaudio pactl parec; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

PULSE_DIR="$WORK/pulse"
SOCKET="$PULSE_DIR/pulse.sock"
mkdir -p "$PULSE_DIR/run" "$PULSE_DIR/home" "$WORK/run"
chmod 700 "$PULSE_DIR/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"
PULSE_PID=""
stop_pulse() {
    [ -n "$PULSE_PID" ] || return 0
    kill -CONT "$PULSE_PID" 2>/dev/null || true
    kill -9 "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
    PULSE_PID=""
}
trap 'stop_pulse; cleanup' EXIT

pulse() { XDG_RUNTIME_DIR="$PULSE_DIR/run" HOME="$PULSE_DIR/home" "$@"; }

start_pulse() {
    rm -f "$SOCKET"
    # exec, so that the PID is the server's own: SIGSTOP and SIGKILL go to it.
    (XDG_RUNTIME_DIR="$PULSE_DIR/run" HOME="$PULSE_DIR/home" exec pulseaudio -n \
        --daemonize=no --exit-idle-time=-1 --realtime=no --high-priority=no \
        --disable-shm=yes --use-pid-file=no \
        -L "module-null-sink sink_name=capture rate=44100 format=s16le channels=2" \
        -L "module-native-protocol-unix socket=$SOCKET auth-anonymous=1" \
        >>"$WORK/pulse.log" 2>&1) &
    PULSE_PID=$!
    for _ in $(seq 100); do
        pulse pactl -s "unix:$SOCKET" info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "the sound server did not start: $(tail -n5 "$WORK/pulse.log")"
}

has_stream() { [ -n "$(pulse pactl -s "unix:$SOCKET" list short sink-inputs 2>/dev/null)" ]; }

# True when half a second recorded from the sink holds sound, not silence.
hears_sound() {
    timeout 0.6 env XDG_RUNTIME_DIR="$PULSE_DIR/run" HOME="$PULSE_DIR/home" \
        parec -s "unix:$SOCKET" --device=capture.monitor --format=s16le --rate=44100 \
        --channels=2 --raw >"$WORK/heard.raw" 2>/dev/null
    [ "$(tr -d '\0' <"$WORK/heard.raw" | wc -c)" -gt 4000 ]
}

# Seconds (one decimal) until the stream is there and heard, or fails after $1 s.
seconds_until_heard() {
    local limit=$1
    local began
    began=$(date +%s%N)
    while [ $(( ($(date +%s%N) - began) / 1000000000 )) -lt "$limit" ]; do
        if has_stream && hears_sound; then
            awk -v ns=$(( $(date +%s%N) - began )) 'BEGIN { printf "%.1f", ns / 1e9 }'
            return 0
        fi
        sleep 0.1
    done
    return 1
}

start_x 1024x768
start_pulse
SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$SOCKET" PULSE_LATENCY_MSEC=100 start_intro "$WORK/run"
window=$(intro_window) || fail "no intro window: $(cat "$WORK/stderr")"
seconds_until_heard 10 >/dev/null || fail "no sound from the intro at first: $(cat "$WORK/stderr")"

# The server goes away for two seconds and comes back.
first_server=$PULSE_PID
stop_pulse
! kill -0 "$first_server" 2>/dev/null || fail "the first server is still running"
sleep 2
kill -0 "$INTRO_PID" 2>/dev/null || fail "the intro ended with the server: $(cat "$WORK/stderr")"
start_pulse
heard_after=$(seconds_until_heard 10) ||
    fail "no sound on the restarted server within 10 s: $(tail -n12 "$WORK/stderr")"
wait_for_picture 1024x768+0+0

# A frozen server: Esc ends the intro all the same.
kill -STOP "$PULSE_PID"
for _ in $(seq 100); do
    [ "$(awk '{ print $3 }' "/proc/$PULSE_PID/stat")" = T ] && break
    sleep 0.05
done
[ "$(awk '{ print $3 }' "/proc/$PULSE_PID/stat")" = T ] || fail "the server did not stop"
"$X11PROBE" wait-keyboard "$window" 10 || fail "the intro's window never got the keyboard"
began=$(date +%s%N)
press_escape "$window"
timeout 3 tail --pid="$INTRO_PID" -f /dev/null || fail "Esc with the server frozen: no exit within 3 s"
ended_after=$(awk -v ns=$(( $(date +%s%N) - began )) 'BEGIN { printf "%.2f", ns / 1e9 }')
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "Esc with the server frozen: status $INTRO_STATUS: $(cat "$WORK/stderr")"
grep -q 'saatanan ikkuna' "$WORK/stdout" || fail "Esc with the server frozen: no exit line"
expect_stderr
echo "sound server: ok (heard again ${heard_after} s after the restart; Esc to exit with the server frozen: ${ended_after} s)"
