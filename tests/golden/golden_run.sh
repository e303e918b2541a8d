#!/usr/bin/env bash
# The golden run of the whole intro: captures one pass and the wrap with
# introcapture's hash log and compares the chosen frames with intro.golden
# (check), or writes their new values into it and lists what moved (record).
#   golden_run.sh check|record INTROCAPTURE MODULE
set -euo pipefail

mode=$1 capture=$2 module=$3
table="$(dirname "$0")/intro.golden"
log=$(mktemp)
trap 'rm -f "$log" "$log.table" "$log.diff"' EXIT

last=$(awk '!/^#/ { if ($1 > last) last = $1 } END { print last }' "$table")
"$capture" --fps 60 --to "$(awk -v f="$last" 'BEGIN { printf "%.4f", (f + 1) / 60 }')" \
    --module "$module" --hashes "$log"

# The table again, each entry's columns from this run's log.
awk 'NR == FNR { if (!/^#/) line[$1] = $0; next }
     /^#/ { print; next }
     { split($0, parts, " [|] "); split(parts[1], old, " ")
       if (!(old[1] in line)) { print "frame " old[1] " is not in the log" > "/dev/stderr"; exit 1 }
       print line[old[1]] " | " parts[2] }' "$log" "$table" >"$log.table"

if diff -U0 "$table" "$log.table" >"$log.diff"; then
    echo "golden run: $(grep -cv '^#' "$table") frames match"
    exit 0
fi
changed=$(grep -c '^+[0-9]' "$log.diff" || true)
if [ "$mode" = record ]; then
    cp "$log.table" "$table"
    echo "golden run re-recorded; $changed entries changed:"
else
    echo "golden run: $changed entries differ from intro.golden (- expected, + now):"
fi
grep '^[-+][0-9]' "$log.diff"
[ "$mode" = record ]
