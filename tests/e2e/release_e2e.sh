#!/usr/bin/env bash
# scripts/release.sh over this build: every file listed in SHA256SUMS and
# matching it, other files in the folder left as they were; each archive
# unpacked in a fresh folder and what it holds run: the Linux intro under Xvfb
# from another folder (it must find its music beside itself) with the system's
# SDL2, C++ runtime and libpng hidden from the loader, its programs needing no
# library beyond a desktop's and no newer C library; the tools' --version, the
# .deb's fields, the web folder served on 127.0.0.1 as the nfo says and
# fetched byte for byte; the texts in every archive, within their columns,
# naming only what the release holds; the screenshots and the soundtrack what
# they claim to be.
# The web folder is build/web when scripts/web.sh has made it, otherwise a
# small stand-in (the web stage of the test command runs after this one).
# Skipped (status 77) without the release's packages.
source "$(dirname "$0")/lib.sh"

for tool in cpack dpkg-deb flac metaflac zip unzip python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
name=tarvex2001-$version

web="$SOURCE_DIR/build/web"
if [ ! -f "$web/index.html" ]; then
    web="$WORK/web-stand-in"
    mkdir -p "$web/sub"
    printf '<!doctype html>\n<title>stand-in</title>\n' >"$web/index.html"
    head -c 100000 /dev/urandom >"$web/intro.wasm"
    echo "in a folder" >"$web/sub/part.txt"
    echo "web: build/web is not built, zipping a stand-in folder"
fi

# Files of others in the folder, some with the release's prefix, stay as they are.
mkdir -p "$WORK/dist"
echo "someone's notes" >"$WORK/dist/tarvex2001-notes.txt"
echo "a video" >"$WORK/dist/$name-2160p.mp4"
(cd "$WORK/dist" && sha256sum -- * >"$WORK/others.sums")
PORTABLE_BUILD=$BUILD_DIR/portable-archive \
    bash "$SOURCE_DIR/scripts/release.sh" --build "$BUILD_DIR" --web "$web" --out "$WORK/dist" \
    >"$WORK/release.log" 2>&1 || fail "release.sh failed: $(tail -20 "$WORK/release.log")"
tail -n 12 "$WORK/release.log"
[ "$(tail -n1 "$WORK/release.log")" = "release: $WORK/dist" ] || fail "last line: $(tail -n1 "$WORK/release.log")"

echo "--- sums"
dist="$WORK/dist"
(cd "$dist" && sha256sum --strict -c --quiet "$WORK/others.sums") || fail "release.sh changed others' files"
(cd "$dist" && sha256sum --strict -c SHA256SUMS) || fail "SHA256SUMS does not match"
expected=("$name-linux-x86_64.tar.gz" "tarvex2001_${version}_amd64.deb" "$name-web.zip"
    tarvex2001.nfo file_id.diz "$name-title.png" "$name-invitation.png" "$name-soundtrack.flac")
windows_zip=$name-windows.zip
grep -q "  $windows_zip\$" "$dist/SHA256SUMS" && expected+=("$windows_zip")
[ "$(cut -c67- "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] ||
    fail "SHA256SUMS lists $(cut -c67- "$dist/SHA256SUMS" | tr '\n' ' '), not ${expected[*]}"

echo "--- texts"
# Lines end in CRLF; the columns are counted without the CR.
for text in tarvex2001.nfo file_id.diz; do
    LC_ALL=C awk '!/\r$/ { print FILENAME ":" FNR " does not end in CRLF"; bad = 1 } END { exit bad }' \
        "$dist/$text" || fail "$text without CRLF line ends"
done
tr -d '\r' <"$dist/tarvex2001.nfo" >"$WORK/nfo.txt"
tr -d '\r' <"$dist/file_id.diz" >"$WORK/diz.txt"
awk 'length > 80 { print "nfo:" FNR " has " length " columns"; bad = 1 } END { exit bad }' \
    "$WORK/nfo.txt" || fail "nfo wider than 80 columns"
awk 'length > 45 { print "file_id.diz:" FNR " has " length " columns"; bad = 1 }
     END { if (NR > 10) { print "file_id.diz has " NR " lines"; bad = 1 } exit bad }' \
    "$WORK/diz.txt" || fail "file_id.diz beyond 10 lines of 45"
LC_ALL=C grep -n '[^ -~]' "$WORK/nfo.txt" "$WORK/diz.txt" && fail "texts hold more than plain ASCII"
grep -q "$version" "$WORK/diz.txt" || fail "file_id.diz does not name version $version"
grep -q "$name-linux-x86_64.tar.gz" "$WORK/nfo.txt" || fail "the nfo does not name the archive"
grep -qE '@[A-Z_]+@' "$WORK/nfo.txt" "$WORK/diz.txt" && fail "the texts keep a placeholder"
for need in x86-64 'Debian 12' 'Ubuntu 22.04' WebAssembly 'Web Audio' 'FOR THE ORGANISERS'; do
    grep -q "$need" "$WORK/nfo.txt" || fail "the nfo does not say '$need'"
done
# A release without the Windows edition names it nowhere.
if [ -e "$dist/$windows_zip" ]; then
    for need in 'Windows 10 or 11' "$windows_zip" 'tarvex2001.exe --desktop'; do
        grep -q -- "$need" "$WORK/nfo.txt" || fail "the nfo does not say '$need'"
    done
    grep -q 'Windows' "$WORK/diz.txt" || fail "file_id.diz does not name Windows"
else
    grep -n -i 'windows\|\.exe' "$WORK/nfo.txt" "$WORK/diz.txt" && fail "a release without Windows names it"
fi
contact=$(sed -n 's/^  CONTACT  //p' "$WORK/nfo.txt")
[ -n "$contact" ] || fail "the nfo gives no contact"

echo "--- Linux archive"
mkdir "$WORK/linux" "$WORK/elsewhere"
tar -C "$WORK/linux" -xzf "$dist/$name-linux-x86_64.tar.gz"
root="$WORK/linux/$name-linux-x86_64"
for path in tarvex2001 bin/tarvex2001 bin/xm2wav bin/introcapture share/tarvex2001/floop.xm \
    README.md LICENSE tarvex2001.nfo file_id.diz; do
    [ -e "$root/$path" ] || fail "the archive lacks $path: $(cd "$WORK/linux" && find . | head -30)"
done
same_texts() {  # same_texts FOLDER ARCHIVE
    for text in tarvex2001.nfo file_id.diz; do
        cmp -s "$1/$text" "$dist/$text" || fail "the $2's $text differs from the release's"
    done
}
same_texts "$root" "Linux archive"
# Only libraries that a desktop has, or that the archive carries, and no
# symbol of a C library newer than Ubuntu 22.04's (2.35) or of a C++ runtime.
desktop=$(grep -v '^#' "$SOURCE_DIR/packaging/desktop-libraries.txt")
for program in "$root"/bin/* "$root"/lib/*; do
    objdump -p "$program" >"$WORK/dynamic.txt" || fail "objdump $program"
    for library in $(awk '$1 == "NEEDED" { print $2 }' "$WORK/dynamic.txt"); do
        grep -qxF "$library" <<<"$desktop" || [ -e "$root/lib/$library" ] ||
            fail "$(basename "$program") needs $library, which a default desktop lacks"
    done
    versions=$(objdump -T "$program" | grep -oE '\((GLIBC|GLIBCXX|CXXABI)_[0-9.]+\)' | tr -d '()' | sort -uV)
    grep -v '^GLIBC_' <<<"$versions" && fail "$(basename "$program") needs the system's C++ runtime"
    newest=$(tail -n1 <<<"$versions")
    printf '%s\nGLIBC_2.35\n' "$newest" | sort -CV ||
        fail "$(basename "$program") needs $newest, newer than Ubuntu 22.04 has"
done
runpath=$(objdump -p "$root/bin/tarvex2001" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')
[ "$runpath" = '$ORIGIN/../lib' ] || fail "the intro searches '$runpath', not its own lib/"
echo "the archive's programs need only a desktop's libraries and C library 2.35 or older;" \
    "it carries $(cd "$root/lib" && ls | tr '\n' ' ')"
cmp -s "$root/share/tarvex2001/floop.xm" "$BUILD_DIR/floop.xm" || fail "the archive's floop.xm differs"
for tool in xm2wav introcapture; do
    "$root/bin/$tool" --version >"$WORK/$tool.version" 2>&1 || fail "$tool --version failed"
    grep -q "$version" "$WORK/$tool.version" || fail "$tool --version: $(cat "$WORK/$tool.version")"
done
"$root/bin/xm2wav" "$root/share/tarvex2001/floop.xm" "$WORK/elsewhere/check.wav" --seconds 1 \
    2>"$WORK/xm2wav.log" || fail "the archive's xm2wav cannot render its music: $(cat "$WORK/xm2wav.log")"

# The system's copies of what the archive must not need, each replaced by an
# empty file in a mount namespace of the intro's own; a program that still
# needs one stops at once. The carried libraries are hidden too, so the
# archive's own copies are the ones that load.
hidden=()
for library in libSDL2-2.0.so.0 libstdc++.so.6 libpng16.so.16 $(ls "$root/lib"); do
    for file in $(ldconfig -p | awk -v l="$library" '$1 == l { print $NF }'); do
        hidden+=("$(readlink -f "$file")")  # 64- and 32-bit copies alike
    done
done
[ ${#hidden[@]} -ge 3 ] || fail "the system's SDL2, C++ runtime and libpng not found: ${hidden[*]}"
unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace to hide libraries in"; exit 77; }
# hidden.sh PROGRAM: PROGRAM with the files of HIDDEN (one a line) empty.
printf '%s\n' "${hidden[@]}" >"$WORK/hidden.txt"
cat >"$WORK/hidden.sh" <<HIDDEN
#!/bin/bash
exec unshare -m bash -c 'while read -r f; do mount --bind /dev/null "\$f" || exit 125; done <"$WORK/hidden.txt"
    exec "\$0"' "\$1"
HIDDEN
chmod +x "$WORK/hidden.sh"
# The hiding is real: the test build's intro, on the system's SDL2, cannot start.
status=0
"$WORK/hidden.sh" "$BUILD_DIR/intro" >/dev/null 2>"$WORK/hidden.log" || status=$?
[ "$status" -eq 127 ] && grep -q 'libSDL2' "$WORK/hidden.log" ||
    fail "the system's SDL2 was not hidden (status $status): $(cat "$WORK/hidden.log")"

# The moved folder, started through its link from a folder without music.
mv "$WORK/linux" "$WORK/moved"
start_x 1024x768
printf '#!/bin/bash\nexec "%s" "%s"\n' "$WORK/hidden.sh" "$WORK/moved/$name-linux-x86_64/tarvex2001" \
    >"$WORK/archive-intro.sh"
chmod +x "$WORK/archive-intro.sh"
start_intro "$WORK/elsewhere" "$WORK/archive-intro.sh"
window=$(intro_window) || fail "no window: $(cat "$WORK/stderr")"
[ -n "$window" ] || fail "no window: $(cat "$WORK/stderr")"
wait_for_picture 1024x768+0+0
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" -eq 0 ] || fail "the archive's intro exited $INTRO_STATUS: $(cat "$WORK/stderr")"
expect_stderr
echo "the unpacked intro ran from $WORK/elsewhere without the system's" \
    "$(printf '%s ' "${hidden[@]##*/}")and ended with status 0"

echo "--- Debian package"
deb="$dist/tarvex2001_${version}_amd64.deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarvex2001 ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$contact" ] ||
    fail "the package's Maintainer $(dpkg-deb -f "$deb" Maintainer) is not the nfo's $contact"
dpkg-deb -x "$deb" "$WORK/deb"
"$WORK/deb/usr/games/xm2wav" --version | grep -q "$version" || fail "the package's xm2wav --version"

echo "--- web folder"
mkdir "$WORK/webzip"
unzip -q "$dist/$name-web.zip" -d "$WORK/webzip"
# As the nfo says: the folder it names is where the zip unpacks.
web_folder=$(sed -n 's/^ *cd \(.*-web\)$/\1/p' "$WORK/nfo.txt")
[ "$(ls "$WORK/webzip")" = "$web_folder" ] ||
    fail "the nfo serves '$web_folder', the zip unpacks $(ls "$WORK/webzip")"
site="$WORK/webzip/$web_folder"
same_texts "$site" "web zip"
diff -r -x tarvex2001.nfo -x file_id.diz "$web" "$site" >/dev/null ||
    fail "the zipped web folder differs from $web"
# A port of this test's own range that is free.
port=""
for p in 8101 8102 8103 8104 8105 8106 8107 8108 8109; do
    python3 -c "import socket, sys; s = socket.socket(); s.bind(('127.0.0.1', $p))" 2>/dev/null &&
        { port=$p; break; }
done
[ -n "$port" ] || fail "no free port in 8101-8109"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$WORK/http.log" 2>&1 &
server=$!
python3 - "$port" "$site" <<'EOF' || { kill "$server"; fail "the served web folder: $(cat "$WORK/http.log")"; }
import os, sys, time, urllib.request
port, site = sys.argv[1], sys.argv[2]
base = f"http://127.0.0.1:{port}/"
for _ in range(100):  # the server takes a moment to listen
    try:
        urllib.request.urlopen(base, timeout=5).read()
        break
    except OSError:
        time.sleep(0.1)
count = 0
for folder, _, files in os.walk(site):
    for name in files:
        path = os.path.relpath(os.path.join(folder, name), site)
        served = urllib.request.urlopen(base + path, timeout=10).read()
        if served != open(os.path.join(site, path), "rb").read():
            sys.exit(f"{path}: served bytes differ")
        count += 1
page = urllib.request.urlopen(base, timeout=10).read()
if page != open(os.path.join(site, "index.html"), "rb").read():
    sys.exit("/ does not serve index.html")
print(f"served and fetched {count} files on 127.0.0.1:{port}")
EOF
kill "$server"

if [ -e "$dist/$windows_zip" ]; then
    echo "--- Windows zip"
    unzip -q "$dist/$windows_zip" -d "$WORK/windows"
    same_texts "$WORK/windows/$name-windows" "Windows zip"
    [ -f "$WORK/windows/$name-windows/tarvex2001.exe" ] || fail "the Windows zip lacks tarvex2001.exe"
fi

echo "--- screenshots and soundtrack"
python3 - "$dist/$name-title.png" "$dist/$name-invitation.png" <<'EOF' || fail "screenshots"
import struct, sys
shots = [open(p, "rb").read() for p in sys.argv[1:]]
for path, data in zip(sys.argv[1:], shots):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path} is not a PNG")
    if struct.unpack(">II", data[16:24]) != (512, 384):
        sys.exit(f"{path} is not 512 x 384")
if shots[0] == shots[1]:
    sys.exit("the title and the invitation are the same picture")
EOF
flac --test --silent "$dist/$name-soundtrack.flac" || fail "the soundtrack does not decode"
samples=$(metaflac --show-total-samples "$dist/$name-soundtrack.flac")
rate=$(metaflac --show-sample-rate "$dist/$name-soundtrack.flac")
awk -v n="$samples" -v r="$rate" 'BEGIN { s = n / r; printf "soundtrack: %.2f s at %d Hz\n", s, r
    exit !(r == 44100 && s > 166.5 && s < 166.9) }' || fail "the soundtrack is not one pass"
echo "release: ok"
