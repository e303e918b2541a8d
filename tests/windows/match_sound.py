#!/usr/bin/env python3
"""Whether a capture of the intro's sound holds the offline render: finds where
a stretch of the capture begins in the render (the capture loses the first
tens of milliseconds of a stream, and its start is unknown) and counts how far
they then agree sample for sample.
Usage: match_sound.py CAPTURE.raw RENDER.wav SECONDS
CAPTURE is raw 16-bit stereo at 44100 Hz; status 0 when at least SECONDS of it
equal the render."""
import sys

from wav_chunks import wav_data

FRAME = 4
RATE = 44100
KEY_FRAMES = 64


def first_sound(capture):
    """Frame-aligned offset a second past the first non-silent frame, past
    the start of the stream."""
    for at in range(0, len(capture) - FRAME, FRAME):
        if capture[at:at + FRAME] != b"\0" * FRAME:
            return at + RATE * FRAME
    return None


def agreeing_bytes(capture, at, render, offset):
    length = min(len(capture) - at, len(render) - offset)
    step = RATE * FRAME // 10
    agreed = 0
    while agreed < length:
        n = min(step, length - agreed)
        if capture[at + agreed:at + agreed + n] != render[offset + agreed:offset + agreed + n]:
            # the exact byte where they part
            while n > 0 and capture[at + agreed] == render[offset + agreed]:
                agreed += 1
                n -= 1
            return agreed
        agreed += n
    return agreed


def main():
    capture = open(sys.argv[1], "rb").read()
    render = wav_data(sys.argv[2])
    wanted = float(sys.argv[3])
    start = first_sound(capture)
    if start is None or start + KEY_FRAMES * FRAME > len(capture):
        sys.exit("match_sound.py: the capture is silent or too short")
    # A stretch may begin after a hiccup of the stream, so every second of the
    # capture is tried as a beginning.
    best, best_at = 0, start
    for at in range(start, len(capture) - KEY_FRAMES * FRAME, RATE * FRAME):
        key = capture[at:at + KEY_FRAMES * FRAME]
        offset = render.find(key)
        while offset >= 0:
            if offset % FRAME == 0:
                agreed = agreeing_bytes(capture, at, render, offset)
                if agreed > best:
                    best, best_at = agreed, at
            offset = render.find(key, offset + 1)
    seconds = best / FRAME / RATE
    print(f"{seconds:.2f} s of the capture equal the render (from {best_at / FRAME / RATE:.2f} s in)")
    sys.exit(0 if seconds >= wanted else 1)


main()
