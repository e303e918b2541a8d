#!/usr/bin/env bash
# Installs the Debian packages this project needs, skipping those already present.
# Sourced by the other scripts, which call install_deps PACKAGES...
# Usage: scripts/deps.sh   (run on its own: lists what is missing, installs nothing)
set -euo pipefail

BUILD_PACKAGES=(g++ make cmake ninja-build pkg-config libsdl2-dev libpng-dev libx11-dev)
# libclang-rt-14-dev holds the sanitizer runtimes the fuzz build links; it is
# only a Recommends of clang, and Recommends are not installed here.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb evilwm xdotool imagemagick x11-utils sox libxfixes-dev
  openmpt123 xmp ffmpeg
  pulseaudio pulseaudio-utils)  # the sound server the intro meets going away and freezing
# Installing and packaging: dpkg-dev and file let cpack compute the package's
# dependencies; the rest check the installed files and the package.
PACKAGE_PACKAGES=(dpkg-dev file lintian desktop-file-utils man-db appstream)
# Long fuzzing runs (scripts/fuzz.sh): clang with its sanitizer and fuzzer
# runtimes, and llvm's coverage tools for --coverage.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)
# The web edition: Debian's emscripten builds it (offline: no ports), a local
# server shows it, and the browser tests drive Debian's chromium and
# firefox-esr (through WebDriver BiDi, playing into a private PulseAudio)
# through puppeteer-core from npm (tests/web/package-lock.json).
WEB_BUILD_PACKAGES=(emscripten python3)
WEB_TEST_PACKAGES=(chromium firefox-esr pulseaudio)
# The release (scripts/release.sh): the soundtrack as FLAC, the web folder as
# a zip; its test unzips and serves the folder with python3.
RELEASE_PACKAGES=(flac zip unzip python3)
# The Windows edition: cross-built with mingw-w64 (the posix thread model, for
# std::thread) against its zlib, tested under wine in Xvfb with sound through
# a PulseAudio null sink; wine's DirectDraw needs Mesa's renderers.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  wine wine64 libgl1-mesa-dri pulseaudio pulseaudio-utils xvfb xdotool zip python3)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_deps() {
  local missing
  # One line, so the hint below can be pasted as it is.
  missing=$(missing_packages "$@" | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: missing packages: $missing" >&2
    echo "       run as root, or install them with:" >&2
    echo "sudo apt-get install --no-install-recommends $missing" >&2
    return 1
  fi
  echo "installing: $missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >&2
}

# Node and npm for the browser tests: any node 18 or later on the PATH serves
# (a node from another source than Debian may already be there, and Debian's
# npm would clash with it); otherwise Debian's.
install_node() {
    command -v node >/dev/null && command -v npm >/dev/null && return 0
    install_deps nodejs npm
}

# Run on its own rather than sourced: list what each group lacks.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    source "$(dirname "$0")/lib.sh"
    takes_no_arguments "$0" "$@"
    for group in BUILD TEST PACKAGE FUZZ WEB_BUILD WEB_TEST RELEASE WINDOWS; do
        declare -n packages=${group}_PACKAGES
        echo "$group: $(missing_packages "${packages[@]}" | tr '\n' ' ')"
    done
fi
