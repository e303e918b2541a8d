#!/usr/bin/env bash
# Without any X display intro refuses SDL's invisible fallback: status 1 and
# its one line on standard error, with nothing of the display libraries SDL
# tries on the way (Wayland's without a runtime folder, say).
source "$(dirname "$0")/lib.sh"

status=0
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
    SDL_AUDIODRIVER=dummy timeout 20 "$BUILD_DIR/intro" >"$WORK/stdout" 2>"$WORK/stderr") ||
    status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
expect_stderr "intro: cannot open the display: no display could be opened (only SDL's invisible 'offscreen' video driver is available; is DISPLAY set?)"
echo "no display: ok ($(cat "$WORK/stderr"))"
