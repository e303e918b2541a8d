#!/usr/bin/env bash
# Whole-song rendering speed of xm2wav beside libopenmpt's and libxmp's
# command-line players, all three rendering one pass to a 16-bit 44100 Hz WAV
# file with linear interpolation, on the same modules in the same run: the
# 32-channel example module and the intro's floop.xm. Prints each player's
# real-time factor (seconds of music per second of wall time, best of RUNS)
# and how xm2wav compares with the faster of the other two (goal: at least 2x).
#
# usage: bench/compare_players.sh [BUILD_DIR]   (default: build/dev; RUNS=3)
# Every player's output file is deleted (and the deletion synced) before each
# timed run, so that no run pays for disposing of the file the run before wrote.
# Not part of the test script: it takes a minute and wants a quiet machine.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/dev}" && pwd)
RUNS=${RUNS:-3}
# shellcheck source=../scripts/deps.sh
source "$ROOT/scripts/deps.sh"
install_deps openmpt123 xmp sox
cmake --build "$BUILD_DIR" --target xm2wav xm_examples floop_xm >/dev/null

XM2WAV="$BUILD_DIR/tools/xm2wav/xm2wav"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/tools/xm2wav/xm_examples" many "$WORK/many32.xm"
cp "$BUILD_DIR/floop.xm" "$WORK/floop.xm"

# Best wall time in seconds of RUNS runs of a command that writes the file $1.
best_time() {
    local output=$1 best="" start end
    shift
    for _ in $(seq "$RUNS"); do
        rm -f "$output" && sync -f "$WORK"
        start=$(date +%s.%N)
        "$@" >/dev/null 2>"$WORK/err" || { echo "$1 failed: $(tail -3 "$WORK/err")" >&2; exit 1; }
        end=$(date +%s.%N)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" \
            'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.6f", b }')
    done
    echo "$best"
}

# Real-time factor: the length of the player's own WAV over its best time.
rtf() { awk -v l="$(soxi -D "$1")" -v t="$2" 'BEGIN { printf "%.3f", l / t }'; }

for module in many32 floop; do
    xm="$WORK/$module.xm"
    ours=$(best_time "$WORK/ours.wav" "$XM2WAV" "$xm" "$WORK/ours.wav")
    mpt=$(best_time "$xm.wav" openmpt123 --render --force --quiet --filter 2 --samplerate 44100 \
        --no-float --dither 0 "$xm")
    xmp=$(best_time "$WORK/xmp.wav" xmp --nocmd --quiet --interpolation linear --frequency 44100 \
        -o "$WORK/xmp.wav" "$xm")
    r_ours=$(rtf "$WORK/ours.wav" "$ours")
    r_mpt=$(rtf "$xm.wav" "$mpt")
    r_xmp=$(rtf "$WORK/xmp.wav" "$xmp")
    echo "$module.xm ($(od -An -t u2 -j 68 -N 2 --endian=little "$xm" | tr -d ' ') channels):"
    printf '  %-11s %8.1f x real time  (%.2f s of music in %.3f s)\n' \
        xm2wav "$r_ours" "$(soxi -D "$WORK/ours.wav")" "$ours" \
        openmpt123 "$r_mpt" "$(soxi -D "$xm.wav")" "$mpt" \
        xmp "$r_xmp" "$(soxi -D "$WORK/xmp.wav")" "$xmp"
    awk -v o="$r_ours" -v m="$r_mpt" -v x="$r_xmp" \
        'BEGIN { printf "  xm2wav is %.2f x the faster of the two (goal: 2)\n", o / (m > x ? m : x) }'
done
