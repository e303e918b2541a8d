#!/usr/bin/env bash
# scripts/video.sh over a short span at 1080 lines: the MP4's size, frame
# rate, codecs, profile and level, reference frames, colour tags and the
# length of both streams, read with ffprobe; and one decoded frame against
# introcapture's exact frame (a BT.601 reading of the BT.709 picture, or a
# blurred or shifted blow-up, falls well under the bound). Then a few frames at
# 2160 lines, named by their span, for the profile and the level there, and a
# usage mistake. Skipped (status 77) without ffmpeg.
source "$(dirname "$0")/lib.sh"

for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done

FROM=60 TO=61.5 FRAMES=90
bash "$SOURCE_DIR/scripts/video.sh" --build "$BUILD_DIR" --height 1080 --from $FROM --to $TO \
    --out "$WORK/out/part.mp4" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" ||
    fail "video.sh failed: $(cat "$WORK/stderr.txt")"
cat "$WORK/stderr.txt"
[ "$(cat "$WORK/stdout.txt")" = "$WORK/out/part.mp4" ] ||
    fail "standard output is not the path alone: $(cat "$WORK/stdout.txt")"
grep -q "frame $FRAMES of $FRAMES" "$WORK/stderr.txt" || fail "no progress line reaching the end"
grep -q ' left' "$WORK/stderr.txt" || fail "the progress line shows no time left"

probe() {  # probe STREAM ENTRY [FILE]
    ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of default=nw=1:nk=1 \
        "${3:-$WORK/out/part.mp4}"
}
# What players accept: High profile, at most LEVEL, at most four reference
# frames (the encoder's settings, which it writes into the stream).
playable() {  # playable FILE LEVEL
    expect "profile" "$(probe v profile "$1")" High
    awk -v l="$(probe v level "$1")" -v max="$2" 'BEGIN { printf "level: %.1f\n", l / 10; exit !(l > 0 && l <= max) }' ||
        fail "level $(probe v level "$1") is above $2"
    refs=$(grep -aom1 ' ref=[0-9]*' "$1" | cut -d= -f2)
    [ -n "$refs" ] && [ "$refs" -le 4 ] || fail "$refs reference frames"
    echo "reference frames: $refs"
}
expect() {  # expect WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"
    echo "$1: $2"
}
expect "video codec" "$(probe v codec_name)" h264
playable "$WORK/out/part.mp4" 42
expect "picture" "$(probe v width)x$(probe v height)" 1920x1080
expect "frame rate" "$(probe v r_frame_rate)" 60/1
expect "frames" "$(probe v nb_frames)" $FRAMES
expect "pixel format" "$(probe v pix_fmt)" yuv420p
expect "colours" "$(probe v color_space) $(probe v color_primaries) $(probe v color_transfer)" \
    "bt709 bt709 bt709"
expect "range" "$(probe v color_range)" tv
expect "audio codec" "$(probe a codec_name)" aac
expect "audio" "$(probe a sample_rate) Hz, $(probe a channels) channels" "48000 Hz, 2 channels"
for stream in v a; do
    awk -v d="$(probe $stream duration)" -v want="$(awk -v f=$FROM -v t=$TO 'BEGIN { print t - f }')" \
        -v s=$stream 'BEGIN { printf "%s lasts %s s\n", s, d; exit !(d > want - 0.05 && d < want + 0.05) }' ||
        fail "stream $stream does not last the span"
done
awk -v b="$(probe a bit_rate)" 'BEGIN { exit !(b >= 256000) }' || fail "audio at $(probe a bit_rate) bit/s"

# Frame 30 of the span, cut from its bars (1024 x 768 at 448,156), read as
# BT.709 limited range and averaged back to 512 x 384.
"$BUILD_DIR/tools/introcapture/introcapture" --module "$BUILD_DIR/floop.xm" --from $FROM --to $TO \
    --png "$WORK/exact" 2>/dev/null || fail "introcapture --png failed"
ffmpeg -hide_banner -nostdin -i "$WORK/out/part.mp4" -i "$WORK/exact/frame_000030.png" \
    -filter_complex "[0:v]select=eq(n\,30),crop=1024:768:448:156,scale=512:384:flags=area+accurate_rnd+full_chroma_int:in_color_matrix=bt709:in_range=tv,format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" \
    -frames:v 1 -f null - >"$WORK/psnr.log" 2>&1 || fail "psnr: $(tail -5 "$WORK/psnr.log")"
psnr=$(grep -o 'average:[0-9.inf]*' "$WORK/psnr.log" | cut -d: -f2)
awk -v p="$psnr" 'BEGIN { printf "frame 30 against the exact frame: %s dB\n", p; exit !(p == "inf" || p >= 42) }' ||
    fail "PSNR $psnr dB"
# A part without --out is named by its span, beside the whole intro's video.
bash "$SOURCE_DIR/scripts/video.sh" --build "$BUILD_DIR" --from 10 --to 10.1 \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" || fail "video.sh at 2160 failed: $(cat "$WORK/stderr.txt")"
part=$(cat "$WORK/stdout.txt")
version=$(sed -n 's/^project(intro VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
[ "$(basename "$part")" = "tarvex2001-$version-2160p-10-10.1.mp4" ] || fail "the part is named $part"
expect "picture" "$(probe v width "$part")x$(probe v height "$part")" 3840x2160
playable "$part" 52
rm -f "$part"

status=0
bash "$SOURCE_DIR/scripts/video.sh" --from abc 2>"$WORK/stderr.txt" || status=$?
[ "$status" -eq 2 ] || fail "--from abc exited $status: $(cat "$WORK/stderr.txt")"
echo "video: ok"
