#!/usr/bin/env bash
# intro's command line: --help and --version answer on standard output with
# status 0 under the installed name; any other argument is refused in one
# line with status 2, before any display or device is opened (none is here).
source "$(dirname "$0")/lib.sh"

version=$(sed -n 's/^constexpr const char\* INTRO_VERSION = "\(.*\)";$/\1/p' \
    "$BUILD_DIR/generated/intro_version.h")
[ -n "$version" ] || fail "no version in the build"
ln -s "$BUILD_DIR/intro" "$WORK/tarvex2001"

# Runs the program as NAME with the arguments; sets status, out and err.
run_as() {
    local name=$1
    shift
    status=0
    (cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY "$WORK/$name" "$@" >"$WORK/out" 2>"$WORK/err") ||
        status=$?
    out=$(cat "$WORK/out") err=$(cat "$WORK/err")
}

run_as tarvex2001 --version
[ "$status:$out:$err" = "0:tarvex2001 $version:" ] || fail "--version: $status, '$out', '$err'"
run_as tarvex2001 --help
[ "$status" = 0 ] && [ -z "$err" ] || fail "--help: status $status, stderr '$err'"
for text in 'Usage: tarvex2001 \[--help | --version\]' 'saatanan ikkuna' 'Exit status: 0'; do
    grep -q "$text" "$WORK/out" || fail "--help lacks '$text': $out"
done
awk 'length > 79 { exit 1 }' "$WORK/out" || fail "--help has lines wider than 79 columns"

# name | arguments | the argument refused
while IFS='|' read -r name arguments refused; do
    # shellcheck disable=SC2086  # the arguments are words
    run_as $name $arguments
    expected="$name: unknown argument '$refused' ($name --help shows the usage)"
    [ "$status" = 2 ] && [ -z "$out" ] && [ "$err" = "$expected" ] ||
        fail "$name $arguments: status $status, stdout '$out', stderr '$err'"
done <<'CASES'
tarvex2001|--fullscreen|--fullscreen
tarvex2001|-h|-h
tarvex2001|floop.xm|floop.xm
tarvex2001|--help extra|extra
tarvex2001|--version --help|--help
tarvex2001|--|--
CASES
ln -s "$BUILD_DIR/intro" "$WORK/intro"
run_as intro --verbose
[ "$status:$err" = "2:intro: unknown argument '--verbose' (intro --help shows the usage)" ] ||
    fail "started as intro: $status, '$err'"
echo "command line: ok"
