#!/usr/bin/env bash
# cpack builds tarvex2001_VERSION_amd64.deb from the build: its control fields
# (the section games, as its manual page and desktop entry have it),
# run-time dependencies computed from the binaries, and the installed files
# (the programs in /usr/games, as Debian keeps a game's), read with dpkg-deb
# (nothing is installed on this system); lintian, where present, reports
# neither an error nor a warning. Skipped (status 77) without cpack or dpkg-deb.
source "$(dirname "$0")/lib.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
[ "$version" = 1.0.0 ] || fail "CPack version '$version'"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$WORK/cpack.log")"
deb="$WORK/pkg/tarvex2001_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$WORK/pkg")"

echo "--- control"
dpkg-deb -f "$deb" Package Version Architecture Section Depends Maintainer Description |
    tee "$WORK/control.txt"
[ "$(dpkg-deb -f "$deb" Package)" = tarvex2001 ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "package architecture"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "package section $(dpkg-deb -f "$deb" Section)"
grep -q '^\.TH TARVEX2001 6 ' "$SOURCE_DIR/packaging/tarvex2001.6" || fail "the manual page is not in section 6"
grep -qx 'Categories=Game;.*' "$SOURCE_DIR/packaging/tarvex2001.desktop" || fail "the desktop entry is no Game"
depends=$(dpkg-deb -f "$deb" Depends)
tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' >"$WORK/depends.txt"
for library in libc6 libsdl2-2.0-0 libpng16-16 libstdc++6; do
    grep -qxF "$library" "$WORK/depends.txt" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "no long description"

echo "--- contents"
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | tee "$WORK/contents.txt"
for path in usr/games/tarvex2001 usr/games/xm2wav usr/games/introcapture usr/share/tarvex2001/floop.xm \
    usr/share/applications/tarvex2001.desktop usr/share/icons/hicolor/256x256/apps/tarvex2001.png \
    usr/share/icons/hicolor/48x48/apps/tarvex2001.png \
    usr/share/metainfo/org.example.orlith.tarvex2001.metainfo.xml \
    usr/share/man/man6/tarvex2001.6.gz usr/share/man/man1/xm2wav.1.gz \
    usr/share/man/man1/introcapture.1.gz usr/share/doc/tarvex2001/copyright \
    usr/share/doc/tarvex2001/changelog.gz usr/share/doc/tarvex2001/LICENSE \
    usr/share/doc/tarvex2001/README.md; do
    grep -q " \./$path\$" "$WORK/contents.txt" || fail "the package lacks /$path"
done
grep -q ' \./usr/\(bin\|games\)/intro$' "$WORK/contents.txt" && fail "the package holds the build name intro"
grep -q ' \./usr/bin/' "$WORK/contents.txt" && fail "a program outside /usr/games"
grep -v '^[d-]r[w-]xr-xr-x root/root \|^-rw-r--r-- root/root ' "$WORK/contents.txt" &&
    fail "entries not owned by root or with unusual permissions"
# Stripped binaries.
dpkg-deb -x "$deb" "$WORK/root"
file "$WORK/root/usr/games/tarvex2001" | grep -q ', stripped' || fail "tarvex2001 is not stripped"

if command -v lintian >/dev/null; then
    echo "--- lintian"
    lintian "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$WORK/lintian.txt" || true
    grep -q '^[EW]: ' "$WORK/lintian.txt" && fail "lintian reports errors or warnings"
else
    echo "lintian is missing: not checked"
fi
echo "package: ok"
