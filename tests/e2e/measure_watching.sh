#!/usr/bin/env bash
# What watching the intro costs, measured beside the floor (a minimal SDL2
# program streaming one 512 x 384 texture to the same letterbox), each on an
# Xvfb of its own of the same size with a window manager, at 60 frames a
# second: whole-process CPU per presented frame at three screen sizes, and
# exec -> loading frame on the screen with the resident memory then.
# Not a test: it prints figures. Run from a build folder's environment:
#   BUILD_DIR=build/dev X11PROBE=build/dev/tests/e2e/x11probe \
#   PRESENT_COUNTER=build/dev/tests/e2e/libpresent_counter.so \
#   [OTHER_INTRO=/path/to/another/intro] bash tests/e2e/measure_watching.sh
# SECONDS_MEASURED (10) and STARTS (5) set how long and how often.
XVFB_OPTIONS="-br"  # a black root, so the first lit pixel is the program's
source "$(dirname "$0")/lib.sh"
: "${PRESENT_COUNTER:?the present counter library}"
FLOOR=${FLOOR:-$BUILD_DIR/tests/e2e/floor_stream}
MEASURED=${SECONDS_MEASURED:-10}
STARTS=${STARTS:-5}
TICK_MS=$(awk -v hz="$(getconf CLK_TCK)" 'BEGIN { print 1000 / hz }')
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"

programs=("intro=$BUILD_DIR/intro" "floor=$FLOOR")
[ -n "${OTHER_INTRO:-}" ] && programs+=("other=$OTHER_INTRO")

start_program() {  # start_program PATH
    (cd "$WORK/run" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LD_PRELOAD="$PRESENT_COUNTER" \
        PRESENT_COUNT_FILE="$WORK/presented" exec "$1" >/dev/null 2>&1) &
    INTRO_PID=$!
}

stop_program() {
    kill "$INTRO_PID" 2>/dev/null
    timeout 5 tail --pid="$INTRO_PID" -f /dev/null || kill -9 "$INTRO_PID" 2>/dev/null
    wait "$INTRO_PID" 2>/dev/null
    INTRO_PID=""
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$INTRO_PID/stat"; }
presented() { cat "$WORK/presented" 2>/dev/null || echo 0; }

# Prints milliseconds of CPU per presented frame, and frames per second.
cpu_per_frame() {
    rm -f "$WORK/presented"
    start_program "$1"
    sleep 4
    local ticks0 frames0 ticks1 frames1
    ticks0=$(cpu_ticks) frames0=$(presented)
    sleep "$MEASURED"
    ticks1=$(cpu_ticks) frames1=$(presented)
    stop_program
    awk -v t=$((ticks1 - ticks0)) -v f=$((frames1 - frames0)) -v ms="$TICK_MS" -v s="$MEASURED" \
        'BEGIN { printf "%.2f ms/frame at %.1f fps", t * ms / f, f / s }'
}

# Prints milliseconds from exec to the first lit pixel around the middle of
# the screen (the loading frame's line), then the resident memory a second later.
exec_to_picture() {
    local width=$1 height=$2 program=$3
    local x=$((width / 2 - 150)) y=$((height * 187 / 384 - 30))
    rm -f "$WORK/presented"
    local started lit
    started=$(date +%s%N)
    start_program "$program"
    lit=$("$X11PROBE" wait-lit 300 60 "$x" "$y" 10) || { stop_program; echo "never lit"; return; }
    sleep 1
    local rss threads
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$INTRO_PID/status")
    threads=$(ls "/proc/$INTRO_PID/task" | wc -l)
    stop_program
    echo "$(((lit - started) / 1000000)) ms, $((rss / 1024)) MB resident, $threads threads"
}

for size in ${SIZES:-1920x1080 1280x720 1024x768}; do
    for entry in "${programs[@]}"; do
        start_x "$size"
        echo "$size ${entry%%=*}: $(cpu_per_frame "${entry#*=}")"
        kill "$WM_PID" "$XVFB_PID"; wait "$WM_PID" "$XVFB_PID" 2>/dev/null
    done
done
for entry in "${programs[@]}"; do
    start_x 1280x720
    for _ in $(seq "$STARTS"); do
        echo "start-up ${entry%%=*}: $(exec_to_picture 1280 720 "${entry#*=}")"
        sleep 0.5
    done
    kill "$WM_PID" "$XVFB_PID"; wait "$WM_PID" "$XVFB_PID" 2>/dev/null
done
