#!/usr/bin/env bash
# Without any X display intro refuses SDL's invisible fallback: status 1 and a
# line on standard error.
source "$(dirname "$0")/lib.sh"

status=0
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK" \
    timeout 20 "$BUILD_DIR/intro" >"$WORK/stdout" 2>"$WORK/stderr") || status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
grep -q 'cannot open the display' "$WORK/stderr" || fail "stderr: $(cat "$WORK/stderr")"
[ "$(wc -l <"$WORK/stderr")" = 1 ] || fail "expected one line on stderr: $(cat "$WORK/stderr")"
echo "no display: ok ($(cat "$WORK/stderr"))"
