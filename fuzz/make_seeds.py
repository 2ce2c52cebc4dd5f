"""Writes the fuzzers' seeds from the reader corpus (camera/storage/tests/corpus): JPEG files cut after their
header segments, EXIF blocks and TIFF files, and clips whose mdat box is emptied. Run from this folder with the
corpus in place; exiftool extracts the EXIF blocks."""
import glob
import os
import shutil
import struct
import subprocess

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "camera", "storage", "tests", "corpus")
HERE = os.path.dirname(os.path.abspath(__file__))


def out(reader, name):
    folder = os.path.join(HERE, "seeds", reader)
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


for path in sorted(glob.glob(os.path.join(CORPUS, "*.jpg"))):
    data = open(path, "rb").read()
    position = 2
    while position + 4 <= len(data):
        marker, length = struct.unpack(">HH", data[position:position + 4])
        if marker == 0xFFDA:
            break
        position += length + 2
    open(out("jpeg", os.path.basename(path)), "wb").write(data[:position + 64])
    block = subprocess.run(["exiftool", "-b", "-EXIF", path], capture_output=True).stdout
    if block:
        open(out("tiff", os.path.splitext(os.path.basename(path))[0] + ".exif"), "wb").write(block)

for path in sorted(glob.glob(os.path.join(CORPUS, "*.tif"))):
    shutil.copy(path, out("tiff", os.path.basename(path)))

for path in sorted(glob.glob(os.path.join(CORPUS, "*.mp4")) + glob.glob(os.path.join(CORPUS, "*.3gp"))):
    data = open(path, "rb").read()
    position, result = 0, b""
    while position + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[position:position + 8])
        result += struct.pack(">I4s", 8, kind) if kind == b"mdat" else data[position:position + size]
        position += size
    open(out("clip", os.path.basename(path)), "wb").write(result)
