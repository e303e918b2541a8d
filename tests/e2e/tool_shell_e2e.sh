#!/usr/bin/env bash
# The shell both tools share: the same mistake gets the same one line and
# status 2 from either, messages begin with the name the tool was started as,
# "--" ends the options, and the progress line clears what it overwrites.
source "$(dirname "$0")/lib.sh"

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"
cd "$WORK"

# expect_usage TOOL MESSAGE ARGS...: status 2 and exactly one line.
expect_usage() {
    local tool=$1 message=$2 status=0 name
    shift 2
    name=$(basename "$tool")
    "$tool" "$@" >out 2>err || status=$?
    [ "$status" = 2 ] || fail "$name $*: status $status"
    [ "$(cat err)" = "$name: $message ($name --help shows the usage)" ] || fail "$name $*: $(cat err)"
    [ -s out ] && fail "$name $*: wrote to standard output"
    return 0
}
for tool in "$XM2WAV" "$CAPTURE"; do
    expect_usage "$tool" "unknown option --loud" --loud
    expect_usage "$tool" "unknown option -q" -q
    expect_usage "$tool" "--help takes no value" --help=yes
done
expect_usage "$XM2WAV" "--rate needs a value" "$MODULE" out.wav --rate
expect_usage "$CAPTURE" "--fps needs a value" --png frames --fps
expect_usage "$XM2WAV" "--rate needs a whole number from 8000 to 192000, not 'fast'" "$MODULE" out.wav --rate fast
expect_usage "$CAPTURE" "--fps needs a whole number from 1 to 1000, not 'fast'" --png frames --fps fast
expect_usage "$XM2WAV" "--rows needs a file name" "$MODULE" out.wav --rows=
expect_usage "$CAPTURE" "--wav needs a file name" --png frames --wav=
expect_usage "$CAPTURE" "unexpected argument frames" --png out frames
[ -e out.wav ] || [ -e frames ] && fail "a usage error wrote something"

# Started under another name, a tool says that name.
ln -s "$XM2WAV" render-music
status=0; ./render-music missing.xm out.wav 2>err || status=$?
[ "$status" = 1 ] && grep -qx "render-music: cannot open missing.xm: No such file or directory" err ||
    fail "renamed tool: $status $(cat err)"
ln -s "$CAPTURE" capture-intro
status=0; ./capture-intro --module missing.xm --hashes - >/dev/null 2>err || status=$?
[ "$status" = 1 ] && grep -q "^capture-intro: cannot load missing.xm" err || fail "renamed capture: $(cat err)"

# A name with control characters in it is shown escaped: each message stays one line.
odd=$(printf 'two\nlines\033[31m.xm')
status=0; "$XM2WAV" "$odd" out.wav 2>err || status=$?
[ "$status" = 1 ] && [ "$(cat err)" = 'xm2wav: cannot open two\nlines\x1b[31m.xm: No such file or directory' ] ||
    fail "xm2wav, a name with a newline: $status $(cat -A err)"
status=0; "$CAPTURE" --module "$odd" --hashes /dev/null 2>err || status=$?
[ "$status" = 1 ] && [ "$(cat err)" = 'introcapture: cannot load two\nlines\x1b[31m.xm: the file is missing' ] ||
    fail "introcapture, a name with a newline: $status $(cat -A err)"
expect_usage "$CAPTURE" 'unexpected argument two\nlines\x1b[31m.xm' --hashes x "$odd"

# After "--" a name that begins with "-" is a file.
"$XM2WAV" --seconds 0.1 -- "$MODULE" -odd.wav 2>err || fail "-- then -odd.wav: $(cat err)"
[ "$(stat -c %s -- -odd.wav)" = $((44 + 4 * 4410)) ] || fail "-odd.wav is not the WAV"

# The progress line on a terminal: each redraw covers the one before; the
# last ends the line.
command -v script >/dev/null || exit 77
script -qec "'$CAPTURE' --module '$MODULE' --to 3 --hashes /dev/null" /dev/null >tty.txt ||
    fail "capture on a terminal failed"
# Each redraw (after a carriage return) is at least as long as the text of
# the one before, so nothing of it is left.
tr '\r' '\n' <tty.txt | awk 'length($0) > 0' >draws.txt
awk '{ text = prev; sub(/ +$/, "", text); if (NR > 1 && length($0) < length(text)) bad = 1; prev = $0 }
     END { exit bad || NR < 2 || prev !~ /100%  done/ }' draws.txt ||
    fail "the progress line leaves old text behind: $(cat -v tty.txt | tail -c 300)"
echo "tool shell: ok"
