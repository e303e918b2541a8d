#!/usr/bin/env bash
# Without a sound device (SDL's ALSA driver over a configuration that has no
# default device, as a machine without a sound card has none) intro plays on
# silently with its own one line on standard error, and none of the sound
# library's lines around it; Esc ends it with status 0.
source "$(dirname "$0")/lib.sh"

start_x 1024x768
mkdir -p "$WORK/run"
cp "$BUILD_DIR/floop.xm" "$WORK/run/"
: >"$WORK/asound.conf"
ALSA_CONFIG_PATH="$WORK/asound.conf" SDL_AUDIODRIVER=alsa start_intro "$WORK/run"
intro_window >/dev/null || fail "no intro window: $(cat "$WORK/stderr")"
wait_for_picture 1024x768+0+0
press_escape "$(intro_window)"
wait_intro_exit
[ "$INTRO_STATUS" = 0 ] || fail "exit status $INTRO_STATUS: $(cat "$WORK/stderr")"
line=$(head -n1 "$WORK/stderr")
[[ "$line" == "intro: no sound for now: cannot open the audio device: "* ]] || fail "stderr: $(cat "$WORK/stderr")"
expect_stderr "$line"
echo "no sound device: ok ($line)"
