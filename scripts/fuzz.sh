#!/usr/bin/env bash
# Long fuzzing runs. Builds the fuzz targets with clang in build/fuzz, as the
# test command does, and runs them for HOURS in all, the time shared between
# the targets, each with WORKERS processes in libFuzzer's fork mode. Each
# target's corpus grows in build/fuzz/corpus-NAME from run to run (seeded from
# its seed corpus); inputs that crash, leak or hang are kept in
# build/fuzz/findings-NAME and make the script fail.
#
# With --coverage it instead builds the targets with source coverage in
# build/fuzz-coverage, replays each corpus once and prints the line coverage
# of the code it reaches, the music by file and then the lines of any FILTER
# (a regular expression on function names) given after it.
#
# Usage: scripts/fuzz.sh HOURS [WORKERS]        (WORKERS: 4 unless given)
#        scripts/fuzz.sh --coverage [FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$0" "$@"
source scripts/deps.sh

usage() {
    usage_error "$0" "expects HOURS [WORKERS] or --coverage [FILTER]"
}
[ $# -ge 1 ] || usage
JOBS=${JOBS:-6}
MAX_LEN=${FUZZ_MAX_LEN:-1048576}  # room for real modules, samples and all

build() {  # build DIR [cmake options...]
    local dir=$1
    shift
    mkdir -p "$dir"
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DINTRO_FUZZ=ON -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; exit 1; }
    cmake --build "$dir" -j "$JOBS" --target fuzzing
}

targets() {  # targets DIR: the fuzz executables built in DIR
    local target
    for target in "$1"/fuzz/fuzz_*; do
        [ -x "$target" ] && echo "$target"
    done
}

coverage() {
    local filter=${1:-}
    local dir=build/fuzz-coverage flags="-fprofile-instr-generate -fcoverage-mapping"
    build "$dir" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
    local target name corpus
    for target in $(targets "$dir"); do
        name=$(basename "$target")
        corpus=build/fuzz/corpus-$name
        [ -d "$corpus" ] || corpus=$dir/fuzz/seeds-$name
        rm -f "$dir/$name".profraw
        LLVM_PROFILE_FILE="$dir/$name.profraw" "$target" -runs=0 -max_len="$MAX_LEN" \
            "$corpus" >"$dir/$name.replay.log" 2>&1
        llvm-profdata merge -sparse "$dir/$name.profraw" -o "$dir/$name.profdata"
        echo "=== $name over $corpus ($(find "$corpus" -type f | wc -l) inputs)"
        llvm-cov report "$target" -instr-profile="$dir/$name.profdata" src/music fuzz
        if [ -n "$filter" ]; then
            llvm-cov show "$target" -instr-profile="$dir/$name.profdata" -name-regex="$filter" \
                -show-line-counts-or-regions
        fi
    done
}

fuzz() {
    local hours=$1 workers=$2
    build build/fuzz
    local all
    mapfile -t all < <(targets build/fuzz)
    [ ${#all[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets were built" >&2; exit 1; }
    local seconds
    seconds=$(awk -v h="$hours" -v n=${#all[@]} 'BEGIN { s = int(h * 3600 / n); print s < 1 ? 1 : s }')
    local target name corpus findings seeds status=0 found
    for target in "${all[@]}"; do
        name=$(basename "$target")
        corpus=build/fuzz/corpus-$name
        findings=build/fuzz/findings-$name
        mkdir -p "$corpus" "$findings"
        seeds=(build/fuzz/fuzz/seeds-"$name")
        [ -d "${seeds[0]}" ] || seeds=()
        echo "=== $name: $seconds s with $workers workers, log in build/fuzz/$name.fuzz.log"
        # -max_len: libFuzzer would otherwise cap inputs at the largest seed's size.
        "$target" -fork="$workers" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
            -max_total_time="$seconds" -max_len="$MAX_LEN" -timeout=60 \
            -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
            >"build/fuzz/$name.fuzz.log" 2>&1 || true
        grep -E '^#[0-9]+: cov: ' "build/fuzz/$name.fuzz.log" | tail -n 1 || true
        found=$(find "$findings" -type f | wc -l)
        if [ "$found" -gt 0 ]; then
            echo "FAIL: $name: $found findings in $findings"
            status=1
        else
            echo "ok   $name: no findings, $(find "$corpus" -type f | wc -l) inputs in $corpus"
        fi
    done
    return $status
}

[ $# -le 2 ] || usage
if [ "$1" != --coverage ]; then
    [[ $1 =~ ^[0-9]*\.?[0-9]+$ ]] || usage
    [[ ${2:-4} =~ ^[1-9][0-9]*$ ]] || usage
fi
install_deps "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
if [ "$1" = --coverage ]; then
    coverage "${2:-}"
else
    fuzz "$1" "${2:-4}"
fi
