#!/usr/bin/env bash
# Every script in scripts/ answers --help and -h with its usage on standard
# output and status 0, and a wrong argument with one line on standard error
# and status 2, in both cases before it installs, builds or writes anything:
# the commands that would do so are stand-ins here that record being called,
# and the golden file (which record-golden.sh rewrites) keeps its bytes.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/bin"
for command in apt-get cmake ninja cpack emcmake make g++ lintian ffmpeg; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$command" "$WORK" >"$WORK/bin/$command"
    chmod +x "$WORK/bin/$command"
done
golden=$(sha256sum <"$SOURCE_DIR/tests/golden/intro.golden")

checked=0
for script in "$SOURCE_DIR"/scripts/*.sh; do
    name=$(basename "$script")
    for ask in --help -h; do
        status=0
        (cd "$WORK" && PATH="$WORK/bin:$PATH" bash "$script" "$ask") >"$WORK/out" 2>"$WORK/err" || status=$?
        [ "$status" -eq 0 ] || fail "$name $ask exited $status: $(cat "$WORK/err")"
        grep -q '^Usage: ' "$WORK/out" || fail "$name $ask printed no usage: $(cat "$WORK/out")"
        [ ! -s "$WORK/err" ] || fail "$name $ask wrote to standard error: $(cat "$WORK/err")"
    done
    # One wrong argument, and a wrong one before a request for help.
    for wrong in "--no-such-option" "--no-such-option --help"; do
        status=0
        # shellcheck disable=SC2086  # two words in the second case
        (cd "$WORK" && PATH="$WORK/bin:$PATH" bash "$script" $wrong) >"$WORK/out" 2>"$WORK/err" || status=$?
        if [ "$wrong" = "--no-such-option" ]; then
            [ "$status" -eq 2 ] || fail "$name $wrong exited $status: $(cat "$WORK/err")"
            [ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "$name $wrong said more than one line: $(cat "$WORK/err")"
            grep -q "^$name: " "$WORK/err" || fail "$name $wrong does not name itself: $(cat "$WORK/err")"
            [ ! -s "$WORK/out" ] || fail "$name $wrong wrote to standard output: $(cat "$WORK/out")"
        else
            [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "$name $wrong exited $status"
        fi
    done
    checked=$((checked + 1))
    echo "ok   $name"
done
[ ! -e "$WORK/called" ] || fail "a script went on to install or build: $(cat "$WORK/called")"
[ "$(sha256sum <"$SOURCE_DIR/tests/golden/intro.golden")" = "$golden" ] ||
    fail "the golden file changed"
[ "$checked" -ge 10 ] || fail "only $checked scripts found"
echo "scripts: $checked answer --help, -h and a wrong argument without building"
