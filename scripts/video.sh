#!/usr/bin/env bash
# The intro as a video for video sites: introcapture's exact frames, blown up
# by the largest whole multiple that fits the height with nearest-neighbour,
# centred on black to 16:9, 60 frames a second, H.264 with BT.709 colours in
# limited range (matrix and tags), the music as AAC at 320 kbit/s. ffmpeg does
# the scaling and the colour conversion from the RGB frames. H.264 High at
# level 4.2 (1080) or 5.2 (2160), the highest that players everywhere accept.
# Usage: scripts/video.sh [--height 1080|2160] [--from S] [--to S] [--out FILE]
#                         [--build DIR] [--threads N]
#   --height   2160 (default: 5 x, 2560 x 1920 in 3840 x 2160) or 1080 (2 x in 1920 x 1080)
#   --from/--to  a part of the intro, in seconds (default: one whole pass)
#   --out      the MP4 to write (default build/video/tarvex2001-VERSION-HEIGHTp.mp4,
#              for a part tarvex2001-VERSION-HEIGHTp-FROM-TO.mp4)
#   --build    a configured build folder to take introcapture from (default: the
#              release build in build/release, built as scripts/run.sh does)
#   --threads  encoder threads (default: ffmpeg's choice, every core)
# Prints a progress line with the time left, then the output path last.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
answer_help "$0" "$@"

HEIGHT=2160 FROM=0 TO="" OUT="" BUILD="" THREADS=0
while [ $# -gt 0 ]; do
    case $1 in
        --height | --from | --to | --out | --build | --threads)
            [ $# -ge 2 ] || usage_error "$0" "$1 needs a value" ;;&
        --height) HEIGHT=$2; shift 2 ;;
        --from) FROM=$2; shift 2 ;;
        --to) TO=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        --build) BUILD=$2; shift 2 ;;
        --threads) THREADS=$2; shift 2 ;;
        *) usage_error "$0" "unknown argument '$1'" ;;
    esac
done
case $HEIGHT in 1080 | 2160) ;; *) usage_error "$0" "--height is 1080 or 2160, not $HEIGHT" ;; esac
[[ $THREADS =~ ^[0-9]+$ ]] || usage_error "$0" "--threads is a count, not '$THREADS'"
for seconds in "$FROM" "$TO"; do
    [[ $seconds =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)?$ ]] ||
        usage_error "$0" "--from and --to are seconds, not '$seconds'"
done
[ -n "$FROM" ] || usage_error "$0" "--from is seconds, not ''"
# Paths given are taken from where the script was started.
[ -z "$OUT" ] || OUT=$(realpath -m -- "$OUT")
[ -z "$BUILD" ] || BUILD=$(realpath -e -- "$BUILD")
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" ffmpeg

if [ -z "$BUILD" ]; then
    BUILD=$PWD/build/release
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
        -DINTRO_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target introcapture floop_xm >/dev/null
# A part gets a name of its own, so it never replaces the whole intro's video.
SPAN=""
[ "$FROM" = 0 ] && [ -z "$TO" ] || SPAN=-$FROM-${TO:-end}
[ -n "$OUT" ] || OUT=$PWD/build/video/tarvex2001-$(project_version)-${HEIGHT}p$SPAN.mp4
mkdir -p "$(dirname "$OUT")"

SOURCE_WIDTH=512 SOURCE_HEIGHT=384 FPS=60
WIDTH=$((HEIGHT * 16 / 9))
# The largest whole multiple that fits both ways.
SCALE=$((WIDTH / SOURCE_WIDTH < HEIGHT / SOURCE_HEIGHT ? WIDTH / SOURCE_WIDTH : HEIGHT / SOURCE_HEIGHT))
# Frames the span holds, for the progress line, counted as introcapture does:
# from the frame nearest --from to the one nearest --to (a pass is 100 / 0.6 s).
FRAMES=$(awk -v f="$FROM" -v t="$TO" -v fps=$FPS 'function near(x) { return int(x * fps + 0.5) }
    BEGIN { if (t == "") t = 100 / 0.6; n = near(t) - near(f); print (n > 0 ? n : 0) }')
[ "$FRAMES" -gt 0 ] || { echo "video: the span from $FROM to ${TO:-the end} is empty" >&2; exit 2; }

STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT

# Reads ffmpeg's -progress lines and keeps one status line up to date. The
# time left is measured from the first frame seen: introcapture draws the
# frames before --from first, unwritten.
show_progress() {
    local first=-1 first_time now frame key value left line shown=-1
    while IFS='=' read -r key value; do
        [ "$key" = frame ] || continue
        frame=$value
        now=${EPOCHREALTIME/./}
        line=$(printf '%3d%%  frame %d of %d' $((100 * frame / FRAMES)) "$frame" "$FRAMES")
        if [ "$first" -lt 0 ] && [ "$frame" -gt 0 ]; then
            first=$frame first_time=$now
        elif [ "$first" -ge 0 ] && [ "$frame" -gt "$first" ]; then
            left=$(((now - first_time) * (FRAMES - frame) / (frame - first) / 1000000))
            line+=$(printf '  %d:%02d left' $((left / 60)) $((left % 60)))
        fi
        if [ -t 2 ]; then
            printf '\r%s\033[K' "$line" >&2  # clears what a longer line left
        elif [ $((10 * frame / FRAMES)) -gt "$shown" ]; then
            shown=$((10 * frame / FRAMES))
            echo "$line" >&2
        fi
    done
    [ -t 2 ] && echo >&2
    return 0
}

capture=("$BUILD/tools/introcapture/introcapture" --module "$BUILD/floop.xm" --fps "$FPS"
    --from "$FROM")
[ -z "$TO" ] || capture+=(--to "$TO")
# Nearest-neighbour blows the pixels up in RGB; the black bars go round them;
# then a second scaler converts to BT.709 limited-range 4:2:0 with a filtered
# chroma: point-sampled chroma measured 2.4 dB lower against the exact frames.
filters="scale=$((SOURCE_WIDTH * SCALE)):$((SOURCE_HEIGHT * SCALE)):flags=neighbor"
filters+=",pad=$WIDTH:$HEIGHT:(ow-iw)/2:(oh-ih)/2:color=black"
filters+=",scale=flags=bicubic+accurate_rnd:out_color_matrix=bt709:out_range=tv,format=yuv420p"
colour_tags=(-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
# The level's limits (kbit/s, High profile): four reference frames fit its
# picture buffer at 60 frames a second (the animation tuning would take six,
# a level higher), and the rate buffer keeps the peaks within it.
case $HEIGHT in
    1080) LEVEL=4.2 MAX_KBITS=62500 BUFFER_KBITS=78125 ;;
    2160) LEVEL=5.2 MAX_KBITS=300000 BUFFER_KBITS=300000 ;;
esac
level=(-profile:v high -level:v "$LEVEL" -x264-params ref=4 -maxrate "${MAX_KBITS}k"
    -bufsize "${BUFFER_KBITS}k")

echo "video: ${WIDTH}x$HEIGHT, the intro ${SCALE}x, $FRAMES frames at $FPS per second" >&2
# The picture first, with the music written beside it to a file; the two are
# joined once both are complete.
set +e
"${capture[@]}" --rgb - --wav "$STAGE/intro.wav" 2>"$STAGE/capture.log" |
    ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pixel_format rgb24 \
        -video_size ${SOURCE_WIDTH}x$SOURCE_HEIGHT -framerate $FPS -i - -vf "$filters" \
        -c:v libx264 -preset medium -crf 12 -tune animation -g $((FPS / 2)) -bf 2 "${level[@]}" \
        -threads "$THREADS" \
        "${colour_tags[@]}" -an -progress pipe:1 -nostats -y "$STAGE/video.mp4" \
        2>"$STAGE/ffmpeg.log" | show_progress
status=("${PIPESTATUS[@]}")
set -e
if [ "${status[0]}" -ne 0 ]; then
    echo "video: introcapture failed: $(cat "$STAGE/capture.log")" >&2
    exit 1
fi
if [ "${status[1]}" -ne 0 ]; then
    echo "video: ffmpeg failed: $(cat "$STAGE/ffmpeg.log")" >&2
    exit 1
fi
ffmpeg -hide_banner -nostdin -loglevel error -i "$STAGE/video.mp4" -i "$STAGE/intro.wav" \
    -map 0:v:0 -map 1:a:0 -c:v copy -c:a aac -b:a 320k -ar 48000 -movflags +faststart \
    -y "$STAGE/out.mp4" || { echo "video: ffmpeg could not add the music" >&2; exit 1; }
mv "$STAGE/out.mp4" "$OUT"
echo "$OUT"
