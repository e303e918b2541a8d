#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the release with
# Debian's hardening flags in build/package, runs cpack and checks the result
# with lintian. Leaves build/package/tarvex2001_VERSION_amd64.deb.
# Usage: scripts/package.sh   (no arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
takes_no_arguments "$0" "$@"
source scripts/deps.sh
install_deps "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
export_source_date_epoch  # cpack gives the package's members this time

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF \
    -DINTRO_BENCH=OFF -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/package -j "$(nproc)"
(cd build/package && cpack -G DEB)
deb=$(ls build/package/tarvex2001_*_amd64.deb)
lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true
echo "package: $deb"
