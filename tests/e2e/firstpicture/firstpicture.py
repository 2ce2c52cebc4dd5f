"""Shared pieces of the first-picture tests: a device that takes pictures, and readers for what it wrote."""

import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest, pixel, read_png  # noqa: E402

SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
ZOOM_IN = "volume-down"  # virtual key 0x76 zooms in on the photo screen, 0x75 zooms out
PROPERTY = {
    "self_timer": "PROPERTY_GEN_SELF_TIMER",
    "save_to": "PROPERTY_GEN_SAVE_TO",
    "aspect": "PROPERTY_PHOTO_ASPECT_RATIO",
    "size": "PROPERTY_PHOTO_PICTURE_SIZE",
    "quality": "PROPERTY_PHOTO_QUALITY",
    "shoot_mode": "PROPERTY_PHOTO_SHOOT_MODE",
    "date_stamp": "PROPERTY_PHOTO_TIME_DATE",
}


def language_text(langid, text_id):
    """Text `text_id` of the camera's language file for `langid` (such as 0x0407)."""
    path = os.path.join(SOURCE_ROOT, "data", "languages", f"Camera{langid:04X}.txt")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\t" not in line:
                continue
            number, text = line.rstrip("\n").split("\t", 1)
            if number.strip() == str(text_id):
                return text
    raise KeyError(f"no text {text_id} in {path}")


def whole_jpeg(path):
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        data = f.read()
    return data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"


def exif(path, *tags):
    result = subprocess.run(["exiftool", "-json", "-n", *[f"-{t}" for t in tags], path], capture_output=True,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"exiftool {path}: {result.stderr}")
    return json.loads(result.stdout)[0]


def jpeg_size(path):
    """(width, height) from the JPEG's own frame header."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            raise AssertionError(f"{path}: no marker at {pos}")
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[pos + 5:pos + 9])
            return width, height
        pos += 2 + length
    raise AssertionError(f"{path}: no frame header")


def decode(path):
    """(width, height, RGB bytes) of a JPEG, through djpeg."""
    result = subprocess.run(["djpeg", "-pnm", path], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"djpeg {path}: {result.stderr!r}")
    data = result.stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6":
        raise AssertionError(f"{path}: not a colour picture")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def write_png(path, width, height, colour):
    """A flat picture of one colour, for a still scene in front of the camera."""
    row = b"\x00" + bytes(colour) * width
    raw = row * height

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


class PictureTest(DeviceTest):
    """A fresh phone whose camera takes pictures; the settings are written before the camera starts."""
    settings = {}
    language = None

    def setUp(self):
        if self.language is not None:
            self.conf = dict(self.conf or {}, uiLanguage=f"0x{self.language:04x}")
        super().setUp()
        for name, value in self.settings.items():
            self.set_setting(name, value)

    def set_setting(self, name, value):
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", SETTINGS_KEY, PROPERTY.get(name, name), "dword", value)

    def camera_folder(self):
        return language_text(self.language, 2) if self.language is not None else "Camera"

    def phone_folder(self, number=100):
        return os.path.join(self.device.root, "root", "My Documents", "My Pictures", self.camera_folder(),
                            f"{number}TAVLO")

    def card_folder(self, number=100):
        return os.path.join(self.device.root, "card", "DCIM", f"{number}TAVLO")

    def picture(self, number, folder=None):
        return os.path.join(folder or self.phone_folder(), f"DSC_{number:04d}.jpg")

    def all_pictures(self):
        """Every JPEG anywhere on the phone memory and the card, as paths relative to the device folder."""
        found = []
        for volume in ("root", "card"):
            for directory, _, names in os.walk(os.path.join(self.device.root, volume)):
                found += [os.path.relpath(os.path.join(directory, n), self.device.root)
                          for n in names if n.lower().endswith(".jpg")]
        return sorted(found)

    def pictures(self, folder=None):
        folder = folder or self.phone_folder()
        if not os.path.isdir(folder):
            return []
        return sorted(n for n in os.listdir(folder) if n.startswith("DSC_") and n.endswith(".jpg"))

    def first_screen_shown(self):
        # The photo screen is up once the live picture shows in the viewfinder (the corners may be dark).
        shot = os.path.join(self.device.root, "probe.png")
        if self.device.ctl("screenshot", shot, check=False).returncode != 0:
            return False
        return any(pixel(shot, x, 240) != (0, 0, 0) for x in (200, 400, 600))

    def live(self):
        process = self.boot()
        # The viewfinder opens a moment after the photo screen is pushed.
        time.sleep(1.0)
        return process

    def focus(self):
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)

    def shoot(self):
        """A half press, a full press and both released: one picture."""
        self.focus()
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")

    def shoot_and_wait(self, path, timeout=20.0):
        self.shoot()
        self.assertTrue(self.device.wait_for(lambda: whole_jpeg(path), timeout), f"no picture at {path}")
        # The frozen picture stays for a second before the viewfinder runs again.
        time.sleep(1.5)

    def quit(self, process):
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)

    def screenshot(self, name="screen.png"):
        path = os.path.join(self.device.root, name)
        self.device.ctl("screenshot", path)
        return read_png(path)[2]
