#!/usr/bin/env bash
# The Windows edition under wine, headless: its own Xvfb, a private wine prefix
# with a 1024 x 768 virtual desktop, and a PulseAudio null sink on a private
# socket. One check per behaviour; ends with "N passed, N failed" and status 1
# when any failed.
#   windows_test.sh BUILD STAGE HOST_BUILD
# BUILD: the cross build (with its unit tests built), STAGE: the zip's folder,
# HOST_BUILD: the native build whose introcapture and xm2wav are the reference.
# ONLY=REGEX runs only the checks whose names match it.
set -uo pipefail
BUILD=$(cd "$1" && pwd)
STAGE=$(cd "$2" && pwd)
HOST=$(cd "$3" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
TITLE="Tarvex2001 invitation intro by Orlith"
EXIT_LINE=$'\nsaatanan ikkuna\n\n'

WORK=$BUILD/wine-test
rm -rf "$WORK"
mkdir -p "$WORK/run" "$WORK/home" "$WORK/frames"
# The prefix takes seconds to make and is kept between runs.
export WINEPREFIX=$BUILD/wine/prefix HOME=$BUILD/wine/home
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_RUNTIME_DIR=$WORK/run
export PULSE_SERVER=unix:$WORK/run/pulse.sock PULSE_LATENCY_MSEC=100
mkdir -p "$HOME"

PASSED=0
FAILED=0
XVFB_PID=
PULSE_PID=
cleanup() {
    wineserver -k 2>/dev/null
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

# check NAME FUNCTION: runs the function, which says why on standard error
# when it fails.
# ONLY=REGEX runs only the checks whose names match.
check() {
    [[ "$1" =~ ${ONLY:-.} ]] || return 0
    local started=$SECONDS
    if "$2" >"$WORK/why" 2>&1; then
        PASSED=$((PASSED + 1))
        echo "  ok    $1 ($((SECONDS - started)) s)"
    else
        FAILED=$((FAILED + 1))
        echo "  FAIL  $1: $(tr '\n' ' ' <"$WORK/why")"
    fi
    stop_intro
}

# --- the machinery -------------------------------------------------------------

start_x() {
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" \
        >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    export DISPLAY=:$(head -n1 "$WORK/display")
}

start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no --high-priority=no \
        -L "module-null-sink sink_name=capture rate=44100 format=s16le channels=2" \
        -L "module-native-protocol-unix socket=$WORK/run/pulse.sock auth-anonymous=1" \
        >"$WORK/pulse.log" 2>&1 &
    PULSE_PID=$!
    for _ in $(seq 100); do
        [ -S "$WORK/run/pulse.sock" ] && return 0
        sleep 0.1
    done
    echo "PulseAudio did not start"
    cat "$WORK/pulse.log"
    exit 1
}

# registry AUDIO RENDERER: the sound driver ("pulse", or "" for no device) and
# wine's Direct3D renderer ("gdi" makes DirectDraw fail, "-" is the default).
registry() {
    local renderer='"renderer"=-'
    [ "$2" != - ] && renderer="\"renderer\"=\"$2\""
    cat >"$WORK/settings.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Audio"="$1"

[HKEY_CURRENT_USER\\Software\\Wine\\Direct3D]
$renderer
EOF
    wine regedit /S "$WORK/settings.reg" >/dev/null 2>&1 </dev/null
}

start_wine() {
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1 </dev/null
    # A persistent server, its output detached: helpers that inherited a
    # caller's pipe would keep it open.
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    registry pulse -
}

# start_intro FOLDER [EXE]: the intro in FOLDER (the staged one by default),
# with standard output and error and the status kept in $WORK. PRESENTATION=1
# asks it to say which path it took.
PRESENTATION=
start_intro() {
    local folder=$1 exe=${2:-$STAGE/tarvex2001.exe}
    rm -f "$WORK/status"
    (cd "$folder" && TARVEX2001_PRESENTATION=$PRESENTATION timeout 120 wine "$exe" \
        >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
        echo $? >"$WORK/status") &
}

running() { [ ! -f "$WORK/status" ]; }

wait_exit() {
    for _ in $(seq 150); do
        running || return 0
        sleep 0.1
    done
    echo "still running"
    return 1
}

# Asks first: an intro killed outright leaves wine's desktop so that the next
# one does not come to the foreground.
stop_intro() {
    if running; then
        wine taskkill /im tarvex2001.exe >/dev/null 2>&1 </dev/null
        wait_exit >/dev/null || wine taskkill /f /im tarvex2001.exe >/dev/null 2>&1 </dev/null
        wait_exit >/dev/null
    fi
    wine taskkill /f /im notepad.exe >/dev/null 2>&1 </dev/null
    return 0
}

screenshot() { import -window root "$1"; }
region_mean() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:; }

# Waits until REGION shows the title well into its fade-in (about 5 s in),
# where its colours are strong enough for red and blue to tell apart: green
# above 0.15 and above blue (wine's desktop is blue).
wait_picture() {
    for _ in $(seq 120); do
        running || { echo "the intro ended: $(cat "$WORK/stderr")"; return 1; }
        screenshot "$WORK/wait.png"
        if convert "$WORK/wait.png" -crop "$1" +repage -format '%[fx:mean.g] %[fx:mean.b]' info: |
            awk '{ exit !($1 > 0.15 && $1 > $2) }'; then
            return 0
        fi
        sleep 0.25
    done
    echo "no picture in $1"
    return 1
}

# The reference frames: the first 15 s at 10 frames a second.
make_frames() {
    "$HOST/tools/introcapture/introcapture" --fps 10 --from 0 --to 15 --png "$WORK/frames" \
        --module "$HOST/floop.xm" >/dev/null 2>&1
}

# best_match PICTURE: the largest share of pixels (percent) of the 512 x 384
# PICTURE within 2 levels of one reference frame.
best_match() {
    local best=0 frame differing
    for frame in "$WORK"/frames/*.png; do
        differing=$(compare -metric AE -fuzz 0.8% "$1" "$frame" null: 2>&1)
        best=$(awk -v d="$differing" -v b="$best" \
            'BEGIN { s = 100 * (1 - d / 196608); print (s > b ? s : b) }')
    done
    echo "$best"
}

# shows_intro SHOT CROP [SCALE]: the picture at CROP, at its size after SCALE,
# matches a frame, and with red and blue swapped it does not.
shows_intro() {
    local shot=$1 crop=$2 scale=${3:-100%} straight swapped
    convert "$shot" -crop "$crop" +repage -sample "$scale" "$WORK/picture.png"
    convert "$WORK/picture.png" -separate -swap 0,2 -combine "$WORK/swapped.png"
    straight=$(best_match "$WORK/picture.png")
    swapped=$(best_match "$WORK/swapped.png")
    awk -v s="$straight" -v w="$swapped" 'BEGIN { exit !(s >= 80 && w < 80) }' && return 0
    echo "best frame match $straight %, with red and blue swapped $swapped % (80 % wanted, and under)"
    return 1
}

ended_orderly() {
    wait_exit || return 1
    [ "$(cat "$WORK/status")" = 0 ] || { echo "status $(cat "$WORK/status")"; return 1; }
    printf '%s' "$EXIT_LINE" | cmp -s - "$WORK/stdout" ||
        { echo "exit line: $(od -An -c "$WORK/stdout" | tr -s ' ')"; return 1; }
}

one_line_status_1() {
    wait_exit || return 1
    [ "$(cat "$WORK/status")" = 1 ] || { echo "status $(cat "$WORK/status")"; return 1; }
    [ "$(wc -l <"$WORK/stderr")" = 1 ] && grep -q "^tarvex2001: $1" "$WORK/stderr" ||
        { echo "message: $(cat "$WORK/stderr")"; return 1; }
    [ ! -s "$WORK/stdout" ] || { echo "output: $(cat "$WORK/stdout")"; return 1; }
}

# --- the checks ----------------------------------------------------------------

hashes_equal_linux() {
    (cd "$STAGE" && wine ./introcapture.exe --hashes "$WORK/windows.hashes" </dev/null) \
        >/dev/null 2>&1 || { echo "introcapture.exe failed"; return 1; }
    (cd "$HOST" && tools/introcapture/introcapture --hashes "$WORK/linux.hashes") >/dev/null 2>&1
    cmp "$WORK/windows.hashes" "$WORK/linux.hashes" >&2 || return 1
    [ "$(wc -l <"$WORK/linux.hashes")" -gt 10000 ] || { echo "not a whole pass"; return 1; }
}

# PNG frames come from the writer over zlib there, from libpng on Linux: the
# same bytes, at the fastest level and at the smallest.
png_frames_equal_linux() {
    local level frame count
    for level in 1 9; do
        mkdir -p "$WORK/windows-png-$level" "$WORK/linux-png-$level"
        (cd "$STAGE" && wine ./introcapture.exe --from 60 --to 60.05 --png-level "$level" \
            --png "$WORK/windows-png-$level" </dev/null) >/dev/null 2>&1 ||
            { echo "introcapture.exe failed"; return 1; }
        "$HOST/tools/introcapture/introcapture" --module "$HOST/floop.xm" --from 60 --to 60.05 \
            --png-level "$level" --png "$WORK/linux-png-$level" >/dev/null 2>&1
        count=0
        for frame in "$WORK/linux-png-$level"/*.png; do
            cmp -s "$frame" "$WORK/windows-png-$level/${frame##*/}" ||
                { echo "${frame##*/} at level $level differs"; return 1; }
            count=$((count + 1))
        done
        [ "$count" = 3 ] || { echo "$count frames at level $level, not 3"; return 1; }
    done
}

xm2wav_equals_linux() {
    wine "$STAGE/xm2wav.exe" "$STAGE/floop.xm" "$WORK/windows.wav" </dev/null >/dev/null 2>&1 ||
        { echo "xm2wav.exe failed"; return 1; }
    "$HOST/tools/xm2wav/xm2wav" "$HOST/floop.xm" "$WORK/linux.wav" >/dev/null 2>&1
    cmp "$WORK/windows.wav" "$WORK/linux.wav" >&2
}

# Now and then (about one run in ten here) wine starts a test program that
# then prints nothing at all and fails, a different test each time; a test
# that fails on its own account fails its second try as well.
unit_tests_pass() {
    ctest --test-dir "$BUILD" -L unit -j 6 --timeout 120 --repeat until-pass:2 \
        >"$WORK/ctest.log" 2>&1 ||
        { grep -E "tests passed|Failed|\*\*\*" "$WORK/ctest.log" | tail -15; return 1; }
    grep "tests passed" "$WORK/ctest.log" >&2
}

# DirectDraw's 512 x 384 mode fills the top left of the virtual desktop; the
# rest of the screen is black. It says which path it took only when asked.
presents_through_direct_draw() {
    start_intro "$STAGE"
    wait_picture 512x384+0+0 || return 1
    screenshot "$WORK/directdraw.png"
    shows_intro "$WORK/directdraw.png" 512x384+0+0 || return 1
    for outside in 512x768+512+0 512x384+0+384; do
        [ "$(region_mean "$WORK/directdraw.png" "$outside")" = 0 ] ||
            { echo "outside the picture ($outside) is not black"; return 1; }
    done
    [ ! -s "$WORK/stderr" ] || { echo "said: $(cat "$WORK/stderr")"; return 1; }
}

# Capture from before the start; the first part of a stream is lost, so the
# comparison finds its place in the render.
sound_equals_xm2wav() {
    "$HOST/tools/xm2wav/xm2wav" "$HOST/floop.xm" "$WORK/render.wav" --seconds 40 >/dev/null 2>&1
    parec --device=capture.monitor --format=s16le --rate=44100 --channels=2 --raw \
        >"$WORK/capture.raw" &
    local parec_pid=$!
    start_intro "$STAGE"
    wait_picture 512x384+0+0 || { kill $parec_pid; return 1; }
    sleep 6
    kill $parec_pid
    wait $parec_pid 2>/dev/null
    python3 "$HERE/match_sound.py" "$WORK/capture.raw" "$WORK/render.wav" 4 >&2
}

# Esc, Alt+F4, taskkill and the X window's close request each end it in order;
# other keys do nothing. Started from another folder: the music is found beside
# the .exe.
# The keys reach the window once the pointer is over it.
press_keys() {
    xdotool mousemove 100 100
    sleep 0.3
    xdotool key "$@"
}
close_x_window() {
    local window
    for window in $(xdotool search --name "$TITLE"); do "$X11PROBE" close "$window"; done
}
taskkill_intro() { wine taskkill /im tarvex2001.exe >/dev/null 2>&1 </dev/null; }
ends_with() {
    mkdir -p "$WORK/elsewhere"
    start_intro "$WORK/elsewhere"
    wait_picture 512x384+0+0 || return 1
    "$@"
    ended_orderly
}
esc_ends() {
    mkdir -p "$WORK/elsewhere"
    start_intro "$WORK/elsewhere"
    wait_picture 512x384+0+0 || return 1
    press_keys a space Return F1 Left alt+x
    sleep 2
    running || { echo "another key ended it: status $(cat "$WORK/status")"; return 1; }
    press_keys Escape
    ended_orderly
}
alt_f4_ends() { ends_with press_keys alt+F4; }
taskkill_ends() { ends_with taskkill_intro; }
close_request_ends() { ends_with close_x_window; }

# Another program in the foreground: the intro's picture leaves the screen and
# stays away; brought back, it presents again.
activation() {
    start_intro "$STAGE"
    wait_picture 512x384+0+0 || return 1
    (wine notepad >/dev/null 2>&1 </dev/null &)
    sleep 3
    screenshot "$WORK/away.png"
    convert "$WORK/away.png" -crop 512x384+0+0 +repage "$WORK/away-picture.png"
    local away
    away=$(best_match "$WORK/away-picture.png")
    awk -v a="$away" 'BEGIN { exit !(a < 80) }' ||
        { echo "still presenting in the background ($away % like a frame)"; return 1; }
    wine "$BUILD/tests/windows/activate_window.exe" "$TITLE" </dev/null >/dev/null 2>&1 ||
        { echo "no window to bring back"; return 1; }
    sleep 2
    screenshot "$WORK/back1.png"
    sleep 0.5
    screenshot "$WORK/back2.png"
    [ "$(compare -metric AE "$WORK/back1.png" "$WORK/back2.png" null: 2>&1)" != 0 ] ||
        { echo "the picture stands still after coming back"; return 1; }
    shows_intro "$WORK/back2.png" 512x384+0+0
}

# wine's DirectDraw without a renderer: the GDI window, the picture 2x on the
# 1024 x 768 monitor. Asked, it says so.
falls_back_to_gdi() {
    registry pulse gdi
    PRESENTATION=1
    start_intro "$STAGE"
    PRESENTATION=
    wait_picture 1024x768+0+0 || return 1
    screenshot "$WORK/gdi.png"
    registry pulse -
    shows_intro "$WORK/gdi.png" 1024x768+0+0 50% || return 1
    # Standard error is in text mode there: its lines end in CR LF.
    tr -d '\r' <"$WORK/stderr" | grep -qx "tarvex2001: presenting through GDI" ||
        { echo "said: $(cat "$WORK/stderr")"; return 1; }
}

no_sound_device() {
    registry "" -
    start_intro "$STAGE"
    one_line_status_1 "cannot open the audio device: "
    local result=$?
    registry pulse -
    return $result
}

missing_music() {
    mkdir -p "$WORK/alone"
    cp "$STAGE/tarvex2001.exe" "$WORK/alone/"
    start_intro "$WORK/alone" "$WORK/alone/tarvex2001.exe"
    one_line_status_1 "cannot load floop.xm: the file is missing (looked in the working folder and at "
}

# --- the run -------------------------------------------------------------------

started=$SECONDS
X11PROBE=$WORK/x11probe
cc -O1 -o "$X11PROBE" "$HERE/../e2e/x11probe.c" -lX11 -lXfixes || exit 1
start_x
start_pulse
start_wine
make_frames || { echo "introcapture could not write the reference frames"; exit 1; }
echo "Windows edition under wine (prefix ready in $((SECONDS - started)) s):"
check "determinism: introcapture.exe --hashes, a whole pass" hashes_equal_linux
check "determinism: xm2wav.exe, the whole song" xm2wav_equals_linux
check "determinism: introcapture.exe --png" png_frames_equal_linux
check "unit tests under ctest" unit_tests_pass
check "presentation through DirectDraw" presents_through_direct_draw
check "sound through waveOut equals xm2wav" sound_equals_xm2wav
check "Esc ends it, other keys do not" esc_ends
check "Alt+F4 ends it" alt_f4_ends
check "taskkill ends it" taskkill_ends
check "a close request ends it" close_request_ends
check "activation" activation
check "fallback to GDI" falls_back_to_gdi
check "no sound device: one line, status 1" no_sound_device
check "missing floop.xm: one line, status 1" missing_music
echo "$PASSED passed, $FAILED failed ($((SECONDS - started)) s)"
[ "$FAILED" = 0 ]
