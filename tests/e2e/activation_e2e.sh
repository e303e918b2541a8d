#!/usr/bin/env bash
# intro on a desktop: it goes on presenting while another window has the
# keyboard focus, stops presenting while its window is hidden (as a window
# manager hides a minimised window: evilwm has no iconify of its own, so the
# test unmaps the window the same way) and presents again once it is back.
# A preloaded counter of presented frames tells presenting from drawing into
# a window nobody sees.
source "$(dirname "$0")/lib.sh"
: "${PRESENT_COUNTER:?set by CTest}"

start_x 1024x768
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"
COUNT="$WORK/presents"
export PRESENT_COUNT_FILE="$COUNT" LD_PRELOAD="$PRESENT_COUNTER"
start_intro "$WORK/run"
unset LD_PRELOAD
window=$(intro_window) || fail "no window titled as the intro"
[ -n "$window" ] || fail "no window found"
wait_for_picture 1024x768+0+0
window=$(intro_window)  # the renderer may have replaced the first window

presents() { cat "$COUNT" 2>/dev/null || echo 0; }
# Frames presented over one second.
presents_in_a_second() {
    local before
    before=$(presents)
    sleep 1
    echo $(($(presents) - before))
}

# Waits (up to 10 s) until the count has stood still for half a second: the
# intro has seen its window go. A count that never stops fails here.
wait_until_presenting_stops() {
    local last now still=0
    last=$(presents)
    for _ in $(seq 100); do
        sleep 0.1
        now=$(presents)
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        [ "$still" -ge 5 ] && return 0
        last=$now
    done
    fail "the intro went on presenting into its hidden window ($(presents) frames)"
}

# Waits (up to 10 s) for the next presented frame.
wait_until_presenting() {
    local before
    before=$(presents)
    for _ in $(seq 100); do
        [ "$(presents)" != "$before" ] && return 0
        sleep 0.1
    done
    fail "no frame presented within 10 s of the window coming back"
}

# Another window takes the focus; the intro's picture keeps moving.
xmessage -geometry 200x60+0+0 -name focusthief "a notification" >/dev/null 2>&1 &
THIEF_PID=$!
thief=$(timeout 10 xdotool search --sync --name '^focusthief$' | head -n1)
[ -n "$thief" ] || fail "the second window did not appear"
xdotool windowfocus --sync "$thief"
[ "$(xdotool getwindowfocus)" = "$thief" ] || fail "the second window did not get the focus"
screenshot "$WORK/a.png"
sleep 1
screenshot "$WORK/b.png"
# Below the second window, where only the intro draws.
for shot in a b; do convert "$WORK/$shot.png" -crop 1024x600+0+120 +repage "$WORK/$shot-intro.png"; done
differing=$(compare -metric AE "$WORK/a-intro.png" "$WORK/b-intro.png" null: 2>&1 || true)
[ "${differing%% *}" -gt 1000 ] 2>/dev/null ||
    fail "the picture froze without the focus ($differing pixels changed in a second)"
[ "$(presents_in_a_second)" -gt 10 ] || fail "no frames presented without the focus"

# Hidden: no frames at all; back: frames again at once.
xdotool windowunmap --sync "$window"
wait_until_presenting_stops
hidden=$(presents_in_a_second)
[ "$hidden" = 0 ] || fail "$hidden frames presented in a second while hidden"
xdotool windowmap --sync "$window"
wait_until_presenting
shown=$(presents_in_a_second)
[ "$shown" -gt 10 ] || fail "only $shown frames presented in the second after the window came back"

kill "$THIEF_PID" 2>/dev/null
press_escape "$window"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS"
expect_stderr
echo "activation: ok (hidden 0 frames in a second, $shown after coming back)"
