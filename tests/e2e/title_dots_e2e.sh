#!/usr/bin/env bash
# The title phase as a viewer sees it from 6 to 14 s, a whole breath of the dot
# field from near the closest zoom to the farthest: the dots stay a halftone
# over the picture instead of blacking it out. In every frame under a tenth of
# the pixels is near black (all channels below 24), over the whole frame and
# over rows 96 to 287, where the logo is.
source "$(dirname "$0")/lib.sh"

CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
LIMIT=0.10

"$CAPTURE" --fps 4 --from 6 --to 14 --module "$BUILD_DIR/floop.xm" --png "$WORK/title" ||
    fail "capture failed"
[ "$(ls "$WORK/title" | wc -l)" = 32 ] || fail "expected 32 frames: $(ls "$WORK/title" | wc -l)"

# Fraction of near-black pixels in a region WxH+X+Y: the brightest channel of
# each pixel, thresholded just above 23.
near_black() {
    convert "$1" -crop "$2" +repage -separate -evaluate-sequence Max -threshold 9.2% \
        -format '%[fx:1-mean]' info:
}

worst_frame=0 worst_band=0
for frame in "$WORK"/title/frame_*.png; do
    whole=$(near_black "$frame" 512x384+0+0)
    band=$(near_black "$frame" 512x192+0+96)
    awk -v w="$whole" -v b="$band" -v l="$LIMIT" 'BEGIN { exit !(w < l && b < l) }' ||
        fail "$(basename "$frame"): near black $whole of the frame, $band of rows 96 to 287"
    worst_frame=$(awk -v a="$worst_frame" -v b="$whole" 'BEGIN { print (b > a ? b : a) }')
    worst_band=$(awk -v a="$worst_band" -v b="$band" 'BEGIN { print (b > a ? b : a) }')
done
echo "title dots: ok (near black at most $worst_frame of a frame, $worst_band of the middle band)"
