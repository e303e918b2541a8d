#!/usr/bin/env bash
# introcapture renders the intro offline: identical files on two runs, a frame
# of each phase that looks like that phase, a Y4M stream of the right size, the
# matching WAV, and clear failures for bad arguments and unwritable outputs.
source "$(dirname "$0")/lib.sh"

CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"

capture() { "$CAPTURE" --fps 25 --module "$MODULE" "$@"; }

# Fraction (0..1) of the pixels of a region WxH+X+Y where an fx condition holds.
fraction_where() { convert "$1" -crop "$2" +repage -fx "$3" -format '%[fx:mean]' info:; }
more_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Deterministic: two runs over the same span give the same bytes.
for run in a b; do
    capture --from 60 --to 60.2 --png "$WORK/$run" --wav "$WORK/$run.wav" ||
        fail "capture $run failed"
done
[ "$(ls "$WORK/a" | wc -l)" = 5 ] || fail "expected 5 frames: $(ls "$WORK/a")"
diff -r "$WORK/a" "$WORK/b" >/dev/null || fail "two runs gave different frames"
cmp -s "$WORK/a.wav" "$WORK/b.wav" || fail "two runs gave different sound"
# 0.2 s of sound at 44100 Hz after the 44-byte header; the music is playing.
[ "$(stat -c %s "$WORK/a.wav")" = $((44 + 8820 * 4)) ] || fail "wav size $(stat -c %s "$WORK/a.wav")"
more_than "$(sox "$WORK/a.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')" 0.005 ||
    fail "the captured sound is silent"

# Invitation: red lamp cells in the banner rows 354 to 378.
invitation="$WORK/a/frame_000000.png"
red=$(fraction_where "$invitation" 510x25+1+354 'r>0.6 && g<0.35 && b<0.35')
more_than "$red" 0.02 || fail "no lit banner cells in the invitation frame ($red)"

# Title: the green tint; closing: the white line in its corner.
capture --from 10 --to 10.04 --png "$WORK/title" || fail "title capture failed"
green=$(fraction_where "$WORK/title/frame_000000.png" 512x384+0+0 'g > r+0.05 && g > b+0.05')
more_than "$green" 0.5 || fail "the title frame is not green ($green)"
capture --from 160 --to 160.04 --png "$WORK/closing" || fail "closing capture failed"
white=$(fraction_where "$WORK/closing/frame_000000.png" 113x10+37+374 'r>0.97 && g>0.97 && b>0.97')
more_than "$white" 0.1 || fail "no closing line ($white)"

# A Y4M stream on standard output: header, then FRAME and three full planes per frame.
capture --from 1 --to 1.08 --y4m - >"$WORK/out.y4m" || fail "y4m capture failed"
header="YUV4MPEG2 W512 H384 F25:1 Ip A1:1 C444"
[ "$(head -c ${#header} "$WORK/out.y4m")" = "$header" ] || fail "y4m header: $(head -c 60 "$WORK/out.y4m")"
[ "$(stat -c %s "$WORK/out.y4m")" = $((${#header} + 1 + 2 * (6 + 3 * 512 * 384))) ] ||
    fail "y4m size $(stat -c %s "$WORK/out.y4m")"

# Raw RGB frames: three bytes a pixel, top row first, no header; the same
# pixels as the PNG frames of the same span.
capture --from 60 --to 60.2 --rgb - >"$WORK/out.rgb" || fail "rgb capture failed"
[ "$(stat -c %s "$WORK/out.rgb")" = $((5 * 3 * 512 * 384)) ] || fail "rgb size $(stat -c %s "$WORK/out.rgb")"
for i in 0 4; do
    cmp -s <(convert "$WORK/a/frame_00000$i.png" -depth 8 rgb:-) \
        <(tail -c +$((i * 3 * 512 * 384 + 1)) "$WORK/out.rgb" | head -c $((3 * 512 * 384))) ||
        fail "raw frame $i differs from its PNG"
done

# The smallest PNG level holds the same pixels.
capture --from 60 --to 60.04 --png-level 9 --png "$WORK/small" || fail "--png-level 9 failed"
cmp -s <(convert "$WORK/small/frame_000000.png" -depth 8 rgb:-) <(head -c $((3 * 512 * 384)) "$WORK/out.rgb") ||
    fail "the --png-level 9 frame differs from the raw frame"
[ "$(stat -c %s "$WORK/small/frame_000000.png")" -lt "$(stat -c %s "$WORK/a/frame_000000.png")" ] ||
    fail "--png-level 9 is not smaller than the default"

# The WAV on standard output beside PNG frames: the same sound as the file.
capture --from 60 --to 60.2 --png "$WORK/c" --wav - 2>"$WORK/err" | cat >"$WORK/piped.wav" ||
    fail "--wav - failed: $(cat "$WORK/err")"
cmp -s <(tail -c +45 "$WORK/piped.wav") <(tail -c +45 "$WORK/a.wav") ||
    fail "the piped WAV's samples differ from the file's"
# Only one output may take standard output.
for other in "--y4m -" "--rgb -" "--hashes -"; do
    # shellcheck disable=SC2086
    status=0; capture --to 1 $other --wav - 2>"$WORK/err" >/dev/null || status=$?
    [ "$status" = 2 ] && grep -q 'only one output can be -' "$WORK/err" ||
        fail "$other with --wav -: status $status, $(cat "$WORK/err")"
done
[ "$("$CAPTURE" --version)" = "introcapture 1.0.0" ] || fail "--version: $("$CAPTURE" --version)"

# Failures: usage errors exit 2, outputs that cannot be written and a bad module exit 1.
status=0; capture --png "$WORK/x" --y4m - 2>"$WORK/err" >/dev/null || status=$?
[ "$status" = 2 ] && grep -q 'only one of --png, --y4m and --rgb' "$WORK/err" || fail "both outputs: $status"
status=0; capture --fps 0 --png "$WORK/x" 2>"$WORK/err" || status=$?
[ "$status" = 2 ] || fail "--fps 0: $status"
status=0; capture --to 1 --y4m /nonexistent/dir/out.y4m 2>"$WORK/err" || status=$?
[ "$status" = 1 ] && grep -q 'cannot write /nonexistent/dir/out.y4m' "$WORK/err" || fail "unwritable: $status"
status=0; "$CAPTURE" --module "$WORK/a.wav" --to 1 --png "$WORK/x" 2>"$WORK/err" || status=$?
[ "$status" = 1 ] && grep -q 'cannot load .*a.wav: not an XM module' "$WORK/err" || fail "bad module: $status $(cat "$WORK/err")"

# Nothing is opened before the module has loaded and the span is known to fit;
# a failed capture removes the files it created, and only those.
cd "$WORK"
expect_nothing_written() {  # expect_nothing_written STATUS MESSAGE ARGS...
    local expected=$1 message=$2 status=0
    shift 2
    "$CAPTURE" "$@" --y4m new.y4m --wav new.wav >/dev/null 2>err || status=$?
    [ "$status" = "$expected" ] || fail "introcapture $*: status $status: $(cat err)"
    [ "$(wc -l <err)" -ge 1 ] && grep -q "^introcapture: $message" err || fail "introcapture $*: $(cat err)"
    [ -e new.y4m ] || [ -e new.wav ] && fail "introcapture $* left an output behind"
    return 0
}
expect_nothing_written 1 "cannot load missing.xm: the file is missing" --module missing.xm --to 1
truncate -s 65M huge.xm
expect_nothing_written 1 "cannot load huge.xm: the file is larger than 64 MB" --module huge.xm --to 1
expect_nothing_written 2 "--from 10 to --to 10.001 holds no whole frame" --module "$MODULE" --from 10 --to 10.001
expect_nothing_written 2 "--from to --to is too long for a WAV file: at most 24347 s" --module "$MODULE" --to 30000
# A file size limit stands in for a full disk.
status=0
(trap '' XFSZ && ulimit -f 2000 && exec "$CAPTURE" --module "$MODULE" --to 2 --y4m new.y4m --wav new.wav) \
    2>err || status=$?
[ "$status" = 1 ] && grep -q '^introcapture: cannot write new.y4m: File too large' err ||
    fail "size limit: $status $(cat err)"
[ -e new.y4m ] || [ -e new.wav ] && fail "a failed capture left its outputs behind"
status=0; capture --to 0.2 --y4m /dev/null --wav /dev/full 2>err || status=$?
[ "$status" = 1 ] && grep -q 'cannot write /dev/full: No space left on device' err || fail "/dev/full: $(cat err)"
[ -c /dev/full ] || fail "/dev/full is gone"
echo "introcapture: ok"
