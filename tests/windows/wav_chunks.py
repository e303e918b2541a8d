"""The sound of a WAV file, for the wine stage's helpers that match a capture
against the offline render."""
import os
import struct
import sys


def wav_data(path):
    """The bytes of the file's data chunk; exits naming the script when it has none."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    sys.exit(f"{os.path.basename(sys.argv[0])}: no data chunk in {path}")
