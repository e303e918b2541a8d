#!/usr/bin/env python3
"""How far the picture is ahead of the sound heard, at each checkpoint of the
sync test (sound_sync_e2e.sh).
Usage: sync_offsets.py RENDER.raw MATCHES TOLERANCE_MS CHECKPOINT...
A CHECKPOINT is NAME:SHOTS:RECORDING: the output of `sync_probe shoot` and
the sound server's recording it watched. MATCHES holds `sync_probe match`'s
lines (the picture's time in the driven run, for each screenshot).

The heard time at a wall-clock moment: the recording grows in chunks, each a
little after the sink played it, so the chunk that arrived soonest after its
sound fixes how far the recording reaches at each moment; the recording's
last bytes there are found in the render (raw 16-bit stereo at 44100 Hz).
Screenshots whose best frame strays from the clock (a look-alike frame) are
left out and counted. Prints each checkpoint's median offset and its
screenshots' spread; status 1 when a median lies outside the tolerance or
fewer than half of a checkpoint's screenshots could be placed."""
import statistics
import sys

RATE = 44100
FRAME = 4
BYTES_PER_SECOND = RATE * FRAME
KEY_BYTES = BYTES_PER_SECOND // 4  # a quarter of a second of sound to find
STRAY_SECONDS = 0.1


def read_shots(path):
    shots, growth = [], []
    for line in open(path):
        words = line.split()
        if words[0] == "shot":
            shots.append((int(words[1]), (int(words[2]) + int(words[3])) / 2e9))
        elif words[0] == "grew":
            growth.append((int(words[1]) / 1e9, int(words[2])))
    return shots, growth


def recording_lead(growth, moment):
    """Seconds of recording there are at wall-clock time 0, taken from the
    growth within half a second of the moment that came soonest after its
    sound (a sink that catches up after a hiccup records faster for a while)."""
    return max(size / BYTES_PER_SECOND - time for time, size in growth
               if abs(time - moment) < 0.5)


def heard_seconds(recording, render, size, near_seconds):
    """Where in the render the recording's first size bytes end, taking the
    place nearest to near_seconds where its last KEY_BYTES occur."""
    size -= size % FRAME
    if size < KEY_BYTES:
        return None
    key = recording[size - KEY_BYTES:size]
    if key.count(0) == len(key):
        return None  # silence: nothing to place
    best = None
    at = render.find(key)
    while at >= 0:
        if at % FRAME == 0:
            seconds = (at + KEY_BYTES) / BYTES_PER_SECOND
            if best is None or abs(seconds - near_seconds) < abs(best - near_seconds):
                best = seconds
        at = render.find(key, at + 1)
    return best


def main():
    render = open(sys.argv[1], "rb").read()
    pictures = {}
    for line in open(sys.argv[2]):
        path, seconds, share = line.split()
        pictures[path] = (float(seconds), float(share))
    tolerance = float(sys.argv[3]) / 1000
    failed = False
    for checkpoint in sys.argv[4:]:
        name, shots_path, recording_path = checkpoint.split(":")
        shots, growth = read_shots(shots_path)
        recording = open(recording_path, "rb").read()
        prefix = shots_path[:-len(".shots")]
        placed = [(time, *pictures[f"{prefix}-{index}.bgra"]) for index, time in shots]
        placed = [(time, picture) for time, picture, share in placed if share > 0.5]
        # The picture follows the clock; a screenshot whose best frame strays
        # from that was matched to a look-alike frame elsewhere (the scene
        # can look much the same for a while), not measured.
        lag = statistics.median(picture - time for time, picture in placed) if placed else 0
        strays = [p for p in placed if abs(p[1] - p[0] - lag) > STRAY_SECONDS]
        offsets = []
        for time, picture in placed:
            if (time, picture) in strays:
                continue
            size = int((time + recording_lead(growth, time)) * BYTES_PER_SECOND)
            heard = heard_seconds(recording, render, min(size, len(recording)), picture)
            if heard is not None:
                offsets.append(picture - heard)
        if len(offsets) < len(shots) // 2 + 1:
            print(f"{name}: only {len(offsets)} of {len(shots)} screenshots could be placed")
            failed = True
            continue
        median = statistics.median(offsets)
        spread = max(offsets) - min(offsets)
        each = " ".join(f"{offset * 1000:+.0f}" for offset in offsets)
        print(f"{name}: picture ahead of the sound by {median * 1000:+.0f} ms "
              f"(median of {len(offsets)}, spread {spread * 1000:.0f} ms: {each}"
              f"{f'; {len(strays)} matched to look-alike frames left out' if strays else ''})")
        failed |= abs(median) > tolerance
    sys.exit(1 if failed else 0)


main()
