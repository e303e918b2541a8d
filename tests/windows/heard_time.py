#!/usr/bin/env python3
"""Where the sound heard is in the song when a capture had reached a size.
Usage: heard_time.py CAPTURE.raw RENDER.wav SIZE NEAR
The capture's last quarter second before SIZE bytes is found in the render
(raw 16-bit stereo at 44100 Hz at the capture; a WAV file's data); as music
repeats, the place nearest NEAR seconds is taken. Prints the song's time in
seconds where that quarter second ends; status 1 when it is silence or is
not in the render."""
import sys

from wav_chunks import wav_data

RATE = 44100
FRAME = 4
KEY_BYTES = RATE * FRAME // 4


def heard_seconds(capture, render, size, near):
    size -= size % FRAME
    key = capture[size - KEY_BYTES:size]
    if size < KEY_BYTES or key.count(0) == len(key):
        return None
    best, at = None, render.find(key)
    while at >= 0:
        if at % FRAME == 0:
            seconds = (at + KEY_BYTES) / FRAME / RATE
            if best is None or abs(seconds - near) < abs(best - near):
                best = seconds
        at = render.find(key, at + 1)
    return best


def main():
    capture = open(sys.argv[1], "rb").read()
    render = wav_data(sys.argv[2])
    heard = heard_seconds(capture, render, int(sys.argv[3]), float(sys.argv[4]))
    if heard is None:
        sys.exit("heard_time.py: the capture there is silent or not in the render")
    print(f"{heard:.3f}")


main()
