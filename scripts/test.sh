#!/usr/bin/env bash
# The one test command: installs what is missing, builds with warnings as
# errors, runs the unit tests, the end-to-end tests, the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, each benchmark briefly and the fuzz targets for a bounded
# time. Ends with one line "N passed, N failed"; exits non-zero on any failure.
# Usage: scripts/test.sh   (no arguments; FUZZ_SECONDS=N sets the fuzzing time)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
takes_no_arguments "$0" "$@"
source scripts/deps.sh
set +e  # deps.sh stops at the first error; here every stage runs and is counted
install_deps "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" \
    "${RELEASE_PACKAGES[@]}" || exit 1

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_MAX_LEN=${FUZZ_MAX_LEN:-1048576}  # room for real modules, samples and all
passed=0
failed=0

stage() { printf '\n=== %s\n' "$*"; }

record() {  # record PASSED FAILED
    passed=$((passed + $1))
    failed=$((failed + $2))
}

# A stage that ends with its own closing line counts its passes and failures;
# one that ends without it (it did not build or did not run) counts as one failure.
record_closing_line() {  # record_closing_line LOG WHAT
    local counts
    counts=$(closing_counts "$1")
    if [ -n "$counts" ]; then
        # shellcheck disable=SC2086  # two numbers
        record $counts
    else
        echo "FAIL: $2"
        record 0 1
    fi
}

configure_and_build() {  # configure_and_build DIR [cmake options...] -- [targets...]
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S . -B "$dir" -G Ninja -DINTRO_WERROR=ON "${options[@]}" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log"; return 1; }
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$JOBS"
    fi
}

run_ctest() {  # run_ctest DIR LABEL [ctest options...]
    local dir=$1 label=$2
    shift 2
    local log="$dir/ctest-$label.log"
    (cd "$dir" && ctest -L "^$label\$" --output-on-failure "$@") 2>&1 | tee "$log"
    local summary total failures
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
    if [ -z "$summary" ]; then
        grep -q 'No tests were found' "$log" && return 0
        record 0 1
        return
    fi
    failures=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    record $((total - failures)) "$failures"
}

mkdir -p build

stage "build (warnings as errors)"
if configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=ON \
    -DINTRO_BENCH=ON; then
    stage "unit tests"
    run_ctest build/test unit -j "$JOBS"
    stage "end-to-end tests"
    run_ctest build/test e2e
    stage "benchmarks (brief runs)"
    for bench in build/test/bench/bench_*; do
        [ -x "$bench" ] || continue
        if "$bench" --benchmark_min_time=0.01 >"$bench.log" 2>&1; then
            echo "ok   $(basename "$bench")"
            record 1 0
        else
            cat "$bench.log"
            echo "FAIL $(basename "$bench")"
            record 0 1
        fi
    done
else
    echo "FAIL: build"
    record 0 1
fi

# A Debug build (it compiles in 60 % of the time an -O1 build takes, and the
# unit tests run in seconds either way), of only what the unit tests run.
stage "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
if configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DINTRO_SANITIZE=address,undefined \
    -DINTRO_TESTS=ON -DINTRO_BENCH=OFF -- unit_tests; then
    run_ctest build/asan unit -j "$JOBS"
else
    echo "FAIL: sanitizer build"
    record 0 1
fi

if ls tests/*/*_thread_test.cpp >/dev/null 2>&1; then
    # The threaded unit tests, and a few seconds of the real intro with its
    # playback thread and SDL's audio thread (tests/e2e/*_tsan_e2e.sh).
    stage "threaded tests under ThreadSanitizer"
    if configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE=thread \
        -DINTRO_TESTS=ON -DINTRO_BENCH=OFF -- test_threads intro floop_xm x11probe; then
        run_ctest build/tsan threads
    else
        echo "FAIL: thread sanitizer build"
        record 0 1
    fi
fi

if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null; then
    stage "fuzz targets (${FUZZ_SECONDS} s each)"
    if CC=clang CXX=clang++ configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DINTRO_FUZZ=ON -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF -- fuzzing; then
        for target in build/fuzz/fuzz/fuzz_*; do
            [ -x "$target" ] || continue
            name=$(basename "$target")
            corpus="build/fuzz/corpus-$name"
            mkdir -p "$corpus"
            seeds=("build/fuzz/fuzz/seeds-$name")
            [ -d "${seeds[0]}" ] || seeds=()
            # -max_len: libFuzzer would otherwise cap inputs at the largest seed's size.
            if "$target" -max_total_time="$FUZZ_SECONDS" -max_len="$FUZZ_MAX_LEN" \
                -print_final_stats=1 "$corpus" "${seeds[@]}" >"$target.log" 2>&1; then
                echo "ok   $name: $(grep -E 'stat::number_of_executed_units' "$target.log")"
                record 1 0
            else
                tail -n 40 "$target.log"
                echo "FAIL $name"
                record 0 1
            fi
        done
    else
        echo "FAIL: fuzz build"
        record 0 1
    fi
fi

# --- web edition: built with emscripten, tested in headless Chromium and ------
# Firefox (scripts/web.sh --test: capture parity with introcapture, a short
# live run, the page's messages). Without emscripten or a browser this stage
# fails.
stage "web edition in headless Chromium and Firefox"
web_log=build/web-test.log
if ! (install_deps "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" && install_node) >&2; then
    echo "FAIL: the web stage needs emscripten, chromium, firefox-esr, pulseaudio and node, which could not be installed"
    record 0 1
# The native build above paints the artwork, composes the music and captures
# the frames the browser must match; the web build reuses it.
else
    JOBS=$JOBS HOST_BUILD=build/test scripts/web.sh --test 2>&1 | tee "$web_log"
    record_closing_line "$web_log" "web build or browser run"
fi
# --- end of the web edition stage ---------------------------------------------

# --- Windows edition: cross-built with mingw-w64, tested under wine -----------
# (scripts/windows.sh --test: determinism against this build's tools, the unit
# tests under wine, the picture, the sound, the ends, activation, the GDI
# fallback and the start-up failures).
stage "Windows edition under wine"
windows_log=build/windows-test.log
if ! install_deps "${WINDOWS_PACKAGES[@]}" >&2; then
    echo "FAIL: the Windows stage needs mingw-w64 and wine, which could not be installed"
    record 0 1
else
    JOBS=$JOBS HOST_BUILD=build/test scripts/windows.sh --test 2>&1 | tee "$windows_log"
    record_closing_line "$windows_log" "Windows build or wine run"
fi
# --- end of the Windows edition stage -----------------------------------------

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
