#!/usr/bin/env bash
# What the scripts share, sourced by each of them: the usage taken from the
# script's own header (so --help and the header never disagree), the refusal of
# arguments a script does not take, the project's version, the native build
# that the web and Windows builds take their artwork and music from, and the
# closing "N passed, N failed" line of a test run.
# Usage: source scripts/lib.sh   (from another script, not run)

# The header comment of script $1 (from its second line to the first line
# that is not a comment), without the comment marks.
script_usage() {
    awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

# answer_help SCRIPT ARGS...: prints the usage and exits 0 when an argument
# before "--" asks for it. Called before anything is installed or built.
answer_help() {
    local script=$1 arg
    shift
    for arg in "$@"; do
        [ "$arg" = -- ] && return 0
        if [ "$arg" = --help ] || [ "$arg" = -h ]; then
            script_usage "$script"
            exit 0
        fi
    done
}

# usage_error SCRIPT MESSAGE: one line naming the mistake, status 2.
usage_error() {
    echo "$(basename "$1"): $2 ($(basename "$1") --help shows the usage)" >&2
    exit 2
}

# takes_no_arguments SCRIPT ARGS...: answers --help, refuses anything else.
takes_no_arguments() {
    local script=$1
    shift
    answer_help "$script" "$@"
    [ $# -eq 0 ] || usage_error "$script" "takes no arguments, not '$*'"
}

# The version CMake gives the project, which every file name of a release carries.
project_version() {
    sed -n 's/^project(intro VERSION \([0-9.]*\).*/\1/p' "${1:-.}/CMakeLists.txt"
}

# Times written into archives and packages: the last commit's, so the same
# commit packs the same bytes (tar, zip and cpack read SOURCE_DATE_EPOCH).
# A tree without its history (a commit unpacked from an archive) gives its
# files the commit's time, so the top CMakeLists.txt's time stands in for it.
export_source_date_epoch() {
    [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || true
    [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
    export SOURCE_DATE_EPOCH
}

# host_build JOBS TARGETS...: builds TARGETS in the native build folder the
# cross builds take their generated files from: HOST_BUILD when it names one
# already configured (the test command passes its own), else build/host.
# Leaves HOST_BUILD as an absolute path.
host_build() {
    local jobs=$1
    shift
    HOST_BUILD=${HOST_BUILD:-}
    if [ -z "$HOST_BUILD" ] || [ ! -f "$HOST_BUILD/build.ninja" ]; then
        HOST_BUILD=build/host
        mkdir -p build
        cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
            -DINTRO_BENCH=OFF >build/host.configure.log 2>&1 ||
            { cat build/host.configure.log >&2; return 1; }
    fi
    HOST_BUILD=$(cd "$HOST_BUILD" && pwd)
    cmake --build "$HOST_BUILD" -j "$jobs" --target "$@"
}

# closing_counts LOG: "PASSED FAILED" from the last "N passed, N failed" line
# of LOG; nothing when it has none.
closing_counts() {
    grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n1 | cut -d' ' -f1,3
}

# zip_folder PARENT FOLDER ZIP EPOCH: FOLDER (under PARENT) as ZIP, the same
# bytes for the same files: every entry at time EPOCH, in byte order, without
# the extra fields that carry owners and further times.
zip_folder() {
    local zip
    zip=$(realpath -m -- "$3")
    rm -f "$zip"
    find "$1/$2" -exec touch -h -d "@$4" {} +
    (cd "$1" && find "$2" | LC_ALL=C sort | TZ=UTC zip -qX9 "$zip" -@)
}

# Run on its own rather than sourced: say what it is.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    answer_help "$0" "$@"
    usage_error "$0" "is sourced by the other scripts, not run"
fi
