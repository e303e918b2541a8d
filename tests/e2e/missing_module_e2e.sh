#!/usr/bin/env bash
# Without floop.xm in its folder intro shows its loading frame, then exits 1
# with one line naming the file and the cause.
source "$(dirname "$0")/lib.sh"

start_x 1024x768
mkdir -p "$WORK/empty"
start_intro "$WORK/empty"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "exit status $INTRO_STATUS, expected 1"
grep -qx 'intro: cannot load floop.xm: the file is missing' "$WORK/stderr" ||
    fail "stderr: $(cat "$WORK/stderr")"
echo "missing module: ok"
