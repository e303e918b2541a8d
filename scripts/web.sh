#!/usr/bin/env bash
# The web edition: installs what is missing (Debian's emscripten), builds
# build/web/ (index.html, intro.js, intro.wasm, floop.xm) and serves it on a
# local port, printing the address. The folder works on any static web host
# as it is: no special headers are needed.
#   scripts/web.sh            build and serve on port 8019 (PORT=... for another)
#   scripts/web.sh --build    build only
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" "${WEB_BUILD_PACKAGES[@]}"

JOBS=${JOBS:-$(nproc)}
# emscripten's JavaScript tools live in Debian's node folder, which a node
# from elsewhere does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The artwork painter and the composer run natively; the web build takes
# their outputs from this folder.
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
    -DINTRO_BENCH=OFF >build/host.configure.log 2>&1 || { cat build/host.configure.log; exit 1; }
cmake --build build/host -j "$JOBS" --target embedded_assets floop_xm

emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DINTRO_HOST_BUILD="$PWD/build/host" -DINTRO_WEB_OUTPUT="$PWD/build/web" \
    >build/web-build.configure.log 2>&1 || { cat build/web-build.configure.log; exit 1; }
cmake --build build/web-build -j "$JOBS" --target intro_web

echo "built build/web: $(cd build/web && ls | tr '\n' ' ')"
[ "${1:-}" = "--build" ] && exit 0

PORT=${PORT:-8019}
echo "serving build/web at http://127.0.0.1:$PORT/ (Ctrl-C ends)"
exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory build/web
