#!/usr/bin/env bash
# The real intro built with ThreadSanitizer (the test script's build/tsan),
# under Xvfb with SDL's disk audio driver: it plays until the device has
# played a second and a half of blocks the playback thread rendered again
# after the first ring, is ended with Esc, and fails on any report. SDL's
# software renderer keeps the uninstrumented OpenGL driver and its threads
# out of the run, so every report is about this program.
source "$(dirname "$0")/lib.sh"

XM="$BUILD_DIR/floop.xm"
BYTES_PER_SECOND=$((44100 * 4))
PLAYED_BYTES=$((BYTES_PER_SECOND * 7 / 2))  # the first ring (2 s), then 1.5 s refilled
[ -s "$XM" ] || fail "no floop.xm in $BUILD_DIR"
mkdir -p "$WORK/run"
cp "$XM" "$WORK/run/floop.xm"

# Offset of the first byte that is not zero, empty when there is none.
first_sound() {
    { cmp "$1" /dev/zero 2>/dev/null || true; } | sed -nE 's/.*differ: (byte|char) ([0-9]+),.*/\2/p'
}

start_x 1024x768
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/music.raw"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
export TSAN_OPTIONS="${TSAN_OPTIONS:-} halt_on_error=0"
start_intro "$WORK/run"
[ -n "$(intro_window)" ] || fail "no intro window: $(cat "$WORK/stderr")"
start=""
for _ in $(seq 300); do
    [ -z "$start" ] && start=$(first_sound "$WORK/music.raw")
    [ -n "$start" ] && [ "$(stat -c %s "$WORK/music.raw")" -ge $((start + PLAYED_BYTES)) ] && break
    sleep 0.1
done
wait_for_picture 1024x768+0+0
press_escape "$(intro_window)"
wait_intro_exit
reports=$(grep -c 'WARNING: ThreadSanitizer' "$WORK/stderr" || true)
[ "$reports" = 0 ] || fail "$reports ThreadSanitizer reports: $(grep -A30 -m1 'WARNING: ThreadSanitizer' "$WORK/stderr")"
[ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
[ -n "$start" ] || fail "intro played only silence"
played=$(($(stat -c %s "$WORK/music.raw") - start))
[ "$played" -ge "$PLAYED_BYTES" ] || fail "only $played bytes of music were played"
echo "intro under ThreadSanitizer: no reports over $((played / 4)) frames of music"
