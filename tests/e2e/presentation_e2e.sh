#!/usr/bin/env bash
# intro under Xvfb, with a window manager and on an X server alone (as xinit
# leaves it): its window covers the screen and carries the desktop icon's
# 32 x 32 mark as its own icon, the picture scaled 2x and letterboxed, the
# pointer hidden; Esc and a window close request end it with status 0, its
# console line and nothing on standard error.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"
# The icon as the window property holds it: width, height, then 0xAARRGGBB.
expected_icon="32,32,$(convert "$BUILD_DIR/generated/icons/32x32/tarvex2001.png" -depth 8 rgb:- |
    od -An -v -tu1 -w3 | awk '{ printf "%s%.0f", (NR > 1 ? "," : ""), 4278190080 + $1 * 65536 + $2 * 256 + $3 }')"

# Starts intro and waits for its picture; sets window.
start_showing() {
    start_intro "$WORK/run"
    intro_window >/dev/null || fail "$setup: no window titled as the intro"
    wait_for_picture 1024x768+128+0
    window=$(intro_window)  # the renderer may have replaced the first window
}

ended_in_order() {
    wait_intro_exit
    [ "$INTRO_STATUS" = 0 ] || fail "$setup, $1: exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
    printf '\nsaatanan ikkuna\n\n' | cmp -s - "$WORK/stdout" ||
        fail "$setup, $1: console line: $(od -c "$WORK/stdout")"
    expect_stderr
}

for setup in "window manager" "no window manager"; do
    if [ "$setup" = "window manager" ]; then start_x 1280x768; else WINDOW_MANAGER=none start_x 1280x768; fi
    start_showing
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF } /Height/ { h = $NF }
        END { print w "x" h "+" x "+" y }')
    [ "$geometry" = 1280x768+0+0 ] || fail "$setup: the window is $geometry, not the whole screen"
    icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ')
    [ "$icon" = "$expected_icon" ] || fail "$setup: the window's icon is not the 32 x 32 mark: ${icon:0:80}"
    screenshot "$WORK/shot.png"
    [ "$(identify -format '%wx%h' "$WORK/shot.png")" = "1280x768" ] || fail "$setup: screenshot size"
    # 512 x 384 scaled to 1024 x 768 sits between black bars 128 pixels wide.
    is_black "$WORK/shot.png" 20 384 || fail "$setup: left bar: $(pixel "$WORK/shot.png" 20 384)"
    is_black "$WORK/shot.png" 1260 384 || fail "$setup: right bar: $(pixel "$WORK/shot.png" 1260 384)"
    region_brighter "$WORK/shot.png" 1024x768+128+0 0.02 || fail "$setup: the picture is black"
    "$X11PROBE" cursor-hidden || fail "$setup: the pointer is visible"
    press_escape "$window"
    ended_in_order Esc

    start_showing
    "$X11PROBE" close "$window"
    ended_in_order "close request"
    stop_x
done
echo "presentation: ok (with a window manager and without)"
