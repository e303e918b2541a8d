#!/usr/bin/env bash
# intro against a real sound server (PulseAudio with a null sink, on a private
# socket): when the server goes away and comes back, the intro's stream is on
# the new server and its sink hears music again within a few seconds, the
# picture going on meanwhile; with the server frozen (SIGSTOP), Esc still
# ends it with status 0 and the exit line within 3 s. The sound device plays
# on while the watcher's look at the server's socket hangs in stat(). A
# server frozen or missing when the intro starts does not stop it: the
# picture runs, one line on standard error says there is no sound for now,
# and the sound comes when the server does; Esc and SIGTERM end such a
# start-up at once.
source "$(dirname "$0")/lib.sh"
need_pulse
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"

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

# A stuck file system: the device goes on while the watcher's stat() hangs.
stuck=$(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$SOCKET" PULSE_LATENCY_MSEC=100 \
    timeout 60 "$STUCK_STAT_PROBE" 2>&1) || fail "$stuck"

# A frozen server: Esc ends the intro all the same.
kill -STOP "$PULSE_PID"
sleep 0.5
[ "$(awk '{ print $3 }' "/proc/$PULSE_PID/stat")" = T ] || fail "the server did not stop"
began=$(date +%s%N)
press_escape "$window"
timeout 3 tail --pid="$INTRO_PID" -f /dev/null || fail "Esc with the server frozen: no exit within 3 s"
ended_after=$(awk -v ns=$(( $(date +%s%N) - began )) 'BEGIN { printf "%.2f", ns / 1e9 }')
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "Esc with the server frozen: status $INTRO_STATUS: $(cat "$WORK/stderr")"
grep -q 'saatanan ikkuna' "$WORK/stdout" || fail "Esc with the server frozen: no exit line"

seconds_since() { awk -v ns=$(( $(date +%s%N) - $1 )) 'BEGIN { printf "%.2f", ns / 1e9 }'; }

# start_intro_timed: starts the intro on the server and notes when.
start_intro_timed() {
    STARTED=$(date +%s%N)
    SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$SOCKET" start_intro "$WORK/run"
}

# The one line a start without sound prints.
says_no_sound() {
    [ "$(wc -l <"$WORK/stderr")" = 1 ] &&
        grep -q '^intro: no sound for now: cannot open the audio device: ' "$WORK/stderr" ||
        fail "$1: not the one line about the sound: $(cat "$WORK/stderr")"
}

# Esc and SIGTERM while start-up waits on a frozen server.
for stop in Escape TERM; do
    start_intro_timed
    window=$(intro_window) || fail "no intro window with the server frozen"
    began=$(date +%s%N)
    if [ "$stop" = Escape ]; then press_escape "$window"; else kill -TERM "$INTRO_PID"; fi
    timeout 3 tail --pid="$INTRO_PID" -f /dev/null ||
        fail "$stop while starting with the server frozen: no exit within 3 s"
    stop_after=$(seconds_since "$began")
    wait_intro_exit
    [ "$INTRO_STATUS" = 0 ] || fail "$stop while starting: status $INTRO_STATUS"
    echo "$stop while starting with the server frozen: ended after $stop_after s"
done

# A frozen server at start: the picture runs; the sound comes when it thaws.
start_intro_timed
wait_for_picture 1024x768+0+0
frozen_start=$(seconds_since "$STARTED")
says_no_sound "with the server frozen"
kill -CONT "$PULSE_PID"
thawed_after=$(seconds_until_heard 10) || fail "no sound once the server thawed: $(cat "$WORK/stderr")"
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "after a frozen start: status $INTRO_STATUS"

# No server at start: the same; the sound comes when the server does.
stop_pulse
start_intro_timed
wait_for_picture 1024x768+0+0
missing_start=$(seconds_since "$STARTED")
says_no_sound "without a server"
start_pulse
came_after=$(seconds_until_heard 10) || fail "no sound once the server came: $(cat "$WORK/stderr")"
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "after a start without a server: status $INTRO_STATUS"
grep -q 'saatanan ikkuna' "$WORK/stdout" || fail "after a start without a server: no exit line"

# For comparison, the same start with the server running.
start_intro_timed
wait_for_picture 1024x768+0+0
running_start=$(seconds_since "$STARTED")
[ ! -s "$WORK/stderr" ] || fail "with the server running the intro said: $(cat "$WORK/stderr")"
press_escape "$(intro_window)"
wait_intro_exit
echo "sound server: ok (heard again ${heard_after} s after the restart; Esc to exit with the server frozen: ${ended_after} s; ${stuck#stuck stat: };" \
    "picture ${frozen_start} s after start with the server frozen, ${missing_start} s without one, ${running_start} s with it running;" \
    "heard ${thawed_after} s after the thaw and ${came_after} s after the server came)"
