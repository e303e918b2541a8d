#!/usr/bin/env bash
# The whole intro, frame by frame and sample by sample, against intro.golden.
set -euo pipefail
: "${BUILD_DIR:?set by CTest}" "${SOURCE_DIR:?set by CTest}"
exec bash "$SOURCE_DIR/tests/golden/golden_run.sh" check \
    "$BUILD_DIR/tools/introcapture/introcapture" "$BUILD_DIR/floop.xm"
