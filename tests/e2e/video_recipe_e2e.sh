#!/usr/bin/env bash
# The README's video recipe, as written, over a short span: introcapture's Y4M
# on a pipe into ffmpeg, which reads the WAV file while introcapture still
# writes it. The video and the sound must both last the span, and ffmpeg, at
# its default log level, says nothing but what it always says (streams,
# progress, the encoder's figures). A reader that goes away mid-stream ends
# introcapture with one line and status 1.
source "$(dirname "$0")/lib.sh"

command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || exit 77
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"
cd "$WORK"

duration() {  # duration FILE STREAM (v or a): seconds as ffprobe reads them
    ffprobe -v error -select_streams "$2:0" -show_entries stream=duration -of csv=p=0 "$1"
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.05 && d > -0.05) }'; }
# ffmpeg's whole output, each line tagged with its level ("level" changes
# nothing but the tags): nothing above info.
only_progress() {  # only_progress FILE
    tr '\r' '\n' <"$1" | awk 'length($0) > 0' |
        grep -v '^\(\[[a-z0-9_]* @ 0x[0-9a-f]*\] \)\?\[info\] ' >ffmpeg.said ||
        true  # grep finds no line: all is well
    [ -s ffmpeg.said ] && fail "ffmpeg said more than its progress: $(cat ffmpeg.said)"
    grep -q '\[info\] frame= *120 ' "$1" || fail "ffmpeg showed no progress: $(cat "$1")"
}

status=0
"$CAPTURE" --module "$MODULE" --fps 60 --from 58 --to 60 --y4m - --wav intro.wav 2>capture.err |
    ffmpeg -nostdin -loglevel level+info -thread_queue_size 1024 -i - -guess_layout_max 0 \
        -i intro.wav -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
        -af aformat=channel_layouts=stereo -c:a aac intro.mp4 2>ffmpeg.err || status=$?
[ "$status" = 0 ] || fail "the recipe failed ($status): $(cat capture.err ffmpeg.err)"
# ffmpeg found the WAV whole from its first byte and never read to the end of
# it early (it would say so).
only_progress ffmpeg.err
video=$(duration intro.mp4 v)
audio=$(duration intro.mp4 a)
near "$video" 2 || fail "video lasts $video s, not 2"
near "$audio" 2 || fail "audio lasts $audio s, not 2 (video $video s)"

# The WAV's first header, looked at before the first frame is read off the
# pipe, already holds its true sizes: 2 s of 44100 frames of 4 bytes.
field() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
"$CAPTURE" --module "$MODULE" --fps 60 --from 58 --to 60 --y4m - --wav first.wav 2>capture.err |
    {
        for _ in $(seq 500); do [ "$(stat -c %s first.wav 2>/dev/null || echo 0)" -ge 44 ] && break; sleep 0.01; done
        echo "$(field first.wav 4),$(field first.wav 40)" >first.sizes
        cat >/dev/null
    } || fail "the capture for the first header failed: $(cat capture.err)"
[ "$(cat first.sizes)" = "$((36 + 352800)),352800" ] || fail "first header: $(cat first.sizes)"

# The same with the sound kept lossless: ffmpeg read every sample of the WAV.
rm intro.wav
"$CAPTURE" --module "$MODULE" --fps 60 --from 58 --to 60 --rgb - --wav intro.wav 2>capture.err |
    ffmpeg -nostdin -loglevel level+info -thread_queue_size 1024 -f rawvideo -pixel_format rgb24 \
        -video_size 512x384 -framerate 60 -i - -guess_layout_max 0 -i intro.wav \
        -c:v libx264 -preset ultrafast -af aformat=channel_layouts=stereo -c:a pcm_s16le intro.mkv \
        2>ffmpeg.err || fail "the RGB recipe failed: $(cat capture.err ffmpeg.err)"
only_progress ffmpeg.err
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
