#!/usr/bin/env bash
# The picture scaled straight into the window's surface is, pixel for pixel,
# what SDL's software renderer shows of the same frame, on screens that take
# each scaling: both steps (1920 x 1080, 1366 x 768), the smooth step alone
# (1280 x 720) and the whole multiple alone (1024 x 768).
source "$(dirname "$0")/lib.sh"
: "${STILL_PICTURE:?set by CTest}"

# Shows the still picture with the environment given, screenshots the root
# window into $1 once it is up, and ends it with Esc.
shoot() {
    local shot=$1
    shift
    (SDL_VIDEODRIVER=x11 exec env "$@" "$STILL_PICTURE" >"$WORK/still.log" 2>&1) &
    INTRO_PID=$!
    timeout 10 xdotool search --sync --name '^still picture$' >/dev/null ||
        fail "no still picture window"
    # Settled once the window manager has made it full-screen: two shots alike.
    screenshot "$shot"
    local settled=""
    for _ in $(seq 50); do
        sleep 0.2
        screenshot "$WORK/again.png"
        [ "$(compare -metric AE "$shot" "$WORK/again.png" null: 2>&1)" = 0 ] &&
            ! is_black "$shot" "$middle_x" "$middle_y" && settled=1 && break
        mv "$WORK/again.png" "$shot"
    done
    [ -n "$settled" ] || fail "the still picture did not settle lit: $(cat "$WORK/still.log")"
    press_escape "$(xdotool search --name '^still picture$' | head -n1)"
    wait_intro_exit
    [ "$INTRO_STATUS" = 0 ] || fail "still picture: exit status $INTRO_STATUS"
}

for size in 1920x1080 1366x768 1280x720 1024x768; do
    middle_x=$((${size%x*} / 2)) middle_y=$((${size#*x} / 2))
    start_x "$size"
    shoot "$WORK/window.png" SDL_VIDEODRIVER=x11
    shoot "$WORK/renderer.png" SDL_RENDER_DRIVER=software
    differing=$(compare -metric AE "$WORK/window.png" "$WORK/renderer.png" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "$size: $differing pixels differ between the two ways"
    region_brighter "$WORK/window.png" "64x64+$(( ${size%x*} / 2 - 32 ))+$(( ${size#*x} / 2 - 32 ))" 0.05 ||
        fail "$size: no picture in the middle"
    stop_x
done
echo "window surface: ok"
