#!/usr/bin/env bash
# The release: what a party's audience downloads, written to build/dist/.
#   tarvex2001-VERSION-linux-x86_64.tar.gz   the intro, the tools, the music, README,
#                                            LICENSE, the nfo; runs wherever it is unpacked
#   tarvex2001_VERSION_amd64.deb             the Debian package (scripts/package.sh)
#   tarvex2001-VERSION-web.zip               the web edition's folder, served as it is
#   tarvex2001-VERSION-windows.zip           the Windows edition (scripts/windows.sh)
#   tarvex2001.nfo, file_id.diz              the release's texts (packaging/*.in)
#   tarvex2001-VERSION-title.png, -invitation.png   screenshots, rendered by introcapture
#   tarvex2001-VERSION-soundtrack.flac       one pass of the music, rendered by xm2wav
#   SHA256SUMS
# Usage: scripts/release.sh [--build DIR] [--web DIR] [--out DIR]
#   --build DIR  take the Linux build and the package from this configured build
#                folder instead of building both with scripts/package.sh
#   --web DIR    zip this built web folder instead of building one (scripts/web.sh --build)
#   --out DIR    write the release there instead of build/dist
set -euo pipefail

usage() {
    echo "usage: scripts/release.sh [--build DIR] [--web DIR] [--out DIR]" >&2
    exit 2
}

BUILD="" WEB="" OUT=""
while [ $# -gt 0 ]; do
    case $1 in
        --build | --web | --out) [ $# -ge 2 ] || usage ;;&
        --build) BUILD=$2; shift 2 ;;
        --web) WEB=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        *) usage ;;
    esac
done
# Folders given are taken from where the script was started.
absolute() {
    if ! cd "$1" 2>/dev/null; then
        echo "release: no folder $1" >&2
        exit 2
    fi
    pwd
}
[ -z "$BUILD" ] || BUILD=$(absolute "$BUILD")
[ -z "$WEB" ] || WEB=$(absolute "$WEB")
[ -z "$OUT" ] || { mkdir -p "$OUT" && OUT=$(absolute "$OUT"); }
cd "$(dirname "$0")/.."
source scripts/deps.sh

install_deps "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"

# The title and the invitation at their fullest: seconds into a pass.
TITLE_SECONDS=12
INVITATION_SECONDS=60
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT

if [ -z "$BUILD" ]; then
    scripts/package.sh
    BUILD=build/package
else
    cmake --build "$BUILD" -j "$(nproc)"
fi
BUILD=$(cd "$BUILD" && pwd)
# CMake's one version, as the package carries it.
VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$VERSION" ] || { echo "release: no version in $BUILD/CPackConfig.cmake" >&2; exit 1; }
NAME=tarvex2001-$VERSION
# Archive entries carry the time of the last commit, so a rebuild of the same
# commit packs the same bytes.
EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)

[ -n "$OUT" ] || { mkdir -p build/dist && OUT=$PWD/build/dist; }
rm -f "$OUT"/tarvex2001* "$OUT"/file_id.diz "$OUT"/SHA256SUMS

texts() {
    sed "s/@VERSION@/$VERSION/g" packaging/tarvex2001.nfo.in >"$OUT/tarvex2001.nfo"
    sed "s/@VERSION@/$VERSION/g" packaging/file_id.diz.in >"$OUT/file_id.diz"
}

tar_folder() {  # tar_folder PARENT FOLDER ARCHIVE
    tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$EPOCH" -cf - "$2" |
        gzip -9n >"$3"
}

# The installed layout under one folder: bin/tarvex2001 finds its music at
# ../share/tarvex2001/floop.xm from its own place, wherever the folder is. The
# link at the top is the one thing to start; the system resolves it to bin/.
linux_archive() {
    local root="$STAGE/$NAME-linux-x86_64"
    cmake --install "$BUILD" --prefix "$root" --strip >"$STAGE/install.log"
    cp README.md LICENSE "$OUT/tarvex2001.nfo" "$root/"
    ln -s bin/tarvex2001 "$root/tarvex2001"
    tar_folder "$STAGE" "$(basename "$root")" "$OUT/$NAME-linux-x86_64.tar.gz"
}

debian_package() {
    local deb
    if [ "$BUILD" = "$PWD/build/package" ]; then
        deb=build/package/tarvex2001_${VERSION}_amd64.deb  # scripts/package.sh made it
    else
        cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$STAGE/deb" >"$STAGE/cpack.log" 2>&1 ||
            { cat "$STAGE/cpack.log" >&2; return 1; }
        deb=$STAGE/deb/tarvex2001_${VERSION}_amd64.deb
    fi
    cp "$deb" "$OUT/"
}

# The folder as the web host serves it, under one folder in the zip.
web_archive() {
    if [ -z "$WEB" ]; then
        HOST_BUILD=$BUILD scripts/web.sh --build
        WEB=build/web
    fi
    [ -f "$WEB/index.html" ] || { echo "release: no index.html in $WEB" >&2; return 1; }
    cp -r "$WEB" "$STAGE/$NAME-web"
    find "$STAGE/$NAME-web" -exec touch -h -d "@$EPOCH" {} +
    (cd "$STAGE" && find "$NAME-web" | LC_ALL=C sort | zip -qX9 "$OUT/$NAME-web.zip" -@)
}

# Made by scripts/windows.sh: built here for a whole release, taken as it is
# when the Linux build was given (the tests), if it is there.
windows_archive() {
    local zip=build/windows/$NAME-windows.zip
    if [ "$BUILD" = "$PWD/build/package" ]; then
        HOST_BUILD=$BUILD scripts/windows.sh >&2 || return 1
    fi
    if [ -f "$zip" ]; then
        cp "$zip" "$OUT/"
    else
        echo "release: no $zip, the release goes without the Windows edition" >&2
    fi
}

screenshot() {  # screenshot SECONDS NAME, at the smallest PNG level: one frame, kept for good
    local frames="$STAGE/shot-$2"
    "$BUILD/tools/introcapture/introcapture" --module "$BUILD/floop.xm" --from "$1" \
        --to "$(awk -v s="$1" 'BEGIN { print s + 0.01 }')" --png "$frames" --png-level 9 \
        2>"$STAGE/introcapture.log" ||
        { cat "$STAGE/introcapture.log" >&2; return 1; }
    cp "$frames/frame_000000.png" "$OUT/$NAME-$2.png"
}

soundtrack() {
    "$BUILD/tools/xm2wav/xm2wav" "$BUILD/floop.xm" "$STAGE/floop.wav" 2>"$STAGE/xm2wav.log" ||
        { cat "$STAGE/xm2wav.log" >&2; return 1; }
    flac --best --silent --tag=TITLE="floop (Tarvex 2001 invitation)" --tag=ARTIST=sirkkula \
        --tag=ALBUM="Tarvex 2001 invitation intro by Orlith" --tag=DATE=2001 \
        -o "$OUT/$NAME-soundtrack.flac" "$STAGE/floop.wav"
}

texts
linux_archive
debian_package
web_archive
windows_archive
screenshot "$TITLE_SECONDS" title
screenshot "$INVITATION_SECONDS" invitation
soundtrack
# Every file the release wrote is named tarvex2001* or file_id.diz; anything
# else in the folder is not the release's.
(cd "$OUT" && LC_ALL=C sha256sum -- file_id.diz tarvex2001* >SHA256SUMS)
(cd "$OUT" && stat -c '%10s  %n' -- SHA256SUMS file_id.diz tarvex2001*)
echo "release: $OUT"
