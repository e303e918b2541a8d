#!/usr/bin/env bash
# The same commit gives the same release: scripts/release.sh twice over this
# build, the second time with the Linux archive's programs compiled afresh in
# a new folder, and every file's sum the same both times. Skipped (status 77)
# without the release's packages.
source "$(dirname "$0")/lib.sh"

for tool in cpack dpkg-deb flac zip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done

web="$SOURCE_DIR/build/web"
if [ ! -f "$web/index.html" ]; then
    web="$WORK/web-stand-in"
    mkdir -p "$web/sub"
    printf '<!doctype html>\n<title>stand-in</title>\n' >"$web/index.html"
    echo "in a folder" >"$web/sub/part.txt"
fi

release() {  # release OUT PORTABLE_BUILD
    PORTABLE_BUILD=$2 bash "$SOURCE_DIR/scripts/release.sh" --build "$BUILD_DIR" --web "$web" \
        --out "$1" >"$1.log" 2>&1 || fail "release.sh failed: $(tail -20 "$1.log")"
}
release "$WORK/first" "$BUILD_DIR/portable-archive"  # release_e2e's, when it ran
# Another moment, another file time in the stand-in web folder, a fresh build.
[ "$web" != "$WORK/web-stand-in" ] || touch -d 2001-08-17 "$web/index.html"
release "$WORK/second" "$WORK/portable"
cat "$WORK/first/SHA256SUMS"
diff "$WORK/first/SHA256SUMS" "$WORK/second/SHA256SUMS" || fail "the two releases differ"
[ "$(wc -l <"$WORK/first/SHA256SUMS")" -ge 8 ] || fail "too few files: $(cat "$WORK/first/SHA256SUMS")"
echo "release twice: the same $(wc -l <"$WORK/first/SHA256SUMS") files, byte for byte"
