#!/usr/bin/env bash
# intro under Xvfb: fills the screen with its picture scaled 2x and letterboxed,
# hides the pointer, and ends with status 0 and its console line on Esc and on
# a window close request.
source "$(dirname "$0")/lib.sh"

start_x 1280x768
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"

# Esc ends it.
start_intro "$WORK/run"
window=$(intro_window) || fail "no window titled as the intro"
[ -n "$window" ] || fail "no window found"
wait_for_picture 1024x768+128+0
window=$(intro_window)  # the renderer may have replaced the first window
screenshot "$WORK/shot.png"
[ "$(identify -format '%wx%h' "$WORK/shot.png")" = "1280x768" ] || fail "screenshot size"
# 512 x 384 scaled to 1024 x 768 sits between black bars 128 pixels wide.
is_black "$WORK/shot.png" 20 384 || fail "left bar is not black: $(pixel "$WORK/shot.png" 20 384)"
is_black "$WORK/shot.png" 1260 384 || fail "right bar is not black"
region_brighter "$WORK/shot.png" 1024x768+128+0 0.02 || fail "the picture is black"
"$X11PROBE" cursor-hidden || fail "the pointer is visible"
press_escape "$window"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "Esc: exit status $INTRO_STATUS"
printf '\nsaatanan ikkuna\n\n' | cmp -s - "$WORK/stdout" || fail "console line: $(od -c "$WORK/stdout")"

# A close request (WM_DELETE_WINDOW) does the same.
start_intro "$WORK/run"
window=$(intro_window) || fail "no window the second time"
wait_for_picture 1024x768+128+0
window=$(intro_window)  # the renderer may have replaced the first window
"$X11PROBE" close "$window"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "close request: exit status $INTRO_STATUS"
printf '\nsaatanan ikkuna\n\n' | cmp -s - "$WORK/stdout" || fail "console line after close"
echo "presentation: ok"
