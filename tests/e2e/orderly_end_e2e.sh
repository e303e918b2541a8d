#!/usr/bin/env bash
# intro ends in order however it is ended while the music plays: SIGTERM,
# SIGINT and SIGHUP are a close request (status 0 and the exit line); the exit
# line into a pipe nobody reads any more is still status 0; a window another
# program destroys and a display that goes away (the X server killed) give one
# line on standard error and status 1, never an abort from a playback thread
# left running or the X library's own report.
source "$(dirname "$0")/lib.sh"

XM="$BUILD_DIR/floop.xm"
[ -s "$XM" ] || fail "no floop.xm in $BUILD_DIR"
mkdir -p "$WORK/run"
cp "$XM" "$WORK/run/floop.xm"
export SDL_AUDIODRIVER=disk

# Starts intro and waits until the disk driver has written music (not only
# the silence before the song).
start_playing() {
    : >"$WORK/music.raw"
    SDL_DISKAUDIOFILE="$WORK/music.raw" start_intro "$WORK/run"
    [ -n "$(intro_window)" ] || fail "no intro window: $(cat "$WORK/stderr")"
    for _ in $(seq 200); do
        # Counted whole: a reader that stops early would fail the pipeline.
        [ "$(tr -d '\0' <"$WORK/music.raw" | wc -c)" -gt 0 ] && return 0
        sleep 0.1
    done
    fail "no music was played"
}

# Standard error without the disk driver's own notice about itself.
own_stderr() { grep -v '^CRITICAL: ' "$WORK/stderr" || true; }

start_x 1024x768
for signal in TERM INT HUP; do
    start_playing
    kill -"$signal" "$INTRO_PID"
    wait_intro_exit
    [ "$INTRO_STATUS" = 0 ] || fail "SIG$signal: exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
    grep -q 'saatanan ikkuna' "$WORK/stdout" || fail "SIG$signal: no exit line on stdout"
    [ -z "$(own_stderr)" ] || fail "SIG$signal: stderr: $(own_stderr)"
done

# Standard output a pipe whose reader has gone.
mkfifo "$WORK/pipe"
(: <"$WORK/pipe") &
(cd "$WORK/run" && SDL_VIDEODRIVER=x11 SDL_DISKAUDIOFILE="$WORK/music.raw" \
    exec "$BUILD_DIR/intro" >"$WORK/pipe" 2>"$WORK/stderr") &
INTRO_PID=$!
window=$(intro_window) || fail "closed pipe: no intro window"
wait_for_picture 1024x768+0+0
press_escape "$window"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "exit line to a closed pipe: status $INTRO_STATUS: $(own_stderr)"

# Another program destroys the window.
start_playing
xdotool windowclose "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "window destroyed: exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
[ "$(own_stderr | wc -l)" = 1 ] && own_stderr | grep -q '^intro: lost the window' ||
    fail "window destroyed: expected one line on stderr, got: $(own_stderr)"
destroyed=$(own_stderr)

start_playing
kill "$XVFB_PID"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "display lost: exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
[ "$(own_stderr | wc -l)" = 1 ] && own_stderr | grep -q '^intro: lost the display' ||
    fail "display lost: expected one line on stderr, got: $(own_stderr)"
echo "orderly end: ok (SIGTERM, SIGINT, SIGHUP, closed pipe: status 0; $destroyed; display lost: $(own_stderr))"
