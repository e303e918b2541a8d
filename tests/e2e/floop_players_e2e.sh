#!/usr/bin/env bash
# The generated floop.xm is a standard XM module: the intro's own player
# (through xm2wav) and two independent players load it and render one pass of
# the intended length (100 timeline units, 166.7 s), without clipping, at a
# sensible loudness, balanced between left and right.
source "$(dirname "$0")/lib.sh"

XM="$BUILD_DIR/floop.xm"
[ -s "$XM" ] || fail "no floop.xm in $BUILD_DIR"
cp "$XM" "$WORK/floop.xm"
cd "$WORK"

# Prints the value of one line of sox's statistics ("Length (seconds)", ...).
stat_of() {
    local wav=$1 what=$2 remix=${3:-}
    sox "$wav" -n ${remix:+remix "$remix"} stat 2>&1 | sed -n "s/^$what: *//p"
}

# Checks one rendered pass: length, no clipping, loudness, stereo balance.
check_render() {
    local name=$1 wav=$2
    [ -s "$wav" ] || fail "$name wrote no audio"
    awk -v n="$name" -v len="$(stat_of "$wav" 'Length (seconds)')" 'BEGIN {
        if (len < 166.5 || len > 166.9) { print n ": pass lasts " len " s, expected 166.7"; exit 1 } }' ||
        fail "$name render length"
    awk -v n="$name" -v max="$(stat_of "$wav" 'Maximum amplitude')" \
        -v min="$(stat_of "$wav" 'Minimum amplitude')" -v rms="$(stat_of "$wav" 'RMS     amplitude')" \
        -v left="$(stat_of "$wav" 'RMS     amplitude' 1)" -v right="$(stat_of "$wav" 'RMS     amplitude' 2)" 'BEGIN {
        if (max >= 0.95 || -min >= 0.95) { print n ": peak " max " / " min " is at full scale"; exit 1 }
        if (rms < 0.03 || rms > 0.3) { print n ": RMS " rms " is not a sensible loudness"; exit 1 }
        ratio = left / right
        if (ratio < 0.7 || ratio > 1.4) { print n ": left/right RMS " left "/" right; exit 1 }
        printf "%s: peak %.3f RMS %.3f left/right %.2f\n", n, (max > -min ? max : -min), rms, ratio }' ||
        fail "$name render levels"
}

openmpt123 --info floop.xm >info.txt 2>&1 || fail "openmpt123 cannot load floop.xm: $(cat info.txt)"
grep -q '^Type.*xm' info.txt || fail "openmpt123 does not see an XM module: $(cat info.txt)"
grep -q '^Duration.*02:46' info.txt || fail "openmpt123 duration: $(grep Duration info.txt)"
openmpt123 --render --samplerate 44100 --no-float --force floop.xm >render.log 2>&1 ||
    fail "openmpt123 cannot render floop.xm: $(tail -3 render.log)"
check_render openmpt123 floop.xm.wav

xmp --nocmd -q -o xmp.wav floop.xm >xmp.log 2>&1 || fail "xmp cannot play floop.xm: $(tail -3 xmp.log)"
check_render xmp xmp.wav
"$BUILD_DIR/tools/xm2wav/xm2wav" floop.xm ours.wav >xm2wav.log 2>&1 ||
    fail "xm2wav cannot render floop.xm: $(cat xm2wav.log)"
check_render xm2wav ours.wav
echo "floop.xm: ok"
