#!/usr/bin/env bash
# Picture and heard sound in step, on a real sound server (PulseAudio with a
# null sink): the picture's time is a screenshot matched against the driven
# run's frames (introcapture), the sound's the recording of the sink's monitor
# matched against xm2wav's render; both taken at known moments by sync_probe.
# Measured at start on an idle sink, then after the server restarts once, after
# it is gone for 20 s and after it is frozen for 10 s; at start beside a
# silence stream of low latency and one of the player's default latency; and
# with a server that comes only after the intro has started. Each median
# offset must lie within 50 ms; the offsets are printed, with how long the
# sound took to come back once the server was there again.
source "$(dirname "$0")/lib.sh"
: "${SYNC_PROBE:?the sync probe}"
need_pulse
command -v pacat >/dev/null || { echo "skipped: no pacat"; exit 77; }
HERE=$(dirname "$0")
TOLERANCE_MS=50
SHOTS=16
SHOT_INTERVAL_MS=200
FPS=100
XVFB_OPTIONS="-br"
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"

RECORDER_PID=""
SILENCE_PID=""
stop_helpers() {
    local pid
    for pid in $RECORDER_PID $SILENCE_PID; do kill "$pid" 2>/dev/null || true; done
    RECORDER_PID="" SILENCE_PID=""
}
trap 'stop_helpers; stop_pulse; cleanup' EXIT

# Records the sink's monitor into $1, with a short fragment so that the file
# grows soon after the sink plays.
record() {
    pulse parec -s "unix:$SOCKET" --device=capture.monitor --format=s16le --rate=44100 \
        --channels=2 --raw --latency-msec=10 >"$1" 2>>"$WORK/parec.log" &
    RECORDER_PID=$!
}

# A stream of silence that keeps the sink running; $1 its latency, or none
# for the player's default.
play_silence() {
    local latency=()
    [ -n "${1:-}" ] && latency=(--latency-msec="$1")
    pulse pacat -s "unix:$SOCKET" -p --raw --format=s16le --rate=44100 --channels=2 \
        "${latency[@]}" </dev/zero 2>>"$WORK/pacat.log" &
    SILENCE_PID=$!
}

# Waits until the recording $1 holds sound in its last half second.
wait_for_sound() {
    local size
    for _ in $(seq 300); do
        size=$(stat -c %s "$1")
        [ "$size" -gt 88200 ] &&
            [ "$(tail -c 88200 "$1" | tr -d '\0' | wc -c)" -gt 4000 ] && return 0
        kill -0 "$INTRO_PID" 2>/dev/null || fail "the intro ended: $(cat "$WORK/stderr")"
        sleep 0.1
    done
    fail "no sound in $1 within 30 s: $(tail -n5 "$WORK/stderr")"
}

# Waits until the recording $1 has grown past $2 bytes by half a second.
wait_for_growth() {
    for _ in $(seq 300); do
        [ "$(stat -c %s "$1")" -gt $(($2 + 88200)) ] && return 0
        sleep 0.1
    done
    fail "the recording did not go on within 30 s"
}

# A server that comes (back): its recording, and how soon after the server
# was started the sound was there. The sink's monitor records nothing while no
# stream plays, so its recording begins with the intro's sound.
server_back() {
    local began
    began=$(date +%s%N)
    start_pulse
    record "$1"
    for _ in $(seq 3000); do
        [ -s "$1" ] && break
        sleep 0.01
    done
    seconds_since "$began" >"$WORK/back"
    wait_for_sound "$1"
    echo "$2: sound $(cat "$WORK/back") s after the server was started"
}

seconds_since() { awk -v ns=$(( $(date +%s%N) - $1 )) 'BEGIN { printf "%.2f", ns / 1e9 }'; }

EXEC_TIMES=()
CHECKPOINTS=()
# checkpoint NAME RECORDING: screenshots with the recording's growth around
# them, once the sound has been back for a second.
checkpoint() {
    wait_for_sound "$2"
    sleep 1
    "$SYNC_PROBE" shoot "$2" "$WORK/$1" "$SHOTS" "$SHOT_INTERVAL_MS" >"$WORK/$1.shots" ||
        fail "the probe could not take screenshots"
    CHECKPOINTS+=("$1:$WORK/$1.shots:$2:${EXEC_TIMES[-1]}")
}

run_intro() {
    EXEC_TIMES+=("$(date +%s%N)")
    SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$SOCKET" start_intro "$WORK/run"
    [ -n "$(intro_window)" ] || fail "no intro window: $(cat "$WORK/stderr")"
}

end_intro() {
    press_escape "$(intro_window)"
    wait_intro_exit
    [ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
    stop_helpers
}

start_x 512x384
start_pulse
record "$WORK/idle-1.raw"
run_intro
checkpoint start "$WORK/idle-1.raw"
stop_pulse
sleep 0.2  # the restart's gap
server_back "$WORK/idle-2.raw" restart
checkpoint restart "$WORK/idle-2.raw"
stop_pulse
sleep 20  # the long stop
server_back "$WORK/idle-3.raw" "stop of 20 s"
checkpoint stop-20s "$WORK/idle-3.raw"
frozen_at=$(stat -c %s "$WORK/idle-3.raw")
kill -STOP "$PULSE_PID"
sleep 10  # the freeze
kill -CONT "$PULSE_PID"
wait_for_growth "$WORK/idle-3.raw" "$frozen_at"
checkpoint freeze-10s "$WORK/idle-3.raw"
end_intro

for latency in 20 ""; do
    stop_pulse
    start_pulse
    play_silence "$latency"
    record "$WORK/silence${latency}.raw"
    run_intro
    checkpoint "beside-silence${latency:+-${latency}ms}" "$WORK/silence${latency}.raw"
    end_intro
done

# No server when the intro starts: it plays on silently and takes the sound up.
stop_pulse
run_intro
sleep 3  # the intro without a server
server_back "$WORK/late.raw" "server started late"
checkpoint server-late "$WORK/late.raw"
end_intro

# The screenshots' places among the driven run's frames: each within a few
# seconds before its moment since the intro began.
: >"$WORK/pictures"
last=0
for entry in "${CHECKPOINTS[@]}"; do
    IFS=: read -r name shots _ exec_ns <<<"$entry"
    awk -v prefix="$WORK/$name" -v exec_ns="$exec_ns" -v last="$last" '
        $1 == "shot" { s = ($3 - exec_ns) / 1e9; printf "%s-%d.bgra %.3f %.3f\n", prefix, $2, s - 4, s + 0.5
                       if (s > last) last = s }
        END { print last > "/dev/stderr" }' "$shots" >>"$WORK/pictures" 2>"$WORK/last"
    last=$(cat "$WORK/last")
done
to=$(awk -v l="$last" 'BEGIN { printf "%d", l + 2 }')
"$BUILD_DIR/tools/introcapture/introcapture" --module "$WORK/run/floop.xm" --fps "$FPS" \
    --to "$to" --rgb - 2>"$WORK/introcapture.log" |
    "$SYNC_PROBE" match "$FPS" 0 "$WORK/pictures" >"$WORK/matches" ||
    fail "matching the screenshots: $(cat "$WORK/introcapture.log")"
"$BUILD_DIR/tools/xm2wav/xm2wav" "$WORK/run/floop.xm" "$WORK/render.wav" --seconds "$to" \
    >"$WORK/xm2wav.log" 2>&1 || fail "xm2wav: $(cat "$WORK/xm2wav.log")"
sox "$WORK/render.wav" -t raw "$WORK/render.raw"
args=()
for entry in "${CHECKPOINTS[@]}"; do args+=("${entry%:*}"); done
python3 "$HERE/sync_offsets.py" "$WORK/render.raw" "$WORK/matches" "$TOLERANCE_MS" "${args[@]}" ||
    fail "picture and sound out of step"
