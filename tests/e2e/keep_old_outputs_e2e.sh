#!/usr/bin/env bash
# A run that fails (a full disk) or is stopped (SIGINT, SIGTERM, SIGHUP) keeps
# what was there: old files untouched, PNG frames either old or complete and
# new, no temporary file left behind.
source "$(dirname "$0")/lib.sh"

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"
cd "$WORK"
head -c 100000 /dev/urandom >old.bin

# Only the named files are in the folder (no temporary one left), each as old.bin.
expect_old() {  # expect_old DIR FILE...
    local dir=$1
    shift
    [ "$(ls -A "$dir" | sort | paste -sd ' ')" = "$(printf '%s\n' "$@" | sort | paste -sd ' ')" ] ||
        fail "$dir holds $(ls -A "$dir" | paste -sd ' '), expected $*"
    for file in "$@"; do cmp -s "$dir/$file" old.bin || fail "$dir/$file was changed"; done
}

# Frames in DIR are each either old.bin or the frame of the reference run.
expect_frames_old_or_new() {  # expect_frames_old_or_new DIR REFERENCE
    local frame
    for frame in "$1"/*; do
        case $(basename "$frame") in frame_*.png) ;; *) fail "$frame is left in the folder" ;; esac
        cmp -s "$frame" old.bin || cmp -s "$frame" "$2/$(basename "$frame")" ||
            fail "$frame is neither the old frame nor a complete new one"
    done
}

# A full disk: a tmpfs of 1 MB (needs root; skipped where it cannot be mounted).
mkdir disk
if mount -t tmpfs -o size=1m tmpfs disk 2>/dev/null; then
    trap 'umount "$WORK/disk" 2>/dev/null || true; cleanup' EXIT
    cp old.bin disk/old.wav
    cp old.bin disk/old.csv
    status=0; "$XM2WAV" "$MODULE" disk/old.wav --rows disk/old.csv 2>err || status=$?
    [ "$status" = 1 ] && grep -q "^xm2wav: cannot write disk/old.wav: No space left on device$" err ||
        fail "xm2wav on a full disk: $status $(cat err)"
    expect_old disk old.wav old.csv
    status=0; "$CAPTURE" --module "$MODULE" --to 30 --hashes disk/old.csv --wav disk/old.wav 2>err ||
        status=$?
    [ "$status" = 1 ] && grep -q "No space left on device" err || fail "introcapture on a full disk: $(cat err)"
    expect_old disk old.wav old.csv
    rm disk/old.wav disk/old.csv
    mkdir disk/frames
    for i in 0 1 2 3 4 5 6 7 8 9; do cp old.bin "disk/frames/frame_00000$i.png"; done
    "$CAPTURE" --module "$MODULE" --from 60 --to 61 --png reference 2>err || fail "reference: $(cat err)"
    status=0; "$CAPTURE" --module "$MODULE" --from 60 --to 60.5 --png disk/frames 2>err || status=$?
    [ "$status" = 1 ] && grep -q "No space left on device" err || fail "frames on a full disk: $(cat err)"
    expect_frames_old_or_new disk/frames reference
    cmp -s disk/frames/frame_000009.png old.bin || fail "the disk was not full by frame 9"
    umount disk
    trap cleanup EXIT
else
    echo "no tmpfs could be mounted: the full-disk cases are skipped" >&2
fi

# Stopped by a signal once the run writes: the old files as they were.
# stop_when_writing SIGNAL FOLDER COMMAND...: runs it, sends SIGNAL once it
# writes a file in FOLDER, expects the signal's end.
stop_when_writing() {
    local signal=$1 folder=$2 pid status=0
    shift 2
    "$@" 2>err &
    pid=$!
    wait_writing "$pid" "$folder"
    kill -s "$signal" "$pid"
    wait "$pid" || status=$?
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "$*: status $status after SIG$signal, $(cat err)"
    grep -qx ".*: stopped by SIG$signal" err || fail "$* after SIG$signal: $(cat err)"
}
mkdir out
cp old.bin out/old.wav
cp old.bin out/old.csv
stop_when_writing INT out "$XM2WAV" "$MODULE" out/old.wav --rows out/old.csv --seconds 20000
expect_old out old.wav old.csv
stop_when_writing TERM out "$CAPTURE" --module "$MODULE" --hashes out/old.csv --wav out/old.wav
expect_old out old.wav old.csv
# The WAV beside a streamed picture is written under its own name (a reader
# follows it): the old one is moved aside and put back.
stop_when_writing HUP out "$CAPTURE" --module "$MODULE" --y4m /dev/null --wav out/old.wav
expect_old out old.wav old.csv
mkdir frames
for i in 0 1 2 3 4 5 6 7 8 9; do cp old.bin "frames/frame_00000$i.png"; done
[ -d reference ] || "$CAPTURE" --module "$MODULE" --from 60 --to 61 --png reference 2>err
stop_when_writing INT frames "$CAPTURE" --module "$MODULE" --from 60 --to 70 --png frames
expect_frames_old_or_new frames reference

# A run that completes replaces the files and leaves nothing else behind.
"$XM2WAV" "$MODULE" out/old.wav --rows out/old.csv --seconds 1 2>err || fail "$(cat err)"
[ "$(ls -A out | paste -sd ' ')" = "old.csv old.wav" ] || fail "left behind: $(ls -A out)"
cmp -s out/old.wav old.bin && fail "the completed run did not replace old.wav"
echo "keep old outputs: ok"
