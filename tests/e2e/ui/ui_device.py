"""A phone whose installed camera carries pictures of known colours, for checking what reaches the screen.

The device image is the built one, except that "\\Program Files\\TaveloCamera\\Resources\\images.blob" holds
small fixture pictures: the two splash blocks (ids 123 and 124) and flat corner-button pictures, so that a
screenshot can be compared with exact colours.
"""

import os
import shutil
import struct
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

SPLASH_STILL = (0x20, 0x60, 0xA0)
SPLASH_VIDEO = (0xA0, 0x40, 0x20)
SPLASH_ORIGIN = (256, 96)
SPLASH_SIDE = 288
BACKGROUND = (0xC9, 0xC9, 0xC9)

# Corner pictures (normal and pressed) of the kinds a first screen uses: top 1, bottom 2, 3, 6, 7.
CORNER_PICTURES = {
    232: (0x30, 0xB0, 0x40), 141: (0x10, 0x50, 0x10),
    242: (0x30, 0xB0, 0x40), 243: (0x10, 0x50, 0x10),
    1: (0xB0, 0x30, 0x90), 143: (0x50, 0x10, 0x40),
    2: (0xB0, 0x30, 0x90), 145: (0x50, 0x10, 0x40),
    3: (0xB0, 0x30, 0x90), 147: (0x50, 0x10, 0x40),
    245: (0xB0, 0x30, 0x90), 246: (0x50, 0x10, 0x40),
}


def png(width, height, rgb):
    """A flat opaque PNG."""
    row = b"\x00" + bytes([rgb[0], rgb[1], rgb[2], 0xFF]) * width
    raw = row * height

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def splash_block(rgb):
    pixel = struct.pack("<I", 0xFF000000 | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2])
    return pixel * (SPLASH_SIDE * SPLASH_SIDE)


def images_blob():
    entries = [(123, splash_block(SPLASH_STILL)), (124, splash_block(SPLASH_VIDEO))]
    entries += [(picture, png(80, 80, rgb)) for picture, rgb in CORNER_PICTURES.items()]
    out = struct.pack("<II", 0xDEADC0DE, len(entries))
    for picture, payload in entries:
        out += struct.pack("<II", picture, len(payload))
    for _, payload in entries:
        out += payload
    return out


def fixture_image():
    """A device image that shares the built one's libraries and holds the fixture pictures."""
    root = tempfile.mkdtemp(prefix="tavelo-ui-image-")
    for folder in os.listdir(harness.IMAGE):
        source = os.path.join(harness.IMAGE, folder)
        if folder == "Program Files":
            shutil.copytree(source, os.path.join(root, folder))
        else:
            os.symlink(source, os.path.join(root, folder))
    resources = os.path.join(root, "Program Files", "TaveloCamera", "Resources")
    os.makedirs(resources, exist_ok=True)
    with open(os.path.join(resources, "images.blob"), "wb") as f:
        f.write(images_blob())
    return root


class UiDevice(harness.Device):
    """A fresh phone running the camera from the fixture image."""

    def __init__(self, conf=None):
        super().__init__(conf)
        self.image = fixture_image()
        self.env["TAVELO_IMAGE_ROOT"] = self.image
        self.snapstart = os.path.join(self.image, "Program Files", "TaveloCamera", "Snapstart")

    def start(self, *args):
        import subprocess
        process = subprocess.Popen([self.snapstart, *args], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        self.processes.append(process)
        return process

    def screenshot(self, name):
        path = os.path.join(self.root, name)
        if self.ctl("screenshot", path, check=False).returncode != 0:
            return None
        return path

    def close(self):
        super().close()
        shutil.rmtree(self.image, ignore_errors=True)


class Shot:
    """A screenshot whose rows are decoded only as far down as a pixel is asked for (the whole picture takes
    about a second in plain Python)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:8] == b"\x89PNG\r\n\x1a\n"
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            chunk = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, _, colour_type = struct.unpack(">IIBB", chunk[:10])
                self.channels = {2: 3, 6: 4}[colour_type]
            elif kind == b"IDAT":
                idat += chunk
            pos += 12 + length
        self.raw = zlib.decompress(idat)
        self.rows = []

    def _decode_to(self, y):
        stride = self.width * self.channels
        c = self.channels
        while len(self.rows) <= y:
            index = len(self.rows)
            offset = index * (stride + 1)
            filter_type = self.raw[offset]
            line = bytearray(self.raw[offset + 1:offset + 1 + stride])
            previous = self.rows[-1] if self.rows else bytearray(stride)
            if filter_type == 1:
                for i in range(c, stride):
                    line[i] = (line[i] + line[i - c]) & 0xFF
            elif filter_type == 2:
                for i in range(stride):
                    line[i] = (line[i] + previous[i]) & 0xFF
            elif filter_type == 3:
                for i in range(stride):
                    left = line[i - c] if i >= c else 0
                    line[i] = (line[i] + (left + previous[i]) // 2) & 0xFF
            elif filter_type == 4:
                for i in range(stride):
                    left = line[i - c] if i >= c else 0
                    up = previous[i]
                    up_left = previous[i - c] if i >= c else 0
                    p = left + up - up_left
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                    predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                    line[i] = (line[i] + predictor) & 0xFF
            self.rows.append(line)

    def pixel(self, x, y):
        self._decode_to(y)
        row = self.rows[y]
        return tuple(row[x * self.channels:x * self.channels + 3])


def close_to(actual, expected, tolerance=6):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def watch_screens(device, until, timeout=20.0):
    """Takes screenshots one after another until `until(Shot)` holds; the last Shot, or None."""
    deadline = time.monotonic() + timeout
    count = 0
    while time.monotonic() < deadline:
        path = device.screenshot(f"watch-{count}.png")
        count += 1
        if path:
            shot = Shot(path)
            if until(shot):
                return shot
        else:
            time.sleep(0.02)
    return None
