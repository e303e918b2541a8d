#!/usr/bin/env bash
# Re-records the golden run (tests/golden/intro.golden) from the current code,
# for a change that is meant to move pixels or sound, and lists the entries
# that changed. Builds introcapture and the music in build/test first.
# Usage: scripts/record-golden.sh   (no arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
takes_no_arguments "$0" "$@"
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" || exit 1
[ -f build/test/build.ninja ] ||
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON >/dev/null
cmake --build build/test -j "$(nproc)" --target introcapture floop_xm
exec bash tests/golden/golden_run.sh record build/test/tools/introcapture/introcapture \
    build/test/floop.xm
