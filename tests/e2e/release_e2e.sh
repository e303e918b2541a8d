#!/usr/bin/env bash
# scripts/release.sh over this build: every file listed in SHA256SUMS and
# matching it; each archive unpacked in a fresh folder and what it holds run:
# the Linux intro under Xvfb from another folder (it must find its music
# beside itself), the tools' --version, the .deb's fields, the web folder
# served on 127.0.0.1 and fetched byte for byte; the texts within their
# columns, the screenshots and the soundtrack what they claim to be.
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

bash "$SOURCE_DIR/scripts/release.sh" --build "$BUILD_DIR" --web "$web" --out "$WORK/dist" \
    >"$WORK/release.log" 2>&1 || fail "release.sh failed: $(tail -20 "$WORK/release.log")"
tail -n 12 "$WORK/release.log"
[ "$(tail -n1 "$WORK/release.log")" = "release: $WORK/dist" ] || fail "last line: $(tail -n1 "$WORK/release.log")"

echo "--- sums"
dist="$WORK/dist"
(cd "$dist" && sha256sum --strict -c SHA256SUMS) || fail "SHA256SUMS does not match"
for file in "$name-linux-x86_64.tar.gz" "tarvex2001_${version}_amd64.deb" "$name-web.zip" \
    tarvex2001.nfo file_id.diz "$name-title.png" "$name-invitation.png" "$name-soundtrack.flac"; do
    grep -q "  $file\$" "$dist/SHA256SUMS" || fail "SHA256SUMS lacks $file"
done
listed=$(wc -l <"$dist/SHA256SUMS")
[ "$listed" -eq $(($(ls "$dist" | wc -l) - 1)) ] || fail "SHA256SUMS lists $listed of $(ls "$dist")"

echo "--- texts"
awk 'length > 80 { print FILENAME ":" FNR " has " length " columns"; bad = 1 } END { exit bad }' \
    "$dist/tarvex2001.nfo" || fail "nfo wider than 80 columns"
awk 'length > 45 { print "file_id.diz:" FNR " has " length " columns"; bad = 1 }
     END { if (NR > 10) { print "file_id.diz has " NR " lines"; bad = 1 } exit bad }' \
    "$dist/file_id.diz" || fail "file_id.diz beyond 10 lines of 45"
LC_ALL=C grep -n '[^ -~]' "$dist/tarvex2001.nfo" "$dist/file_id.diz" && fail "texts hold more than plain ASCII"
grep -q "$version" "$dist/file_id.diz" || fail "file_id.diz does not name version $version"
grep -q "$name-linux-x86_64.tar.gz" "$dist/tarvex2001.nfo" || fail "the nfo does not name the archive"
grep -q '@' "$dist/tarvex2001.nfo" && fail "the nfo keeps a placeholder"

echo "--- Linux archive"
mkdir "$WORK/linux" "$WORK/elsewhere"
tar -C "$WORK/linux" -xzf "$dist/$name-linux-x86_64.tar.gz"
root="$WORK/linux/$name-linux-x86_64"
for path in tarvex2001 bin/tarvex2001 bin/xm2wav bin/introcapture share/tarvex2001/floop.xm \
    README.md LICENSE tarvex2001.nfo; do
    [ -e "$root/$path" ] || fail "the archive lacks $path: $(cd "$WORK/linux" && find . | head -30)"
done
cmp -s "$root/tarvex2001.nfo" "$dist/tarvex2001.nfo" || fail "the archive's nfo differs"
cmp -s "$root/share/tarvex2001/floop.xm" "$BUILD_DIR/floop.xm" || fail "the archive's floop.xm differs"
for tool in xm2wav introcapture; do
    "$root/bin/$tool" --version >"$WORK/$tool.version" 2>&1 || fail "$tool --version failed"
    grep -q "$version" "$WORK/$tool.version" || fail "$tool --version: $(cat "$WORK/$tool.version")"
done
"$root/bin/xm2wav" "$root/share/tarvex2001/floop.xm" "$WORK/elsewhere/check.wav" --seconds 1 \
    2>"$WORK/xm2wav.log" || fail "the archive's xm2wav cannot render its music: $(cat "$WORK/xm2wav.log")"

# The moved folder, started through its link from a folder without music.
mv "$WORK/linux" "$WORK/moved"
start_x 1024x768
start_intro "$WORK/elsewhere" "$WORK/moved/$name-linux-x86_64/tarvex2001"
window=$(intro_window) || fail "no window: $(cat "$WORK/stderr")"
[ -n "$window" ] || fail "no window: $(cat "$WORK/stderr")"
wait_for_picture 1024x768+0+0
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" -eq 0 ] || fail "the archive's intro exited $INTRO_STATUS: $(cat "$WORK/stderr")"
expect_stderr
echo "the unpacked intro ran from $WORK/elsewhere and ended with status 0"

echo "--- Debian package"
deb="$dist/tarvex2001_${version}_amd64.deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarvex2001 ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -x "$deb" "$WORK/deb"
"$WORK/deb/usr/games/xm2wav" --version | grep -q "$version" || fail "the package's xm2wav --version"

echo "--- web folder"
mkdir "$WORK/webzip"
unzip -q "$dist/$name-web.zip" -d "$WORK/webzip"
site="$WORK/webzip/$name-web"
diff -r "$web" "$site" >/dev/null || fail "the zipped web folder differs from $web"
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
