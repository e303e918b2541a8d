#!/usr/bin/env bash
# The release: what a party's audience downloads, written to build/dist/.
#   tarvex2001-VERSION-linux-x86_64.tar.gz   the intro, the tools, the music, README,
#                                            LICENSE and the texts; runs wherever it is
#                                            unpacked, on the libraries a desktop has
#   tarvex2001_VERSION_amd64.deb             the Debian package (scripts/package.sh)
#   tarvex2001-VERSION-web.zip               the web edition's folder, served as it is
#   tarvex2001-VERSION-windows.zip           the Windows edition (scripts/windows.sh)
#   tarvex2001.nfo, file_id.diz              the release's texts (packaging/*.in),
#                                            also inside each archive
#   tarvex2001-VERSION-title.png, -invitation.png   screenshots, rendered by introcapture
#   tarvex2001-VERSION-soundtrack.flac       one pass of the music, rendered by xm2wav
#   SHA256SUMS
# The same commit gives the same bytes: every time inside comes from the last
# commit (SOURCE_DATE_EPOCH). Only these files are written; other files in the
# folder are left as they are.
# Usage: scripts/release.sh [--build DIR] [--web DIR] [--out DIR]
#   --build DIR  take the package and the tools that render the screenshots and the
#                soundtrack from this configured build folder instead of building
#                them with scripts/package.sh (the Windows zip is then taken from
#                build/windows/ when it is there, not built)
#   --web DIR    zip this built web folder instead of building one (scripts/web.sh --build)
#   --out DIR    write the release there instead of build/dist
# The Linux archive's programs always come from build/portable (PORTABLE_BUILD=DIR
# for another folder): SDL, libpng and the C++ runtime linked in.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
answer_help "$0" "$@"

BUILD="" WEB="" OUT=""
while [ $# -gt 0 ]; do
    case $1 in
        --build | --web | --out) [ $# -ge 2 ] || usage_error "$0" "$1 needs a folder" ;;&
        --build) BUILD=$2; shift 2 ;;
        --web) WEB=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        *) usage_error "$0" "unknown argument '$1'" ;;
    esac
done
# Folders given are taken from where the script was started.
absolute() {
    if ! cd "$1" 2>/dev/null; then
        echo "release.sh: no folder $1" >&2
        exit 2
    fi
    pwd
}
[ -z "$BUILD" ] || BUILD=$(absolute "$BUILD")
[ -z "$WEB" ] || WEB=$(absolute "$WEB")
[ -z "$OUT" ] || { mkdir -p "$OUT" && OUT=$(absolute "$OUT"); }
PORTABLE_BUILD=$(realpath -m -- "${PORTABLE_BUILD:-$(dirname "$0")/../build/portable}")
cd "$(dirname "$0")/.."
source scripts/deps.sh

install_deps "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
export_source_date_epoch
EPOCH=$SOURCE_DATE_EPOCH

# The title and the invitation at their fullest: seconds into a pass.
TITLE_SECONDS=12
INVITATION_SECONDS=60
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
# Everything is made here first and moved into the output folder at the end.
MADE=$STAGE/made
mkdir -p "$MADE"

if [ -z "$BUILD" ]; then
    scripts/package.sh
    BUILD=build/package
else
    cmake --build "$BUILD" -j "$(nproc)"
fi
BUILD=$(cd "$BUILD" && pwd)
VERSION=$(project_version)
NAME=tarvex2001-$VERSION
CONTACT=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$CONTACT" ] || { echo "release.sh: no contact in $BUILD/CPackConfig.cmake" >&2; exit 1; }
[ -n "$OUT" ] || { mkdir -p build/dist && OUT=$PWD/build/dist; }

# The Windows edition goes in when scripts/windows.sh has left its folder:
# built here for a whole release, taken as it is when a build was given.
WINDOWS_FOLDER=build/windows/$NAME-windows
if [ "$BUILD" = "$PWD/build/package" ]; then
    HOST_BUILD=$BUILD scripts/windows.sh >&2
fi
EDITIONS=(linux debian web)
if [ -f "$WINDOWS_FOLDER/tarvex2001.exe" ]; then
    EDITIONS+=(windows)
else
    echo "release.sh: no $WINDOWS_FOLDER, the release goes without the Windows edition" >&2
fi
holds() { [[ " ${EDITIONS[*]} " = *" $1 "* ]]; }  # holds EDITION

# The texts name only the editions this release holds: the templates' lines
# between "@IF EDITION@" and "@END@" stay only for an edition in EDITIONS.
# CRLF line ends, as nfo viewers expect.
render_text() {  # render_text TEMPLATE OUTPUT
    local platforms=Linux
    if holds windows; then platforms+=", Windows"; fi
    if holds web; then platforms+=", web"; fi
    awk -v editions=" ${EDITIONS[*]} " -v version="$VERSION" -v contact="$CONTACT" \
        -v platforms="$platforms" '
        /^@IF [a-z]+@$/ { keep = index(editions, " " substr($2, 1, length($2) - 1) " ") > 0; next }
        /^@END@$/ { keep = 1; next }
        !keep { next }
        { gsub(/@VERSION@/, version); gsub(/@CONTACT@/, contact); gsub(/@PLATFORMS@/, platforms)
          printf "%s\r\n", $0 }' keep=1 "$1" >"$2"
}

texts() {
    render_text packaging/tarvex2001.nfo.in "$MADE/tarvex2001.nfo"
    render_text packaging/file_id.diz.in "$MADE/file_id.diz"
}

# add_texts FOLDER: the party's texts inside an archive's folder.
add_texts() { cp "$MADE/tarvex2001.nfo" "$MADE/file_id.diz" "$1/"; }

tar_folder() {  # tar_folder PARENT FOLDER ARCHIVE
    tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$EPOCH" -cf - "$2" |
        gzip -9n >"$3"
}

# The Linux archive's programs, linked for a default desktop (INTRO_PORTABLE).
portable_build() {
    cmake -S . -B "$PORTABLE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DINTRO_PORTABLE=ON \
        -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >"$STAGE/portable.configure.log" 2>&1 ||
        { cat "$STAGE/portable.configure.log" >&2; return 1; }
    cmake --build "$PORTABLE_BUILD" -j "$(nproc)" >"$STAGE/portable.build.log" 2>&1 ||
        { cat "$STAGE/portable.build.log" >&2; return 1; }
}

# The libraries every default desktop of the stated systems holds; any other
# library a program needs travels in the archive's lib/.
DESKTOP_LIBRARIES=$(grep -v '^#' packaging/desktop-libraries.txt)

carry_libraries() {  # carry_libraries ROOT
    local program library
    mkdir -p "$1/lib"
    for program in "$1"/bin/*; do
        for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
            grep -qxF "$library" <<<"$DESKTOP_LIBRARIES" && continue
            [ -e "$1/lib/$library" ] && continue
            cp -L "$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64/ { print $NF; exit }')" \
                "$1/lib/$library"
        done
    done
}

# The installed layout under one folder: bin/tarvex2001 finds its music at
# ../share/tarvex2001/floop.xm from its own place, wherever the folder is. The
# link at the top is the one thing to start; the system resolves it to bin/.
linux_archive() {
    local root="$STAGE/$NAME-linux-x86_64"
    portable_build
    cmake --install "$PORTABLE_BUILD" --prefix "$root" --strip >"$STAGE/install.log"
    carry_libraries "$root"
    cp README.md LICENSE "$root/"
    add_texts "$root"
    ln -s bin/tarvex2001 "$root/tarvex2001"
    tar_folder "$STAGE" "$(basename "$root")" "$MADE/$NAME-linux-x86_64.tar.gz"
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
    cp "$deb" "$MADE/"
}

# The folder as the web host serves it, under one folder in the zip.
web_archive() {
    if [ -z "$WEB" ]; then
        HOST_BUILD=$BUILD scripts/web.sh --build
        WEB=build/web
    fi
    [ -f "$WEB/index.html" ] || { echo "release.sh: no index.html in $WEB" >&2; return 1; }
    cp -r "$WEB" "$STAGE/$NAME-web"
    add_texts "$STAGE/$NAME-web"
    zip_folder "$STAGE" "$NAME-web" "$MADE/$NAME-web.zip" "$EPOCH"
}

windows_archive() {
    cp -r "$WINDOWS_FOLDER" "$STAGE/$NAME-windows"
    add_texts "$STAGE/$NAME-windows"
    zip_folder "$STAGE" "$NAME-windows" "$MADE/$NAME-windows.zip" "$EPOCH"
}

screenshot() {  # screenshot SECONDS NAME, at the smallest PNG level: one frame, kept for good
    local frames="$STAGE/shot-$2"
    "$BUILD/tools/introcapture/introcapture" --module "$BUILD/floop.xm" --from "$1" \
        --to "$(awk -v s="$1" 'BEGIN { print s + 0.01 }')" --png "$frames" --png-level 9 \
        2>"$STAGE/introcapture.log" ||
        { cat "$STAGE/introcapture.log" >&2; return 1; }
    cp "$frames/frame_000000.png" "$MADE/$NAME-$2.png"
}

soundtrack() {
    "$BUILD/tools/xm2wav/xm2wav" "$BUILD/floop.xm" "$STAGE/floop.wav" 2>"$STAGE/xm2wav.log" ||
        { cat "$STAGE/xm2wav.log" >&2; return 1; }
    flac --best --silent --tag=TITLE="floop (Tarvex 2001 invitation)" --tag=ARTIST=sirkkula \
        --tag=ALBUM="Tarvex 2001 invitation intro by Orlith" --tag=DATE=2001 \
        -o "$MADE/$NAME-soundtrack.flac" "$STAGE/floop.wav"
}

# The sums of what was made, then each file moved over its older copy; the
# folder's other files stay as they are.
deliver() {
    local files
    (cd "$MADE" && LC_ALL=C sha256sum -- * >SHA256SUMS)
    files=$(cd "$MADE" && LC_ALL=C ls)
    (cd "$MADE" && touch -d "@$EPOCH" -- * && mv -f -- * "$OUT"/)
    # shellcheck disable=SC2086  # the file names hold no spaces
    (cd "$OUT" && stat -c '%10s  %n' -- $files)
}

texts
linux_archive
debian_package
web_archive
if holds windows; then windows_archive; fi
screenshot "$TITLE_SECONDS" title
screenshot "$INVITATION_SECONDS" invitation
soundtrack
deliver
echo "release: $OUT"
