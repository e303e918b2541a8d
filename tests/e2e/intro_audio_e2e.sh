#!/usr/bin/env bash
# intro plays its music: through SDL's disk audio driver the sound it writes
# is not silent and, from its first sound on, is sample for sample what xm2wav
# renders of the same module, in order (skipping ahead only where the device
# fell behind the clock).
source "$(dirname "$0")/lib.sh"

XM="$BUILD_DIR/floop.xm"
XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
BYTES_PER_SECOND=$((44100 * 4))
COMPARED_BYTES=$((4 * BYTES_PER_SECOND))  # the first ring of two seconds and two refilled
MAX_SKIPPED_FRAMES=44100                  # what late callbacks may pass over in them
[ -s "$XM" ] || fail "no floop.xm in $BUILD_DIR"
[ -x "$XM2WAV" ] || fail "no xm2wav in $BUILD_DIR/tools/xm2wav"
mkdir -p "$WORK/run"
cp "$XM" "$WORK/run/floop.xm"

# Offset of the first byte that is not zero (0-based), empty when there is none.
first_sound() {
    { cmp "$1" /dev/zero 2>/dev/null || true; } | sed -nE 's/.*differ: (byte|char) ([0-9]+),.*/\2/p' |
        awk '{ print $1 - 1 }'
}

start_x 1024x768
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/music.raw"
start_intro "$WORK/run"
[ -n "$(intro_window)" ] || fail "no intro window: $(cat "$WORK/stderr")"
# The device writes silence until the song starts; wait for the compared stretch.
for _ in $(seq 300); do
    start=$(first_sound "$WORK/music.raw")
    [ -n "$start" ] && [ "$(stat -c %s "$WORK/music.raw")" -ge $((start + COMPARED_BYTES)) ] && break
    sleep 0.1
done
wait_for_picture 1024x768+0+0
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
expect_stderr
[ -n "$start" ] || fail "intro wrote only silence ($(stat -c %s "$WORK/music.raw") bytes)"

"$XM2WAV" "$WORK/run/floop.xm" "$WORK/reference.wav" --seconds 7 >"$WORK/xm2wav.log" 2>&1 ||
    fail "xm2wav: $(cat "$WORK/xm2wav.log")"
sox "$WORK/reference.wav" -t raw "$WORK/reference.raw"
reference_start=$(first_sound "$WORK/reference.raw")
[ -n "$reference_start" ] || fail "xm2wav rendered only silence"
# The capture is the render behind the silence the device wrote before the
# song; where the device was called late (a busy machine), it goes on from
# where the song is by then, so the render may only jump forward, by little.
python3 "$(dirname "$0")/heard_stretch.py" "$WORK/music.raw" "$WORK/reference.raw" \
    "$COMPARED_BYTES" "$MAX_SKIPPED_FRAMES" >"$WORK/stretch.log" 2>&1 ||
    fail "intro's music is not xm2wav's render in order: $(cat "$WORK/stretch.log")"
dd if="$WORK/music.raw" of="$WORK/heard.raw" iflag=skip_bytes,count_bytes skip="$((start - start % 4))" \
    count="$COMPARED_BYTES" bs=64K status=none
rms=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/heard.raw" -n stat 2>&1 | sed -n 's/^RMS     amplitude: *//p')
awk -v rms="$rms" 'BEGIN { exit !(rms > 0.005) }' || fail "intro's music is nearly silent (RMS $rms)"
echo "intro audio: $COMPARED_BYTES bytes of xm2wav's render in order ($(cat "$WORK/stretch.log")), RMS $rms"
