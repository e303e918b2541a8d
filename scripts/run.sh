#!/usr/bin/env bash
# The one run command: installs what is missing, builds the release
# configuration and starts intro in the folder that holds floop.xm.
# Usage: scripts/run.sh   (no arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
takes_no_arguments "$0" "$@"
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
    -DINTRO_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
cd build/release
exec ./intro
