#!/usr/bin/env bash
# Without a sound device (SDL's ALSA driver over a configuration that has no
# default device, as a machine without a sound card has none) intro exits 1
# with its own one line, and none of the sound library's lines before it.
source "$(dirname "$0")/lib.sh"

start_x 1024x768
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"
: >"$WORK/asound.conf"
ALSA_CONFIG_PATH="$WORK/asound.conf" SDL_AUDIODRIVER=alsa start_intro "$WORK/run"
wait_intro_exit
[ "$INTRO_STATUS" = 1 ] || fail "exit status $INTRO_STATUS, expected 1: $(cat "$WORK/stderr")"
line=$(cat "$WORK/stderr")
[[ "$line" == "intro: cannot open the audio device: "* ]] || fail "stderr: $line"
expect_stderr "$line"
[ "$(wc -l <"$WORK/stderr")" = 1 ] || fail "more than one line: $line"
echo "no sound device: ok ($line)"
