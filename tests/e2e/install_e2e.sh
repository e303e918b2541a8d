#!/usr/bin/env bash
# cmake --install with DESTDIR into a scratch prefix: every file in its place,
# the manual pages render, the desktop entry and the AppStream metainfo
# validate (the metainfo's release the build's version, dated as the change
# log), the icons have their sizes; then the installed tarvex2001, started from another folder, finds
# the installed music, runs under Xvfb and ends with status 0 on Esc.
source "$(dirname "$0")/lib.sh"

PREFIX=/opt/tarvex2001-test
DESTDIR="$WORK/stage" cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 ||
    fail "install failed: $(cat "$WORK/install.log")"
root="$WORK/stage$PREFIX"
[ -d "$PREFIX" ] && fail "the install ignored DESTDIR: $PREFIX exists"

for program in bin/tarvex2001 bin/xm2wav bin/introcapture; do
    [ -f "$root/$program" ] && [ -x "$root/$program" ] || fail "no executable $program"
done
[ -e "$root/bin/intro" ] && fail "the build's name intro was installed"
cmp -s "$root/share/tarvex2001/floop.xm" "$BUILD_DIR/floop.xm" || fail "floop.xm not installed"
for doc in README.md LICENSE copyright changelog.gz; do
    [ -s "$root/share/doc/tarvex2001/$doc" ] || fail "no $doc in share/doc/tarvex2001"
done
grep -q '^MIT License' "$root/share/doc/tarvex2001/LICENSE" || fail "LICENSE is not the MIT licence"

# Each manual page renders without a warning and shows its name.
for page in man6/tarvex2001.6.gz man1/xm2wav.1.gz man1/introcapture.1.gz; do
    name=$(basename "$page" | cut -d. -f1)
    MANWIDTH=80 man --warnings -l "$root/share/man/$page" >"$WORK/page.txt" 2>"$WORK/man.err" ||
        fail "man -l $page failed: $(cat "$WORK/man.err")"
    [ -s "$WORK/man.err" ] && fail "man -l $page warns: $(cat "$WORK/man.err")"
    grep -q "^ *$name - " "$WORK/page.txt" || fail "$page has no NAME line for $name"
done

desktop="$root/share/applications/tarvex2001.desktop"
desktop-file-validate "$desktop" >"$WORK/desktop.txt" 2>&1 || fail "desktop entry: $(cat "$WORK/desktop.txt")"
[ -s "$WORK/desktop.txt" ] && fail "desktop entry: $(cat "$WORK/desktop.txt")"
grep -qx 'Exec=tarvex2001' "$desktop" && grep -qx 'Icon=tarvex2001' "$desktop" ||
    fail "the entry does not start tarvex2001 with its icon"
sizes=""
for icon in "$root"/share/icons/hicolor/*/apps/tarvex2001.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    [ "$(identify -format '%wx%h' "$icon")" = "$size" ] || fail "$icon is not $size"
    sizes="$sizes ${size%x*}"
done
[ "$(tr ' ' '\n' <<<"$sizes" | sort -n | xargs)" = "16 32 48 64 128 256" ] ||
    fail "icon sizes:$sizes"

metainfo="$root/share/metainfo/org.example.orlith.tarvex2001.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >"$WORK/metainfo.txt" 2>&1 ||
    fail "metainfo: $(cat "$WORK/metainfo.txt")"
grep -q '<launchable type="desktop-id">tarvex2001.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
version=$(sed -n 's/^project(intro VERSION \([^ ]*\) .*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
dated=$(sed -n '1,/^ -- /s/^ -- .*>  //p' "$SOURCE_DIR/packaging/changelog" | head -n1)
release="<release version=\"$version\" date=\"$(date -u -d "$dated" +%F)\"/>"
[ "$(grep -m1 '<release ' "$metainfo" | sed 's/^ *//')" = "$release" ] ||
    fail "the metainfo's newest release is not $release"

# The installed tools run from elsewhere; introcapture finds the installed music.
mkdir -p "$WORK/elsewhere"
cd "$WORK/elsewhere"
[ "$("$root/bin/xm2wav" --version)" = "xm2wav 1.0.0" ] || fail "installed xm2wav --version"
"$root/bin/introcapture" --to 0.05 --hashes - >hashes.txt 2>"$WORK/capture.err" ||
    fail "installed introcapture: $(cat "$WORK/capture.err")"
[ "$(wc -l <hashes.txt)" -ge 3 ] || fail "introcapture wrote $(wc -l <hashes.txt) lines"

# The installed intro from a folder without floop.xm: the installed music, Esc ends it.
start_x 1024x768
start_intro "$WORK/elsewhere" "$root/bin/tarvex2001"
window=$(intro_window) || fail "no window: $(cat "$WORK/stderr")"
[ -n "$window" ] || fail "no window found: $(cat "$WORK/stderr")"
wait_for_picture 1024x768+0+0
window=$(intro_window)  # the renderer may have replaced the first window
press_escape "$window"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
expect_stderr
echo "install: ok"
