#!/usr/bin/env bash
# The web edition: installs what is missing (Debian's emscripten), builds
# build/web/ and serves it, printing the address. The folder works on any
# static web host as it is: no special headers are needed.
# Usage: scripts/web.sh [MODE] [--host ADDRESS] [--base-url URL]
#   (no mode)        build build/web and serve it on port 8019 (PORT=... for another)
#   --build          build only
#   --test           build, then test it in headless Chromium and Firefox (tests/web)
#   --bench          build, then time a pass in Chromium (with and without SIMD)
#                    beside the native build
#   --host ADDRESS   serve on ADDRESS instead of 127.0.0.1 (HOST=... likewise),
#                    e.g. 0.0.0.0 to try the page from a phone on the same network
#   --base-url URL   the address the folder will be served from (BASE_URL=...
#                    likewise), written into the page as absolute og:url and
#                    og:image so shared links show the preview
#   --help, -h       print this
# HOST_BUILD=DIR reuses a configured native build folder for the artwork.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$0" "$@"
MODE=serve
HOST=${HOST:-127.0.0.1}
BASE_URL=${BASE_URL:-}
while [ $# -gt 0 ]; do
    case $1 in
    --build | --test | --bench) MODE=$1 ;;
    --host)
        [ $# -ge 2 ] || usage_error "$0" "--host needs an address"
        HOST=$2
        shift
        ;;
    --host=*) HOST=${1#--host=} ;;
    --base-url)
        [ $# -ge 2 ] || usage_error "$0" "--base-url needs an address"
        BASE_URL=$2
        shift
        ;;
    --base-url=*) BASE_URL=${1#--base-url=} ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
    esac
    shift
done
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" "${WEB_BUILD_PACKAGES[@]}"
if [ "$MODE" = --test ] || [ "$MODE" = --bench ]; then
    install_deps "${WEB_TEST_PACKAGES[@]}"
    install_node
fi
# A fresh clone has no build folder yet; the logs below go there.
mkdir -p build

JOBS=${JOBS:-$(nproc)}
# emscripten's JavaScript tools live in Debian's node folder, which a node
# from elsewhere does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The artwork painter and the composer run natively; the web build takes
# their outputs from a native build folder.
HOST_TARGETS=(artgen desktop_icons floop_xm)
[ "$MODE" = --test ] && HOST_TARGETS+=(introcapture)
host_build "$JOBS" "${HOST_TARGETS[@]}"

# The program a second time without WebAssembly SIMD, for the browsers that
# have none; the page script (below) counts its size too.
emcmake cmake -S . -B build/web-build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DINTRO_HOST_BUILD="$HOST_BUILD" -DINTRO_WEB_OUTPUT="$PWD/build/web" \
    -DINTRO_WEB_BASE_URL="$BASE_URL" -DINTRO_WEB_SIMD=OFF -DINTRO_WEB_PROGRAM=intro-portable \
    >build/web-build-portable.configure.log 2>&1 || { cat build/web-build-portable.configure.log; exit 1; }
cmake --build build/web-build-portable -j "$JOBS" --target intro_web

emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DINTRO_HOST_BUILD="$HOST_BUILD" -DINTRO_WEB_OUTPUT="$PWD/build/web" \
    -DINTRO_WEB_BASE_URL="$BASE_URL" \
    >build/web-build.configure.log 2>&1 || { cat build/web-build.configure.log; exit 1; }
cmake --build build/web-build -j "$JOBS" --target web_site

echo "built build/web: $(cd build/web && ls | tr '\n' ' ')"
[ "$MODE" = --build ] && exit 0

# puppeteer-core, exactly as tests/web/package-lock.json pins it; it drives
# Debian's chromium and downloads no browser of its own.
install_test_modules() {
    mkdir -p build/web-test
    if ! cmp -s tests/web/package-lock.json build/web-test/package-lock.json ||
        [ ! -d build/web-test/node_modules ]; then
        cp tests/web/package.json tests/web/package-lock.json build/web-test/
        (cd build/web-test && npm ci --ignore-scripts --no-audit --no-fund >&2)
    fi
}

if [ "$MODE" = --test ]; then
    install_test_modules
    exec node tests/web/web_test.mjs --site build/web --modules build/web-test \
        --introcapture "$HOST_BUILD/tools/introcapture/introcapture" --module "$HOST_BUILD/floop.xm" \
        --golden tests/golden/intro.golden
fi

if [ "$MODE" = --bench ]; then
    install_deps libbenchmark-dev
    install_test_modules
    cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
        >build/bench-native.configure.log 2>&1 || { cat build/bench-native.configure.log; exit 1; }
    cmake --build build/bench-native -j "$JOBS" --target bench_frame_pass floop_xm
    echo "native:"
    build/bench-native/bench/bench_frame_pass
    node tests/web/web_test.mjs --bench --site build/web --modules build/web-test
    # Start-up on the browser's slow network and processor presets.
    node tests/web/web_test.mjs --measure --site build/web --modules build/web-test
    echo "download: $(stat -c '%n %s' build/web/intro.wasm build/web/intro.js \
        build/web/index.html build/web/intro_page.js | tr '\n' ',')"
    echo "  compressed (gzip -9): wasm $(gzip -9c build/web/intro.wasm | wc -c)," \
        "js $(gzip -9c build/web/intro.js | wc -c);" \
        "without SIMD: wasm $(gzip -9c build/web/intro-portable.wasm | wc -c)"
    exit 0
fi

PORT=${PORT:-8019}
echo "serving build/web at http://$HOST:$PORT/ (Ctrl-C ends)"
[ "$HOST" = 127.0.0.1 ] || echo "  (on another address the browser may refuse the wake lock; the intro still plays)"
exec python3 -m http.server "$PORT" --bind "$HOST" --directory build/web
