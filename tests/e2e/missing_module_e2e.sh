#!/usr/bin/env bash
# Without floop.xm in its folder (and no installed copy beside its own
# folder) intro shows its loading frame, then exits 1 with one line naming the
# file, the cause and both places it looked. A floop.xm that is a FIFO with
# no writer is refused in one line rather than waited on. Messages begin with
# the name the program was started as.
source "$(dirname "$0")/lib.sh"

start_x 1024x768
mkdir -p "$WORK/empty"
start_intro "$WORK/empty"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "exit status $INTRO_STATUS, expected 1"
installed="$(dirname "$(realpath "$BUILD_DIR")")/share/tarvex2001/floop.xm"
[ -e "$installed" ] && fail "test needs no $installed"
expected="intro: cannot load floop.xm: the file is missing (looked in the working folder and at $installed)"
[ "$(cat "$WORK/stderr")" = "$expected" ] || fail "stderr: $(cat "$WORK/stderr")"
# A FIFO, and the program started under its installed name.
mkdir -p "$WORK/fifo"
mkfifo "$WORK/fifo/floop.xm"
ln -s "$BUILD_DIR/intro" "$WORK/tarvex2001"
start_intro "$WORK/fifo" "$WORK/tarvex2001"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "FIFO: exit status $INTRO_STATUS, expected 1"
expected="tarvex2001: cannot load floop.xm: it is not a regular file"
[ "$(cat "$WORK/stderr")" = "$expected" ] || fail "FIFO: stderr: $(cat "$WORK/stderr")"
echo "missing module: ok"
