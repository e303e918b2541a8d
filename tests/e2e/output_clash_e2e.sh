#!/usr/bin/env bash
# Outputs never overwrite each other or the module: every pair that names one
# file (by any name, through symbolic and hard links, each PNG frame of the
# span included) is a usage error before anything is written.
source "$(dirname "$0")/lib.sh"

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
cd "$WORK"

# One case a line: setup | command | the message's start ("" for no clash).
# The commands run in a fresh folder holding floop.xm and an old o.wav.
cases=$(cat <<'TABLE'
: | xm2wav floop.xm o.wav --rows o.wav | OUT.wav o.wav and --rows o.wav name the same file
: >out | xm2wav floop.xm - --rows - >>out | OUT.wav - and --rows - name the same file
: | xm2wav floop.xm floop.xm | will not write floop.xm: it is the module floop.xm
: | xm2wav floop.xm new.wav --rows ./sub/../new.wav | OUT.wav new.wav and --rows ./sub/../new.wav name the same file
ln -s o.wav link.csv | xm2wav floop.xm o.wav --rows link.csv | OUT.wav o.wav and --rows link.csv name the same file
ln floop.xm hard.xm | xm2wav floop.xm hard.xm | will not write hard.xm: it is the module floop.xm
ln -s missing.wav dangling | xm2wav floop.xm missing.wav --rows dangling | OUT.wav missing.wav and --rows dangling name the same file
: | introcapture --hashes x --wav x | --wav x and --hashes x name the same file
: | introcapture --y4m x --wav x | --y4m x and --wav x name the same file
: | introcapture --rgb - --hashes - | only one output can be -
: | introcapture --rgb o.wav --hashes - >>o.wav | --rgb o.wav and --hashes - name the same file
: | introcapture --png p --wav p/frame_000000.png | --wav p/frame_000000.png and --png p/frame_000000.png name the same file
mkdir p | introcapture --png p --hashes p/frame_000002.png | --hashes p/frame_000002.png and --png p/frame_000002.png name the same file
mkdir p && ln -s ../floop.xm p/frame_000000.png | introcapture --png p | will not write p/frame_000000.png: it is the module floop.xm
mkdir p && ln o.wav p/frame_000001.png | introcapture --png p --wav o.wav | --wav o.wav and --png p/frame_000001.png name the same file
mkdir p && ln -s ../floop.xm p/frame_000003.png | introcapture --png p |
: | introcapture --hashes /dev/null --wav /dev/null |
TABLE
)

trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }
while IFS='|' read -r setup command expected; do
    command=$(trim "$command")
    expected=$(trim "$expected")
    rm -rf case && mkdir case && cd case
    cp "$BUILD_DIR/floop.xm" floop.xm
    echo "old sound" >o.wav
    eval "$setup"
    : >err
    before=$(find . -printf '%p %s %T@\n' | sort)
    tool=${command%% *}
    [ "$tool" = introcapture ] && command="$command --module floop.xm --to 0.05"
    status=0
    eval "\"\$BUILD_DIR/tools/$tool/$tool\" ${command#* }" 2>err || status=$?
    if [ -z "$expected" ]; then
        [ "$status" = 0 ] || fail "$command: status $status, $(cat err)"
    else
        [ "$status" = 2 ] || fail "$command: status $status, $(cat err)"
        [ "$(wc -l <err)" = 1 ] && grep -qF -- "$tool: $expected" err || fail "$command: $(cat err)"
        after=$(find . -printf '%p %s %T@\n' | grep -v '^./err ' | sort)
        [ "$after" = "$(grep -v '^./err ' <<<"$before")" ] ||
            fail "$command wrote something: $(diff <(echo "$before") <(echo "$after"))"
        [ "$(cat o.wav)" = "old sound" ] || fail "$command changed o.wav"
        cmp -s floop.xm "$BUILD_DIR/floop.xm" || fail "$command changed the module"
    fi
    cd ..
done <<<"$cases"

# An output that cannot be resolved (a loop of symbolic links) is refused like
# any output that cannot be written, with nothing written and the links kept;
# so is a PNG folder that is a link to nowhere.
rm -rf loop && mkdir loop && cd loop
ln -s a.wav b.wav && ln -s b.wav a.wav && ln -s nowhere/deeper dangling
before=$(find . -printf '%p %l\n' | sort)
for command in "xm2wav floop.xm a.wav" "xm2wav floop.xm ok.wav --rows a.wav" \
    "introcapture --hashes a.wav" "introcapture --png a.wav" "introcapture --y4m a.wav" \
    "introcapture --y4m /dev/null --wav a.wav"; do
    tool=${command%% *}
    [ "$tool" = introcapture ] && command="$command --module ../case/floop.xm --to 0.05"
    command=${command/floop.xm a.wav/../case/floop.xm a.wav}
    command=${command/floop.xm ok.wav/../case/floop.xm ok.wav}
    status=0
    eval "\"\$BUILD_DIR/tools/$tool/$tool\" ${command#* }" 2>../err || status=$?
    [ "$status" = 1 ] && [ "$(cat ../err)" = "$tool: cannot write a.wav: Too many levels of symbolic links" ] ||
        fail "$command: status $status, $(cat ../err)"
done
status=0
"$CAPTURE" --module ../case/floop.xm --to 0.05 --png dangling 2>../err || status=$?
[ "$status" = 1 ] && grep -q '^introcapture: cannot write dangling: ' ../err || fail "--png dangling: $(cat ../err)"
[ "$(find . -printf '%p %l\n' | sort)" = "$before" ] || fail "the links changed: $(ls -la)"
echo "output clashes: ok"
