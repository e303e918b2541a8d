#!/usr/bin/env bash
# xm2wav end to end: a small generated module rendered to a WAV file whose
# header and length are exact, a row map whose frames follow the tempo (a
# tempo change lasts from its own tick), a fixed length that loops the song,
# and clear failures for bad input, output and options.
source "$(dirname "$0")/lib.sh"

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
EXAMPLES="$BUILD_DIR/tools/xm2wav/xm_examples"
[ -x "$XM2WAV" ] || fail "no xm2wav in $BUILD_DIR"
cd "$WORK"
"$EXAMPLES" rowmap rowmap.xm || fail "xm_examples could not write the module"

# Little-endian unsigned integer of $3 bytes at offset $2 of file $1.
field() {
    od -An -t "u$3" -j "$2" -N "$3" --endian=little "$1" | tr -d ' '
}

# Checks a WAV file's 44-byte header and its size for $2 frames at $3 Hz.
check_wav() {
    local wav=$1 frames=$2 rate=$3
    [ "$(head -c 4 "$wav")" = RIFF ] || fail "$wav: no RIFF tag"
    [ "$(dd if="$wav" bs=1 skip=8 count=8 status=none)" = "WAVEfmt " ] || fail "$wav: no WAVE fmt"
    [ "$(dd if="$wav" bs=1 skip=36 count=4 status=none)" = data ] || fail "$wav: no data chunk"
    [ "$(field "$wav" 4 4)" = $((36 + 4 * frames)) ] || fail "$wav: RIFF size $(field "$wav" 4 4)"
    [ "$(field "$wav" 20 2),$(field "$wav" 22 2),$(field "$wav" 24 4),$(field "$wav" 28 4)" = \
        "1,2,$rate,$((4 * rate))" ] || fail "$wav: format, channels or rate"
    [ "$(field "$wav" 32 2),$(field "$wav" 34 2)" = "4,16" ] || fail "$wav: not 16-bit stereo frames"
    [ "$(field "$wav" 40 4)" = $((4 * frames)) ] || fail "$wav: data size $(field "$wav" 40 4)"
    [ "$(stat -c %s "$wav")" = $((44 + 4 * frames)) ] || fail "$wav: file size $(stat -c %s "$wav")"
    # An independent reader agrees.
    [ "$(soxi -c "$wav") $(soxi -r "$wav") $(soxi -b "$wav") $(soxi -s "$wav")" = \
        "2 $rate 16 $frames" ] || fail "$wav: soxi reads $(soxi "$wav")"
}

# One pass: four rows of 6 ticks, 882 frames a tick until row 1 sets 150 BPM
# (735 frames a tick) from its own first tick.
"$XM2WAV" rowmap.xm pass.wav --rows rows.csv >out.txt 2>err.txt ||
    fail "xm2wav failed: $(cat err.txt)"
[ -s out.txt ] && fail "standard output carries more than data: $(cat out.txt)"
# No progress bar off a terminal: the summary is the only line on stderr.
[ "$(cat err.txt)" = "pass.wav: 0.420 s, 18522 frames at 44100 Hz" ] ||
    fail "stderr: $(cat err.txt)"
check_wav pass.wav 18522 44100
printf 'frame,order,row\n0,0,0\n5292,0,1\n9702,0,2\n14112,0,3\n' >expected.csv
diff -u expected.csv rows.csv >&2 || fail "row map of one pass"
peak=$(sox pass.wav -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the render is silent (peak $peak)"

# "-" streams the WAV to standard output: the header says "unknown" for the
# sizes and sox and ffmpeg take every sample up to the end, the same samples as
# in the file. sox reads it without a warning; ffmpeg calls the short last
# packet of any stream that ends before its stated size corrupt, but keeps it.
"$XM2WAV" rowmap.xm - 2>err.txt | sox -t wav - -t raw piped.raw 2>sox.txt ||
    fail "sox cannot read the piped WAV: $(cat err.txt sox.txt)"
[ -s sox.txt ] && fail "sox: $(cat sox.txt)"
sox pass.wav -t raw file.raw
cmp piped.raw file.raw || fail "sox reads other samples from the pipe than from the file"
"$XM2WAV" rowmap.xm - 2>/dev/null |
    ffmpeg -nostdin -v warning -f wav -i - -f s16le - 2>ffmpeg.txt | cmp - file.raw ||
    fail "ffmpeg reads other samples from the pipe: $(cat ffmpeg.txt)"
"$XM2WAV" rowmap.xm - 2>/dev/null | cat >piped.wav
[ "$(field piped.wav 4 4),$(field piped.wav 40 4)" = "$((36 + 0x7ffff000)),$((0x7ffff000))" ] ||
    fail "piped header sizes $(field piped.wav 4 4),$(field piped.wav 40 4)"
[ "$(stat -c %s piped.wav)" = $((44 + 4 * 18522)) ] || fail "piped size $(stat -c %s piped.wav)"
"$XM2WAV" rowmap.xm - 2>/dev/null | sox -t wav - -n stat 2>stat.txt || fail "sox stat: $(cat stat.txt)"
grep -q "^Samples read: *$((2 * 18522))\$" stat.txt || fail "sox stat: $(cat stat.txt)"
# Standard output is streamed even when it is a file (which may be open for
# appending): the streamed header, and every frame readable.
"$XM2WAV" rowmap.xm - >redirected.wav 2>/dev/null
[ "$(field redirected.wav 40 4)" = $((0x7ffff000)) ] || fail "redirected data size"
sox redirected.wav -t raw redirected.raw 2>/dev/null && cmp redirected.raw file.raw ||
    fail "sox reads other samples from standard output redirected to a file"

# A fixed length loops the song; at 22050 Hz a tick lasts 441, then 367 frames.
"$XM2WAV" --rate=22050 rowmap.xm one.wav --seconds 1 --rows rows22.csv >/dev/null 2>err.txt ||
    fail "xm2wav --seconds failed: $(cat err.txt)"
check_wav one.wav 22050 22050
sed -n '2,6p' rows22.csv | paste -sd ' ' | grep -qx '0,0,0 2646,0,1 4848,0,2 7050,0,3 9252,0,0' ||
    fail "row map at 22050 Hz: $(head -6 rows22.csv | paste -sd ' ')"

# Failures: a message naming the problem and a non-zero status.
expect_failure() {
    local status=$1 pattern=$2
    shift 2
    local actual=0
    "$XM2WAV" "$@" >/dev/null 2>err.txt || actual=$?
    [ "$actual" = "$status" ] || fail "xm2wav $* exited $actual, expected $status"
    grep -q -- "$pattern" err.txt || fail "xm2wav $*: message '$(cat err.txt)' lacks '$pattern'"
}
expect_failure 1 "missing.xm: No such file" missing.xm out.wav
mkdir folder.xm
expect_failure 1 "cannot read folder.xm" folder.xm out.wav
echo "not a module" >text.xm
expect_failure 1 "cannot load text.xm: not an XM module" text.xm out.wav
expect_failure 1 "cannot write $WORK/no/such/dir/out.wav" rowmap.xm "$WORK/no/such/dir/out.wav"
expect_failure 1 "cannot write $WORK/no/rows.csv" rowmap.xm out.wav --rows "$WORK/no/rows.csv"
expect_failure 2 "unknown option --loud" rowmap.xm out.wav --loud
expect_failure 2 "--seconds needs a number of seconds above 0" rowmap.xm out.wav --seconds -3
expect_failure 2 "--rate needs a whole number" rowmap.xm out.wav --rate 44100.5
expect_failure 2 "expected an input module" rowmap.xm
[ -e out.wav ] && fail "a failed run left out.wav behind"
"$XM2WAV" --help | grep -q '^usage: xm2wav IN.xm OUT.wav' || fail "--help shows no usage"
[ "$("$XM2WAV" --version)" = "xm2wav 1.0.0" ] || fail "--version: $("$XM2WAV" --version)"

# Streams: a FIFO, "-" and /dev/stdout into a pipe. The WAV is streamed with
# its sizes marked unknown and read whole by sox; the FIFO stays, and the
# summary line stays out of the stream.
frames_read() { sox "$1" -t raw - 2>/dev/null | wc -c | awk '{ print $1 / 4 }'; }
mkfifo out.fifo
cat out.fifo >fifo.wav &
reader=$!
"$XM2WAV" rowmap.xm out.fifo >/dev/null 2>err.txt || fail "xm2wav to a FIFO: $(cat err.txt)"
wait "$reader"
[ -p out.fifo ] || fail "the FIFO is gone"
[ "$(frames_read fifo.wav)" = 18522 ] || fail "sox reads $(frames_read fifo.wav) frames from the FIFO's WAV"
[ "$(field fifo.wav 40 4)" = 2147479552 ] || fail "streamed data size $(field fifo.wav 40 4)"
for output in - /dev/stdout; do
    "$XM2WAV" rowmap.xm "$output" 2>err.txt | cat >piped.wav
    [ "$(frames_read piped.wav)" = 18522 ] || fail "$output: sox reads $(frames_read piped.wav) frames"
    [ "$(stat -c %s piped.wav)" = $((44 + 4 * 18522)) ] || fail "$output: the stream holds more than the WAV"
    grep -q "18522 frames" err.txt || fail "$output: no summary on stderr: $(cat err.txt)"
done
[ -e /dev/stdout ] || fail "/dev/stdout is gone"
"$XM2WAV" rowmap.xm streamed.wav --rows - 2>err.txt | diff -u expected.csv - >&2 ||
    fail "the row map on standard output holds more than the rows"

# Nothing is written over the input, and nothing read without bound.
cp rowmap.xm before.xm
expect_failure 2 "will not write rowmap.xm: it is the module rowmap.xm" rowmap.xm rowmap.xm
expect_failure 2 "will not write ./rowmap.xm: it is the module rowmap.xm" rowmap.xm out.wav --rows ./rowmap.xm
cmp -s rowmap.xm before.xm || fail "the module was changed"
mkfifo endless.xm
cat /dev/zero >endless.xm 2>/dev/null &
feeder=$!
expect_failure 1 "cannot load endless.xm: the file is larger than 64 MB" endless.xm out.wav
kill "$feeder" 2>/dev/null || true
truncate -s 65M huge.xm
expect_failure 1 "cannot load huge.xm: the file is larger than 64 MB" huge.xm out.wav
# Out of memory is a message and status 1 (the module fits the cap, not the memory).
truncate -s 60M large.xm
status=0
(ulimit -v 50000 && exec "$XM2WAV" large.xm out.wav) 2>err.txt || status=$?
[ "$status" = 1 ] && grep -qx "xm2wav: out of memory" err.txt || fail "out of memory: $status $(cat err.txt)"

# Write failures name the reason. A partial file xm2wav created is removed; a
# file that was there before, and a device, are left alone.
expect_failure 1 "cannot write /dev/full: No space left on device" rowmap.xm /dev/full
expect_failure 1 "cannot write /dev/full: No space left on device" rowmap.xm /dev/null --rows /dev/full
[ -c /dev/full ] || fail "/dev/full is gone"
limited() { (trap '' XFSZ && ulimit -f "$1" && shift && exec "$XM2WAV" "$@") >/dev/null 2>err.txt; }
limited 8 rowmap.xm partial.wav --seconds 5 && fail "a render past the file size limit succeeded"
grep -q "cannot write partial.wav: File too large" err.txt || fail "size limit: $(cat err.txt)"
[ -e partial.wav ] && fail "the partial WAV was left behind"
echo "older" >kept.wav
limited 8 rowmap.xm kept.wav --seconds 5 && fail "a render past the file size limit succeeded"
[ -e kept.wav ] || fail "a file that xm2wav did not create was removed"
limited 1 rowmap.xm /dev/null --seconds 100 --rows partial.csv && fail "a row map past the limit succeeded"
grep -q "cannot write partial.csv: File too large" err.txt || fail "row map limit: $(cat err.txt)"
[ -e partial.csv ] && fail "the partial row map was left behind"
echo "xm2wav: ok"
