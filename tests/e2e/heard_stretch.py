#!/usr/bin/env python3
"""Checks that a device's capture plays a render in order, from its first sound
on: the capture equals the render stretch by stretch, and where the device fell
behind the clock it goes on from where the song is by then, so the render only
ever jumps forward. Prints the frames of lead-in, the jumps and the frames they
passed over; exits 1 with the reason otherwise.

usage: heard_stretch.py CAPTURE.raw RENDER.raw COMPARED_BYTES MAX_SKIPPED_FRAMES
(16-bit stereo raw, 4 bytes a frame)."""
import sys

FRAME = 4
SEARCH_BYTES = 44100 * FRAME  # a jump passes over at most a second
CHUNK = 4096


def first_sound(data):
    for i, byte in enumerate(data):
        if byte:
            return i - i % FRAME
    return None


def snippet(data, at):
    """Enough bytes from at to be found in one place only: some sound in them."""
    for length in (1024, 16384, 65536):
        piece = data[at:at + length]
        if any(piece):
            return piece
    return None


def find_forward(render, piece, at, offset):
    """The frame-aligned place in render, from at on within SEARCH_BYTES, where
    piece stands, less offset; None when it is nowhere there."""
    start = at
    while True:
        found = render.find(piece, start, at + SEARCH_BYTES + len(piece))
        if found < 0:
            return None
        if (found - offset) % FRAME == 0:
            return found - offset
        start = found + 1


def main():
    capture = open(sys.argv[1], "rb").read()
    render = open(sys.argv[2], "rb").read()
    compared = int(sys.argv[3])
    max_skipped = int(sys.argv[4])
    i = first_sound(capture)
    if i is None:
        sys.exit("the capture is silent")
    end = i + compared
    if len(capture) < end:
        sys.exit(f"the capture holds {len(capture) - i} bytes from its first sound, fewer than {compared}")
    piece = snippet(capture, i)
    j = find_forward(render, piece, 0, 0) if piece else None
    if j is None:
        sys.exit("the capture's first sound is not in the render's first second")
    lead_frames = j // FRAME
    # Frames of the song's opening the device passed over before it sounded.
    skipped = (j - first_sound(render)) // FRAME
    jumps = 0
    while i < end:
        n = min(CHUNK, end - i)
        if capture[i:i + n] == render[j:j + n]:
            i += n
            j += n
            continue
        k = next(x for x in range(n) if capture[i + x] != render[j + x])
        k -= k % FRAME
        piece = snippet(capture, i + k)
        to = find_forward(render, piece, j + k + FRAME, 0) if piece else None
        if to is None:
            sys.exit(f"at byte {i + k} of the capture the render is not found again within a second "
                     f"after its byte {j + k}")
        jumps += 1
        skipped += (to - (j + k)) // FRAME
        i += k
        j = to
    if skipped > max_skipped:
        sys.exit(f"{jumps} jumps passed over {skipped} frames, more than {max_skipped}")
    print(f"render frame {lead_frames} first; {jumps} jumps over {skipped} frames")


main()
