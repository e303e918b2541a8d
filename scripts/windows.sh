#!/usr/bin/env bash
# The Windows edition: installs what is missing (mingw-w64, wine), cross-builds
# a static 64-bit tarvex2001.exe, xm2wav.exe and introcapture.exe in
# build/windows-build and writes build/windows/tarvex2001-VERSION-windows.zip.
#   scripts/windows.sh           build and zip
#   scripts/windows.sh --test    build, zip, then test it under wine (tests/windows)
# The artwork and the music come from a native build folder: HOST_BUILD when it
# names one already configured (the test command passes its own), else build/host.
# Usage: scripts/windows.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$0" "$@"
MODE=${1:-build}
case $MODE in build | --test) ;; *) usage_error "$0" "unknown argument '$1'" ;; esac
[ $# -le 1 ] || usage_error "$0" "one mode at most, not '$*'"
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
JOBS=${JOBS:-$(nproc)}

HOST_TARGETS=(embedded_assets desktop_icons floop_xm)
[ "$MODE" = --test ] && HOST_TARGETS+=(introcapture xm2wav)
host_build "$JOBS" "${HOST_TARGETS[@]}"

BUILD=build/windows-build
TESTS=OFF
[ "$MODE" = --test ] && TESTS=ON
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DINTRO_HOST_BUILD="$HOST_BUILD" -DINTRO_TESTS=$TESTS \
    -DINTRO_BENCH=OFF >"$BUILD.configure.log" 2>&1 || { cat "$BUILD.configure.log"; exit 1; }
TARGETS=(tarvex2001 xm2wav introcapture floop_xm)
[ "$MODE" = --test ] && TARGETS+=(unit_tests)
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

# The zip: the three programs, the music, README (as README.txt with CR LF
# line ends, for Notepad) and LICENSE, in a folder of the release's name
# (scripts/release.sh zips it again with the party's texts, the nfo and
# file_id.diz).
VERSION=$(project_version)
NAME=tarvex2001-$VERSION-windows
STAGE=build/windows/$NAME
rm -rf "$STAGE" "build/windows/$NAME.zip"
mkdir -p "$STAGE"
cp "$BUILD"/tarvex2001.exe "$BUILD"/tools/xm2wav/xm2wav.exe \
    "$BUILD"/tools/introcapture/introcapture.exe "$BUILD"/floop.xm LICENSE "$STAGE"/
sed 's/$/\r/' README.md >"$STAGE/README.txt"
# The symbols stay in the build folder's copies; the zip's are stripped (a
# third of their size).
x86_64-w64-mingw32-strip "$STAGE"/*.exe
export_source_date_epoch
zip_folder build/windows "$NAME" "build/windows/$NAME.zip" "$SOURCE_DATE_EPOCH"
echo "built build/windows/$NAME.zip ($(stat -c %s "build/windows/$NAME.zip") bytes)"
[ "$MODE" = --test ] || exit 0

exec bash tests/windows/windows_test.sh "$BUILD" "$STAGE" "$HOST_BUILD"
