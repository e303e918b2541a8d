# Shared pieces of the end-to-end tests: a private Xvfb with a window manager,
# starting intro, screenshots and pixels. Sourced by the *_e2e.sh scripts.
set -euo pipefail

: "${BUILD_DIR:?set by CTest}"
: "${X11PROBE:?set by CTest}"
# A caller may name its own work folder (kept after the run); else a fresh one.
if [ -n "${WORK:-}" ]; then OWN_WORK=""; else WORK=$(mktemp -d); OWN_WORK=1; fi
XVFB_PID=""
WM_PID=""
INTRO_PID=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs on every way out, a failed command under set -e included, so it must
# not stop at its own first failure (a program that has already ended).
cleanup() {
    set +e
    [ -n "$INTRO_PID" ] && kill -9 "$INTRO_PID" 2>/dev/null
    # TERM lets Xvfb remove its lock file and socket for the next run.
    for pid in $WM_PID $XVFB_PID; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -z "$OWN_WORK" ] || rm -rf "$WORK"
}
trap cleanup EXIT
# A signal (CTest's timeout, Ctrl-C) ends the script through the EXIT trap too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; false when
# it has not by then.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Starts Xvfb on a free display (WIDTHxHEIGHT) and a minimal window manager
# (none when WINDOW_MANAGER=none), trying again on another display when either
# does not come up.
start_x() {
    local attempt
    for attempt in 1 2 3; do
        try_start_x "${1:-1280x768}" && return 0
        echo "X start attempt $attempt failed: $(cat "$WORK/xvfb.log" "$WORK/wm.log" 2>/dev/null)" >&2
        kill "$WM_PID" "$XVFB_PID" 2>/dev/null
        wait 2>/dev/null
    done
    fail "Xvfb with a window manager did not start"
}

try_start_x() {
    local size=$1
    : >"$WORK/display"
    exec 3>"$WORK/display"
    # shellcheck disable=SC2086  # XVFB_OPTIONS holds several words
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp ${XVFB_OPTIONS:-} >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    wait_until 10 test -s "$WORK/display" || return 1
    export DISPLAY=":$(head -n1 "$WORK/display")"
    [ "${WINDOW_MANAGER:-evilwm}" = none ] && return 0
    evilwm -fn fixed >"$WORK/wm.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    return 1
}

# Starts intro (or the program $2, such as an installed copy) in directory $1
# (where floop.xm would be) with the dummy audio driver.
start_intro() {
    local dir=$1 program=${2:-$BUILD_DIR/intro}
    (cd "$dir" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
        exec "$program" >"$WORK/stdout" 2>"$WORK/stderr") &
    INTRO_PID=$!
}

intro_window() {
    timeout 10 xdotool search --sync --name '^Tarvex2001 invitation intro by Orlith$' | head -n1
}

# Presses and releases Esc as the keyboard would (the server's test
# extension), once WINDOW is mapped and has the keyboard. A key event sent
# to a window instead can go astray: xdotool then releases it into a window
# that has just closed, dies of BadWindow and leaves Esc held down, so the
# server repeats it into every later window.
press_escape() {
    "$X11PROBE" wait-keyboard "$1" 10 || fail "window $1 never got the keyboard"
    xdotool key Escape
}

screenshot() { import -window root "$1"; }

# Prints the pixel at x,y of a PNG as "r,g,b".
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n1 |
        sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

is_black() { [ "$(pixel "$@")" = "0,0,0" ]; }

# Mean brightness (0..1) of a region WxH+X+Y of a PNG.
region_mean() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:; }

# True when the region's mean brightness exceeds the threshold.
region_brighter() { awk -v m="$(region_mean "$1" "$2")" -v t="$3" 'BEGIN { exit !(m > t) }'; }

# Waits until the region WxH+X+Y shows a picture (mean brightness above 0.02);
# the intro fades in from black.
wait_for_picture() {
    for _ in $(seq 150); do
        screenshot "$WORK/wait.png"
        region_brighter "$WORK/wait.png" "$1" 0.02 && return 0
        sleep 0.1
    done
    fail "no picture appeared in $1"
}

# Waits for intro to end and sets INTRO_STATUS to its exit status.
wait_intro_exit() {
    timeout 10 tail --pid="$INTRO_PID" -f /dev/null || fail "intro did not exit"
    INTRO_STATUS=0
    wait "$INTRO_PID" || INTRO_STATUS=$?
    INTRO_PID=""
}

# Waits until process PID writes in FOLDER: it has a file there open that has
# begun to grow, named or not (a file without a name is found through the
# process's open files), or a name has appeared there (a complete PNG frame, a
# file moved aside); so that a test stops a tool in the middle of writing.
wait_writing() {  # wait_writing PID FOLDER
    local pid=$1 folder before fd
    folder=$(cd "$2" && pwd -P)
    before=$(ls -A "$folder")
    for _ in $(seq 3000); do
        for fd in /proc/"$pid"/fd/*; do
            case $(readlink "$fd" 2>/dev/null) in
                "$folder"/*) [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 0 ] && return 0 ;;
            esac
        done
        [ "$(ls -A "$folder")" != "$before" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "process $pid ended before it wrote in $2"
        sleep 0.01
    done
    fail "process $pid wrote nothing in $2"
}

# A private sound server (PulseAudio with a null sink called capture, on its
# own socket), for the tests that meet a real one: need_pulse skips the test
# where it is not installed; start_pulse starts one (again) and stop_pulse
# kills it, frozen or not.
PULSE_DIR="$WORK/pulse"
SOCKET="$PULSE_DIR/pulse.sock"
PULSE_PID=""

need_pulse() {
    local tool
    for tool in pulseaudio pactl parec; do
        command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
    done
    mkdir -p "$PULSE_DIR/run" "$PULSE_DIR/home"
    chmod 700 "$PULSE_DIR/run"
    trap 'stop_pulse; cleanup' EXIT
}

stop_pulse() {
    [ -n "$PULSE_PID" ] || return 0
    kill -CONT "$PULSE_PID" 2>/dev/null || true
    kill -9 "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
    PULSE_PID=""
}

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
