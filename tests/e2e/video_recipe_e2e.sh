#!/usr/bin/env bash
# The README's video recipe, as written, over a short span: introcapture's Y4M
# on a pipe into ffmpeg, which reads the WAV file while introcapture still
# writes it. The video and the sound must both last the span. A reader that
# goes away mid-stream ends introcapture with one line and status 1.
source "$(dirname "$0")/lib.sh"

command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || exit 77
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"
cd "$WORK"

duration() {  # duration FILE STREAM (v or a): seconds as ffprobe reads them
    ffprobe -v error -select_streams "$2:0" -show_entries stream=duration -of csv=p=0 "$1"
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.05 && d > -0.05) }'; }

status=0
"$CAPTURE" --module "$MODULE" --fps 60 --from 58 --to 60 --y4m - --wav intro.wav 2>capture.err |
    ffmpeg -nostdin -loglevel error -i - -i intro.wav -c:v libx264 -preset ultrafast \
        -pix_fmt yuv420p -c:a aac intro.mp4 2>ffmpeg.err || status=$?
[ "$status" = 0 ] || fail "the recipe failed ($status): $(cat capture.err ffmpeg.err)"
# ffmpeg never read to the end of the growing WAV (it would say so).
[ -s ffmpeg.err ] && fail "ffmpeg complained: $(cat ffmpeg.err)"
video=$(duration intro.mp4 v)
audio=$(duration intro.mp4 a)
near "$video" 2 || fail "video lasts $video s, not 2"
near "$audio" 2 || fail "audio lasts $audio s, not 2 (video $video s)"

# The same with the sound kept lossless: ffmpeg read every sample of the WAV.
rm intro.wav
"$CAPTURE" --module "$MODULE" --fps 60 --from 58 --to 60 --rgb - --wav intro.wav 2>capture.err |
    ffmpeg -nostdin -loglevel error -f rawvideo -pixel_format rgb24 -video_size 512x384 \
        -framerate 60 -i - -i intro.wav -c:v libx264 -preset ultrafast -c:a pcm_s16le intro.mkv \
        2>ffmpeg.err || fail "the RGB recipe failed: $(cat capture.err ffmpeg.err)"
[ -s ffmpeg.err ] && fail "ffmpeg complained: $(cat ffmpeg.err)"
ffmpeg -nostdin -loglevel error -i intro.mkv -map 0:a -f s16le sound.raw
cmp -s sound.raw <(tail -c +45 intro.wav) || fail "the video's sound differs from the WAV"
[ "$(stat -c %s sound.raw)" = $((2 * 44100 * 4)) ] || fail "the video holds $(stat -c %s sound.raw) bytes of sound"

# The reader stops after a few bytes: a broken pipe is reported, not died of;
# the WAV it created is removed, and an old one is as it was.
echo kept >old.wav
for wav in new.wav old.wav; do
    { s=0; "$CAPTURE" --module "$MODULE" --to 5 --y4m - --wav "$wav" 2>err || s=$?; echo $s >status; } |
        head -c 1000 >/dev/null
    status=$(cat status)
    [ "$status" = 1 ] || fail "broken pipe: status $status, $(cat err)"
    [ "$(wc -l <err)" = 1 ] && grep -q '^introcapture: cannot write .*: Broken pipe$' err ||
        fail "broken pipe: $(cat err)"
    [ -e new.wav ] && fail "the WAV introcapture created is left behind"
    [ "$(cat old.wav)" = kept ] || fail "old.wav changed"
    [ "$(ls -A | grep -c '^\.')" = 0 ] || fail "left behind: $(ls -A)"
done
echo "video recipe: ok"
