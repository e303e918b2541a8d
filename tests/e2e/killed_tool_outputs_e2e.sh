#!/usr/bin/env bash
# A tool killed outright (SIGKILL, no chance to clean up) in the middle of
# writing leaves nothing that a later run keeps: an output written through a
# file without a name leaves nothing at all; a live WAV (written under its own
# name for a reader that follows it) leaves its old file moved aside, which
# the next run of either tool writing into that folder puts back; files named
# after a run that is gone are removed by the next run, those of a run still
# going and the user's own are not.
source "$(dirname "$0")/lib.sh"

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
CAPTURE="$BUILD_DIR/tools/introcapture/introcapture"
MODULE="$BUILD_DIR/floop.xm"
cd "$WORK"
head -c 100000 /dev/urandom >old.bin

# kill_when_writing FOLDER COMMAND...: runs it, kills it once it writes in
# FOLDER; KILLED is its process id.
kill_when_writing() {
    local folder=$1
    shift
    "$@" 2>err &
    KILLED=$!
    wait_writing "$KILLED" "$folder"
    kill -KILL "$KILLED"
    wait "$KILLED" 2>/dev/null || true
}
holds() {  # holds DIR NAME...: exactly these names in DIR, hidden ones too
    [ "$(ls -A "$1" | sort | paste -sd ' ')" = "$(printf '%s\n' "${@:2}" | sort | paste -sd ' ')" ] ||
        fail "$1 holds $(ls -A "$1" | paste -sd ' '), expected ${*:2}"
}
is_old() { cmp -s "$1" old.bin || fail "$1 was changed"; }

mkdir out
cp old.bin out/o.wav
cp old.bin out/o.csv
# xm2wav (the case of a 245 MB leftover): nothing beside the old files but,
# where the file system cannot make files without a name, the killed run's
# own temporaries, which the next run removes.
kill_when_writing out "$XM2WAV" "$MODULE" out/o.wav --rows out/o.csv --seconds 20000
ls -A out | grep -v "^o\.wav$\|^o\.csv$\|^\.o\.\(wav\|csv\)\.new-$KILLED-[A-Za-z0-9]*$" &&
    fail "the killed xm2wav left more: $(ls -A out)"
is_old out/o.wav
is_old out/o.csv

# introcapture's live WAV over an old one: the old file waits beside it ...
kill_when_writing out "$CAPTURE" --module "$MODULE" --y4m /dev/null --wav out/o.wav
ls -A out | grep -q '^\.o\.wav\.old-[0-9]*-[0-9]*$' || fail "no old file moved aside: $(ls -A out)"
# ... and a live WAV that is new, with its record.
kill_when_writing out "$CAPTURE" --module "$MODULE" --y4m /dev/null --wav out/fresh.wav
[ -e out/fresh.wav ] || fail "the live WAV was not written under its name"
# The next run (of the other tool) puts the old file back and removes the new one.
"$XM2WAV" "$MODULE" out/next.wav --seconds 0.1 2>err || fail "the next run: $(cat err)"
holds out o.wav o.csv next.wav
is_old out/o.wav

# introcapture's frames: each old or complete, nothing else in the folder
# once a run has written there again.
mkdir frames
for i in 0 1 2 3 4 5 6 7 8 9; do cp old.bin "frames/frame_00000$i.png"; done
kill_when_writing frames "$CAPTURE" --module "$MODULE" --from 60 --to 70 --png frames
"$XM2WAV" "$MODULE" frames/next.wav --seconds 0.1 2>err || fail "the next run: $(cat err)"
ls -A frames | grep -v '^frame_[0-9]*\.png$\|^next\.wav$' && fail "frames holds more than frames"
# introcapture's hashes and WAV: nothing left beside them after the next run.
kill_when_writing out "$CAPTURE" --module "$MODULE" --hashes out/h.txt --wav out/h.wav
"$XM2WAV" "$MODULE" out/next.wav --seconds 0.1 2>err || fail "the next run: $(cat err)"
holds out o.wav o.csv next.wav

# Files named after a run: removed once that process is gone, kept while it
# runs (this shell); the user's own, named alike, are never touched.
sh -c 'exit 0' &
gone=$!
wait "$gone"
kill -0 "$gone" 2>/dev/null && exit 77  # the number is in use again already
for name in ".o.wav.new-$gone-Ab3xYz" ".o.csv.new-$gone-l7" ".o.wav.new-$$-Ab3xYz" \
    ".o.wav.new-backup" ".o.wav.old-$gone-x" ".notes.made-1"; do
    cp old.bin "out/$name"
done
"$CAPTURE" --module "$MODULE" --to 0.1 --hashes out/next.txt 2>err || fail "the next run: $(cat err)"
holds out o.wav o.csv next.wav next.txt ".o.wav.new-$$-Ab3xYz" ".o.wav.new-backup" \
    ".o.wav.old-$gone-x" ".notes.made-1"
is_old out/o.wav
echo "killed tool outputs: ok"
