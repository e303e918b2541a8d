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

# The shared helpers (Xvfb, screenshots, pixels, waits) work in this run's
# own folder, which stays for a look after the run.
WORK=$BUILD/wine-test
rm -rf "$WORK"
mkdir -p "$WORK/run" "$WORK/home" "$WORK/frames"
X11PROBE=$WORK/x11probe
cc -O1 -o "$X11PROBE" "$HERE/../e2e/x11probe.c" -lX11 -lXfixes || exit 1
BUILD_DIR=$BUILD
source "$HERE/../e2e/lib.sh"
# A check that fails says why and the run goes on to the next.
set +e
# The prefix takes seconds to make and is kept between runs.
export WINEPREFIX=$BUILD/wine/prefix HOME=$BUILD/wine/home
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_RUNTIME_DIR=$WORK/run
export PULSE_SERVER=unix:$WORK/run/pulse.sock PULSE_LATENCY_MSEC=100
mkdir -p "$HOME"

PASSED=0
FAILED=0
PULSE_PID=
stop_wine() {
    wineserver -k 2>/dev/null
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null
    cleanup
}
trap stop_wine EXIT

# check NAME FUNCTION: runs the function, which says why on standard error
# when it fails.
# ONLY=REGEX runs only the checks whose names match.
check() {
    [[ "$1" =~ ${ONLY:-.} ]] || return 0
    local started=$SECONDS
    if "$2" >"$WORK/why" 2>&1; then
        PASSED=$((PASSED + 1))
        # A figure the check measured (its last line) goes with it.
        echo "  ok    $1 ($((SECONDS - started)) s)$(tail -n1 "$WORK/why" | sed 's/^./: &/')"
    else
        FAILED=$((FAILED + 1))
        echo "  FAIL  $1: $(tr '\n' ' ' <"$WORK/why")"
    fi
    stop_intro
}

# --- the machinery -------------------------------------------------------------

# wine's virtual desktop is the only window there: no window manager.
start_screen() {
    WINDOW_MANAGER=none start_x 1024x768
}

start_pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no --high-priority=no \
        -L "module-null-sink sink_name=capture rate=44100 format=s16le channels=2" \
        -L "module-native-protocol-unix socket=$WORK/run/pulse.sock auth-anonymous=1" \
        >"$WORK/pulse.log" 2>&1 &
    PULSE_PID=$!
    wait_until 10 test -S "$WORK/run/pulse.sock" && return 0
    echo "PulseAudio did not start"
    cat "$WORK/pulse.log"
    exit 1
}

# registry AUDIO RENDERER [RELAY]: the sound driver ("pulse", or "" for no
# device), wine's Direct3D renderer ("gdi" makes DirectDraw fail, "-" is the
# default) and the calls wine's relay trace shows (none unless given). The
# Direct3D command thread stays at wine's default (csmt set by hand is removed).
registry() {
    local renderer='"renderer"=-' relay='"RelayInclude"=-'
    [ "$2" != - ] && renderer="\"renderer\"=\"$2\""
    [ -n "${3:-}" ] && relay="\"RelayInclude\"=\"$3\""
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
"csmt"=-

[HKEY_CURRENT_USER\\Software\\Wine\\Debug]
$relay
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

# start_exe FOLDER [EXE [ARGUMENTS...]]: the intro (the staged one by default)
# started in FOLDER, with standard output and error and the status kept in
# $WORK. PRESENTATION=1 asks it to say which path it took; TRACE is WINEDEBUG.
PRESENTATION=
TRACE=-all
start_exe() {
    local folder=$1 exe=${2:-$STAGE/tarvex2001.exe}
    shift
    [ $# -gt 0 ] && shift
    rm -f "$WORK/status"
    (cd "$folder" && WINEDEBUG=$TRACE TARVEX2001_PRESENTATION=$PRESENTATION \
        timeout 120 wine "$exe" "$@" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
        echo $? >"$WORK/status") &
}

# As a double click in Explorer starts it: on a console of its own, which
# nobody reads (wine start /wait gives the program's status).
#   start_explorer_way [FOLDER]: the copy in FOLDER (the staged one by default)
start_explorer_way() {
    local folder=${1:-$STAGE}
    rm -f "$WORK/status"
    (cd "$folder" && timeout 120 wine start /wait /unix "$folder/tarvex2001.exe" \
        >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
        echo $? >"$WORK/status") &
}

exited() { [ -s "$WORK/status" ]; }
running() { ! exited; }
wait_exit() { wait_until 15 exited || { echo "still running"; return 1; }; }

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

# The region shows the title well into its fade-in (about 5 s in), where its
# colours are strong enough for red and blue to tell apart: green above 0.15
# and above blue (wine's desktop is blue). Or the intro has ended.
picture_or_end() {
    exited && return 0
    screenshot "$WORK/wait.png"
    convert "$WORK/wait.png" -crop "$1" +repage -format '%[fx:mean.g] %[fx:mean.b]' info: |
        awk '{ exit !($1 > 0.15 && $1 > $2) }'
}
wait_picture() {
    wait_until 40 picture_or_end "$1" || { echo "no picture in $1"; return 1; }
    ! exited || { echo "the intro ended: $(cat "$WORK/stderr")"; return 1; }
}

# Two screenshots in a row differ: frames are being presented.
picture_moves() {
    screenshot "$WORK/moves1.png"
    screenshot "$WORK/moves2.png"
    [ "$(compare -metric AE "$WORK/moves1.png" "$WORK/moves2.png" null: 2>&1)" != 0 ]
}

# window_shown PROGRAM [TITLE]: a window of PROGRAM (wine's process name),
# titled TITLE when given, is on the screen.
window_shown() {
    local id
    for id in $(xwininfo -root -tree | awk -v p="(\"$1\"" -v t="${2:-}" \
        'index($0, p) && (t == "" || index($0, "\"" t "\":")) { print $1 }'); do
        xwininfo -id "$id" | grep -q IsViewable && return 0
    done
    return 1
}
console_shown() { window_shown conhost.exe; }

# The wine process of the intro (the name wine gives it), in this prefix.
intro_pid() {
    local pid
    for pid in $(pgrep -x tarvex2001.exe); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            echo "$pid" && return 0
    done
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

# The region no longer shows the intro (another window covers it).
shows_other_than_intro() {
    screenshot "$WORK/away.png"
    convert "$WORK/away.png" -crop "$1" +repage "$WORK/away-picture.png"
    awk -v a="$(best_match "$WORK/away-picture.png")" 'BEGIN { exit !(a < 80) }'
}

status_is() {
    wait_exit || return 1
    [ "$(cat "$WORK/status")" = "$1" ] || { echo "status $(cat "$WORK/status")"; return 1; }
}

ended_orderly() {
    status_is 0 || return 1
    printf '%s' "$EXIT_LINE" | cmp -s - "$WORK/stdout" ||
        { echo "exit line: $(od -An -c "$WORK/stdout" | tr -s ' ')"; return 1; }
}

# What the program said, without wine's trace lines (which begin with a
# thread id) and with the text mode's CR taken off.
said() { grep -av '^[0-9a-f]\{4\}:' "$WORK/stderr" | tr -d '\r'; }

one_line_status_1() {
    status_is 1 || return 1
    [ "$(said | wc -l)" = 1 ] && said | grep -q "^tarvex2001: $1" ||
        { echo "message: $(said)"; return 1; }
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

# The manifest and the version block, read back from the zip's .exe.
VERSION=$(sed -n 's/^project(intro VERSION \([0-9.]*\).*/\1/p' "$HERE/../../CMakeLists.txt")
resources_read_back() {
    wine "$BUILD/tests/windows/read_resources.exe" "$STAGE/tarvex2001.exe" </dev/null \
        2>/dev/null | tr -d '\r' >"$WORK/resources.txt" || { echo "no manifest or version"; return 1; }
    local want
    for want in '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor<' '<dpiAware [^>]*>true/pm<' \
        'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' \
        "^FixedFileVersion=$VERSION.0$" "^FileVersion=$VERSION$" "^ProductVersion=$VERSION$" \
        '^ProductName=Tarvex 2001$' '^CompanyName=Orlith$' \
        '^FileDescription=Tarvex 2001 invitation intro$'; do
        grep -q "$want" "$WORK/resources.txt" || { echo "no $want"; return 1; }
    done
}

# The zip holds the edition's files, README with CR LF line ends; the nfo's
# Windows section names each of them and the texts the release adds to the
# zip (scripts/release.sh: the nfo and file_id.diz).
ZIP_FILES="LICENSE README.txt floop.xm introcapture.exe tarvex2001.exe xm2wav.exe"
zip_holds_the_edition() {
    local name=${STAGE##*/} listed wanted file section
    listed=$(unzip -Z1 "$STAGE.zip" | grep -v '/$' | sort | tr '\n' ' ')
    wanted=$(for file in $ZIP_FILES; do echo "$name/$file"; done | sort | tr '\n' ' ')
    [ "$listed" = "$wanted" ] || { echo "the zip holds: $listed"; return 1; }
    [ "$(grep -c $'\r$' "$STAGE/README.txt")" = "$(wc -l <"$STAGE/README.txt")" ] ||
        { echo "README.txt has lines without CR LF"; return 1; }
    section=$(sed -n '/^  Windows  /,/^@END@/p' "$HERE/../../packaging/tarvex2001.nfo.in" | tr '\n' ' ')
    for file in $ZIP_FILES tarvex2001.nfo file_id.diz; do
        [[ "$section" = *"$file"* ]] || { echo "the nfo's Windows section does not name $file"; return 1; }
    done
}

# DirectDraw's 512 x 384 mode fills the top left of the virtual desktop; the
# rest of the screen is black. It says which path it took only when asked.
presents_through_direct_draw() {
    start_exe "$STAGE"
    wait_picture 512x384+0+0 || return 1
    screenshot "$WORK/directdraw.png"
    shows_intro "$WORK/directdraw.png" 512x384+0+0 || return 1
    for outside in 512x768+512+0 512x384+0+384; do
        [ "$(region_mean "$WORK/directdraw.png" "$outside")" = 0 ] ||
            { echo "outside the picture ($outside) is not black"; return 1; }
    done
    [ ! -s "$WORK/stderr" ] || { echo "said: $(cat "$WORK/stderr")"; return 1; }
}

# Capture from before the start until 6 s of sound after the picture; the
# first part of a stream is lost, so the comparison finds its place in the render.
captured_bytes() { stat -c %s "$WORK/capture.raw"; }
captured_beyond() { [ "$(captured_bytes)" -ge "$1" ]; }
sound_equals_xm2wav() {
    "$HOST/tools/xm2wav/xm2wav" "$HOST/floop.xm" "$WORK/render.wav" --seconds 40 >/dev/null 2>&1
    parec --device=capture.monitor --format=s16le --rate=44100 --channels=2 --raw \
        >"$WORK/capture.raw" &
    local parec_pid=$!
    start_exe "$STAGE"
    wait_picture 512x384+0+0 || { kill $parec_pid; return 1; }
    wait_until 20 captured_beyond $(($(captured_bytes) + 6 * 44100 * 4))
    kill $parec_pid
    wait $parec_pid 2>/dev/null
    python3 "$HERE/match_sound.py" "$WORK/capture.raw" "$WORK/render.wav" 4 >&2
}

# Esc, Alt+F4, taskkill and the X window's close request each end it in order;
# other keys do nothing. Started from another folder: the music is found beside
# the .exe. Its window is in front, so keys reach it wherever the pointer is.
close_x_window() {
    local window
    for window in $(xdotool search --name "$TITLE"); do "$X11PROBE" close "$window"; done
}
taskkill_intro() { wine taskkill /im tarvex2001.exe >/dev/null 2>&1 </dev/null; }
ends_with() {
    mkdir -p "$WORK/elsewhere"
    start_exe "$WORK/elsewhere"
    wait_picture 512x384+0+0 || return 1
    "$@"
    ended_orderly
}
# Other keys first; the picture goes on after them (so they were read), and
# only then Esc.
esc_ends() {
    mkdir -p "$WORK/elsewhere"
    start_exe "$WORK/elsewhere"
    wait_picture 512x384+0+0 || return 1
    xdotool key a space Return F1 Left alt+x
    wait_until 10 picture_moves && wait_until 10 picture_moves
    running || { echo "another key ended it: status $(cat "$WORK/status")"; return 1; }
    xdotool key Escape
    ended_orderly
}
alt_f4_ends() { ends_with xdotool key alt+F4; }
taskkill_ends() { ends_with taskkill_intro; }
close_request_ends() { ends_with close_x_window; }

# Started as Explorer starts it: its console stays hidden, its window has the
# keys, Esc ends it with status 0.
explorer_start() {
    start_explorer_way
    wait_picture 512x384+0+0 || return 1
    ! console_shown || { echo "a console window is on the screen"; return 1; }
    xdotool key Escape
    status_is 0
}

# Started that way without its music: the one line in a message box, no
# console; the box's button closes it with status 1.
explorer_start_failure() {
    mkdir -p "$WORK/alone"
    cp "$STAGE/tarvex2001.exe" "$WORK/alone/"
    start_explorer_way "$WORK/alone"
    wait_until 20 window_shown tarvex2001.exe "Tarvex 2001" || { echo "no message box"; return 1; }
    ! console_shown || { echo "a console window is on the screen"; return 1; }
    xdotool key Return
    status_is 1
}

# Another program in the foreground: the intro's picture leaves the screen and
# stays away; brought back (Alt+Tab's work), it presents again.
activation() {
    start_exe "$STAGE"
    wait_picture 512x384+0+0 || return 1
    (wine notepad >/dev/null 2>&1 </dev/null &)
    wait_until 20 window_shown notepad.exe || { echo "no notepad window"; return 1; }
    wait_until 10 shows_other_than_intro 512x384+0+0 ||
        { echo "still presenting in the background"; return 1; }
    wine "$BUILD/tests/windows/activate_window.exe" "$TITLE" </dev/null >/dev/null 2>&1 ||
        { echo "no window to bring back"; return 1; }
    wait_until 20 picture_moves || { echo "the picture stands still after coming back"; return 1; }
    shows_intro "$WORK/moves2.png" 512x384+0+0
}

# wine's DirectDraw without a renderer: the GDI window, the picture 2x on the
# 1024 x 768 monitor. Asked, it says so.
falls_back_to_gdi() {
    registry pulse gdi
    PRESENTATION=1
    start_exe "$STAGE"
    PRESENTATION=
    wait_picture 1024x768+0+0 || return 1
    screenshot "$WORK/gdi.png"
    registry pulse -
    shows_intro "$WORK/gdi.png" 1024x768+0+0 50% || return 1
    said | grep -qx "tarvex2001: presenting through GDI" || { echo "said: $(said)"; return 1; }
}

# --desktop with DirectDraw at hand: the window at the virtual desktop's size,
# no mode change.
desktop_mode() {
    PRESENTATION=1
    start_exe "$STAGE" "$STAGE/tarvex2001.exe" --desktop
    PRESENTATION=
    wait_picture 1024x768+0+0 || return 1
    screenshot "$WORK/desktop.png"
    shows_intro "$WORK/desktop.png" 1024x768+0+0 50% || return 1
    said | grep -qx "tarvex2001: presenting through GDI" || { echo "said: $(said)"; return 1; }
    xdotool key Escape
    ended_orderly
}

# --help and --version answer with status 0; anything else is refused in one
# line with status 2.
command_line() {
    start_exe "$STAGE" "$STAGE/tarvex2001.exe" --help
    status_is 0 && grep -q '^Usage: tarvex2001 \[--desktop | --help | --version\]' "$WORK/stdout" ||
        { echo "--help said: $(cat "$WORK/stdout")"; return 1; }
    start_exe "$STAGE" "$STAGE/tarvex2001.exe" --version
    status_is 0 && [ "$(cat "$WORK/stdout")" = "tarvex2001 $VERSION" ] ||
        { echo "--version said: $(cat "$WORK/stdout")"; return 1; }
    start_exe "$STAGE" "$STAGE/tarvex2001.exe" --fullscreen
    status_is 2 || return 1
    [ "$(said)" = "tarvex2001: unknown argument '--fullscreen' (tarvex2001 --help shows the usage)" ] ||
        { echo "--fullscreen: $(said)"; return 1; }
}

# Where Flip does not wait (Xvfb has no vertical blank), the DirectDraw path
# presents at the display's rate (60 here), paced by the clock: counted from
# the main thread's two Sleep calls a frame (the pacing wait and the yield
# after the flip) in wine's relay trace. The processor time of both paths, in
# percent of one core, goes with it; most of the DirectDraw path's is wine's
# own Direct3D thread, which busy-waits between frames.
MEASURE_SECONDS=6
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The main thread is the one that yields (Sleep(0)) after every flip; the
# playback thread sleeps 5 ms at a time.
main_thread_sleeps() {
    local thread
    thread=$(grep -a 'Call KERNEL32.Sleep(00000000)' "$WORK/stderr" | cut -d: -f1 | sort |
        uniq -c | sort -rn | awk 'NR == 1 { print $2 }')
    grep -ac "^$thread:Call KERNEL32.Sleep(" "$WORK/stderr"
}
# measure RENDERER PICTURE_SIZE: "CPU_PERCENT FRAMES_PER_SECOND" over the span.
measure() {
    registry pulse "$1" kernel32.Sleep
    TRACE=-all,+relay
    start_exe "$STAGE"
    TRACE=-all
    wait_picture "$2+0+0" || { registry pulse -; return 1; }
    registry pulse -
    local pid ticks sleeps started
    pid=$(intro_pid) || { echo "no intro process"; return 1; }
    ticks=$(cpu_ticks "$pid")
    sleeps=$(main_thread_sleeps)
    started=$(date +%s%N)
    sleep "$MEASURE_SECONDS"  # the span measured, not a wait for a state
    awk -v t="$(($(cpu_ticks "$pid") - ticks))" -v hz="$(getconf CLK_TCK)" \
        -v s="$(($(main_thread_sleeps) - sleeps))" -v ns="$(($(date +%s%N) - started))" \
        'BEGIN { printf "%.0f %.0f", 100 * t / hz / (ns / 1e9), s / 2 / (ns / 1e9) }'
    stop_intro
}
paced_direct_draw() {
    local direct gdi
    direct=$(measure - 512x384) || { echo "$direct"; return 1; }
    gdi=$(measure gdi 1024x768) || { echo "$gdi"; return 1; }
    set -- $direct $gdi
    echo "DirectDraw $2 frames/s, $1 % of a core; GDI $4 frames/s, $3 %"
    [ "$2" -le 63 ]
}

# The execution state, as wine's relay trace shows the calls: the display and
# the system asked for while it runs, cleared at the end.
keeps_display_on() {
    registry pulse - kernel32.SetThreadExecutionState
    TRACE=-all,+relay
    start_exe "$STAGE"
    TRACE=-all
    wait_picture 512x384+0+0 || { registry pulse -; return 1; }
    registry pulse -
    xdotool key Escape
    status_is 0 || return 1
    grep -ao 'Call KERNEL32.SetThreadExecutionState([0-9a-f]*)' "$WORK/stderr" |
        sed 's/.*(\(.*\))/\1/' | tr '\n' ' ' >"$WORK/states"
    [ "$(cat "$WORK/states")" = "80000003 80000000 " ] ||
        { echo "execution states: $(cat "$WORK/states")"; return 1; }
}

# A folder named outside the ANSI code page: both tools read and write there,
# the intro finds its music beside it, and a missing file is named readably,
# before any window is made.
FOLDER_NAME="Демо ☆ пати"
any_folder_name() {
    local folder="$WORK/$FOLDER_NAME"
    mkdir -p "$folder" "$WORK/elsewhere"
    cp "$STAGE"/*.exe "$STAGE/floop.xm" "$folder/"
    wine "$folder/xm2wav.exe" "$folder/floop.xm" "$folder/песня ☆.wav" --seconds 3 \
        </dev/null >/dev/null 2>&1 || { echo "xm2wav.exe failed there"; return 1; }
    "$HOST/tools/xm2wav/xm2wav" "$HOST/floop.xm" "$WORK/three.wav" --seconds 3 >/dev/null 2>&1
    cmp "$folder/песня ☆.wav" "$WORK/three.wav" >&2 || return 1
    wine "$folder/introcapture.exe" --module "$folder/floop.xm" --to 2 \
        --hashes "$folder/кадры ☆.txt" </dev/null >/dev/null 2>&1 ||
        { echo "introcapture.exe failed there"; return 1; }
    "$HOST/tools/introcapture/introcapture" --module "$HOST/floop.xm" --to 2 \
        --hashes "$WORK/two.txt" >/dev/null 2>&1
    cmp "$folder/кадры ☆.txt" "$WORK/two.txt" >&2 || return 1
    start_exe "$WORK/elsewhere" "$folder/tarvex2001.exe"
    wait_picture 512x384+0+0 || return 1
    stop_intro
    rm "$folder/floop.xm"
    registry pulse - "user32.CreateWindowExA;user32.CreateWindowExW"
    TRACE=-all,+relay
    start_exe "$WORK/elsewhere" "$folder/tarvex2001.exe"
    TRACE=-all
    wait_exit
    registry pulse -
    one_line_status_1 "cannot load floop.xm: the file is missing (looked in the working folder and at Z:.*$FOLDER_NAME.floop.xm)$" ||
        return 1
    ! grep -aq "Call user32.CreateWindowEx" "$WORK/stderr" || { echo "a window was made first"; return 1; }
}

# No sound device at all: the picture runs, one line says there is no sound
# for now, Esc ends it in order.
silent_without_device() {
    start_exe "$STAGE"
    wait_picture 512x384+0+0 || return 1
    [ "$(said | wc -l)" = 1 ] &&
        said | grep -q "^tarvex2001: no sound for now: cannot open the audio device: waveOutOpen failed with 2 " ||
        { echo "said: $(said)"; return 1; }
    wait_until 10 picture_moves || { echo "the picture stands still"; return 1; }
    xdotool key Escape
    ended_orderly
}

# best_frame PICTURE FOLDER FROM FPS: the time in seconds of FOLDER's
# reference frame (FPS a second from FROM s) the 512 x 384 PICTURE is nearest to.
best_frame() {
    local best=999999 best_frame=0 frame differing
    for frame in "$2"/*.png; do
        differing=$(compare -metric AE -fuzz 0.8% "$1" "$frame" null: 2>&1)
        if [ "${differing%%.*}" -lt "$best" ]; then
            best=${differing%%.*}
            best_frame=${frame##*_}
        fi
    done
    awk -v f="${best_frame%.png}" -v from="$3" -v fps="$4" 'BEGIN { printf "%.3f", from + f / fps }'
}

# picture_ahead SHOT SIZE: milliseconds by which the picture of screenshot SHOT
# is ahead of the sound the capture holds at SIZE bytes. The picture's time
# roughly from the reference frames (10 a second), the sound's found in the
# render near it, then the picture's from frames 50 a second around that.
picture_ahead() {
    local rough heard from fine
    convert "$1" -crop 512x384+0+0 +repage "$WORK/ahead.png"
    rough=$(best_frame "$WORK/ahead.png" "$WORK/frames" 0 10)
    heard=$(python3 "$HERE/heard_time.py" "$WORK/capture.raw" "$WORK/render.wav" "$2" "$rough") ||
        return 1
    from=$(awk -v h="$heard" 'BEGIN { print (h > 1 ? h - 1 : 0) }')
    rm -rf "$WORK/fine" && mkdir -p "$WORK/fine"
    "$HOST/tools/introcapture/introcapture" --fps 50 --from "$from" --to "$(awk -v h="$heard" 'BEGIN { print h + 1 }')" \
        --png "$WORK/fine" --module "$HOST/floop.xm" >/dev/null 2>&1 || return 1
    fine=$(best_frame "$WORK/ahead.png" "$WORK/fine" "$from" 50)
    awk -v p="$fine" -v h="$heard" 'BEGIN { printf "%.0f", 1000 * (p - h) }'
}

# Screenshots with the capture's size right before and after each, then how
# far the picture was ahead of the sound at each; the median within
# SYNC_TOLERANCE_MS (wine's own latency is part of it: with the device there
# from the start the picture is about 160 ms ahead here). Prints the offsets.
SYNC_TOLERANCE_MS=200
picture_with_sound() {
    local i before after sizes=() offsets=() offset
    for i in 1 2 3; do
        before=$(captured_bytes)
        screenshot "$WORK/heard-$i.png"
        after=$(captured_bytes)
        sizes+=($(((before + after) / 2)))
    done
    "$HOST/tools/xm2wav/xm2wav" "$HOST/floop.xm" "$WORK/render.wav" --seconds 30 >/dev/null 2>&1
    for i in 1 2 3; do
        offset=$(picture_ahead "$WORK/heard-$i.png" "${sizes[$((i - 1))]}") ||
            { echo "shot $i: $offset"; return 1; }
        offsets+=("$offset")
    done
    printf '%s\n' "${offsets[@]}" | sort -n | awk -v t="$SYNC_TOLERANCE_MS" -v all="${offsets[*]}" \
        'NR == 2 { m = $1 } END { printf "picture ahead of the sound by %+d ms (shots: %s ms)\n", m, all; exit !(m <= t && m >= -t) }'
}

record_sink() {
    parec --device=capture.monitor --format=s16le --rate=44100 --channels=2 --raw \
        --latency-msec=10 >"$WORK/capture.raw" &
    PAREC_PID=$!
}
stop_recording() {
    kill "$PAREC_PID"
    wait "$PAREC_PID" 2>/dev/null
}

# The sink comes only after the intro has started silently: the watcher takes
# the device up, and the music heard is where the picture is, not where it
# would be had it waited for the device.
heard_where_the_picture_is() {
    pactl unload-module module-null-sink || return 1
    start_exe "$STAGE"
    wait_picture 512x384+0+0 || return 1
    [ "$(said | wc -l)" = 1 ] && said | grep -q "^tarvex2001: no sound for now: " ||
        { echo "said: $(said)"; return 1; }
    pactl load-module module-null-sink sink_name=capture rate=44100 format=s16le channels=2 \
        >/dev/null || return 1
    record_sink
    # A second for the watcher, then 2 s of sound before the first screenshot.
    wait_until 20 captured_beyond $((3 * 44100 * 4))
    picture_with_sound
    local result=$?
    stop_recording
    running || { echo "the intro ended: $(said)"; return 1; }
    return $result
}
late_device() {
    heard_where_the_picture_is
    local result=$?
    pactl list short modules | grep -q module-null-sink ||
        pactl load-module module-null-sink sink_name=capture rate=44100 format=s16le channels=2 \
            >/dev/null
    return $result
}

no_sound_device() {
    registry "" -
    silent_without_device
    local result=$?
    registry pulse -
    return $result
}

missing_music() {
    mkdir -p "$WORK/alone"
    cp "$STAGE/tarvex2001.exe" "$WORK/alone/"
    start_exe "$WORK/alone" "$WORK/alone/tarvex2001.exe"
    one_line_status_1 "cannot load floop.xm: the file is missing (looked in the working folder and at "
}

# --- the run -------------------------------------------------------------------

started=$SECONDS
start_screen
start_pulse
start_wine
make_frames || { echo "introcapture could not write the reference frames"; exit 1; }
echo "Windows edition under wine (prefix ready in $((SECONDS - started)) s):"
check "determinism: introcapture.exe --hashes, a whole pass" hashes_equal_linux
check "determinism: xm2wav.exe, the whole song" xm2wav_equals_linux
check "determinism: introcapture.exe --png" png_frames_equal_linux
check "unit tests under ctest" unit_tests_pass
check "manifest and version read back from the exe" resources_read_back
check "the zip holds the edition, the nfo names its files" zip_holds_the_edition
check "presentation through DirectDraw" presents_through_direct_draw
check "sound through waveOut equals xm2wav" sound_equals_xm2wav
check "Esc ends it, other keys do not" esc_ends
check "Alt+F4 ends it" alt_f4_ends
check "taskkill ends it" taskkill_ends
check "a close request ends it" close_request_ends
check "started as Explorer starts it: no console, Esc ends it" explorer_start
check "started as Explorer starts it: a start-up failure in a message box" explorer_start_failure
check "activation: away and back, it presents again" activation
check "fallback to GDI" falls_back_to_gdi
check "--desktop: the desktop's own mode through the window" desktop_mode
check "--help, --version, an unknown argument" command_line
check "DirectDraw paced at the display's rate where Flip does not wait" paced_direct_draw
check "the display kept on while it runs" keeps_display_on
check "a folder named outside the ANSI code page" any_folder_name
check "a sound device that comes later: heard where the picture is" late_device
check "no sound device: it plays on silently with one line, Esc ends it" no_sound_device
check "missing floop.xm: one line, status 1" missing_music
echo "$PASSED passed, $FAILED failed ($((SECONDS - started)) s)"
[ "$FAILED" = 0 ]
