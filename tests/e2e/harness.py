"""The helper layer of every end-to-end test: a fresh emulated phone (its own device folder, the real programs,
devicectl), a camera that takes pictures, and readers for what it wrote and showed."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

IMAGE = os.environ["TAVELO_IMAGE_ROOT"]
BIN = os.environ["TAVELO_BIN_DIR"]
APP_DIR = os.path.join(IMAGE, "Program Files", "TaveloCamera")
SNAPSTART = os.path.join(APP_DIR, "Snapstart")
DEVICECTL = os.path.join(BIN, "devicectl")


class Device:
    def __init__(self, conf=None):
        self.root = tempfile.mkdtemp(prefix="tavelo-e2e-")
        if conf:
            with open(os.path.join(self.root, "device.conf"), "w") as f:
                for key, value in conf.items():
                    f.write(f"{key}={value}\n")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless", TAVELO_IMAGE_ROOT=IMAGE)
        self.processes = []

    def start(self, *args):
        """Starts Snapstart with its command-line words; returns the process."""
        process = subprocess.Popen([SNAPSTART, *args], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        self.processes.append(process)
        return process

    def ctl(self, *args, check=True, timeout=60):
        result = subprocess.run([DEVICECTL, "--device", self.root, *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"devicectl {' '.join(map(str, args))}: {result.stdout}{result.stderr}")
        return result

    def wait_window(self, window_class, gone=False, timeout=20):
        args = ["wait", "window", window_class, "--timeout", timeout]
        if gone:
            args.append("--gone")
        return self.ctl(*args, check=False).returncode == 0

    def journal(self):
        path = os.path.join(self.root, "journal.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def journal_of(self, kind):
        return [entry for entry in self.journal() if entry.get("kind") == kind]

    def wait_for(self, predicate, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.05)
        return predicate()

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        if os.environ.get("TAVELO_E2E_KEEP"):
            print(f"device folder kept: {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


class DeviceTest(unittest.TestCase):
    conf = None

    def setUp(self):
        self.device = Device(self.conf)
        self.addCleanup(self.device.close)
        self.addCleanup(self.report_failure)

    def report_failure(self):
        """After a failed test: the end of the journal and what the programs printed, for the log."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None or not any(test is self for test, _ in result.failures + result.errors):
            return
        lines = [e for e in self.device.journal() if e.get("kind") not in ("screenshot", "paint")]
        print(f"--- last journal lines of {self.id()}:")
        for entry in lines[-30:]:
            print(json.dumps(entry))
        for process in self.device.processes:
            if process.poll() is None:
                process.kill()
            try:
                output, _ = process.communicate(timeout=5)
            except (subprocess.TimeoutExpired, ValueError):
                continue
            if output:
                print(f"--- output of {' '.join(process.args)} (exit {process.returncode}):")
                print("\n".join(output.splitlines()[-30:]))

    def boot(self, *args):
        process = self.device.start(*args)
        self.assertTrue(self.device.wait_window("TaveloCamera"), "the camera window never appeared")
        # The first screen is up once the boot has pushed it and the key manager takes input.
        self.assertTrue(self.device.wait_for(lambda: self.first_screen_shown()), "no first screen")
        return process

    def first_screen_shown(self):
        """The corner buttons are drawn and the live picture runs in the viewfinder."""
        shot = os.path.join(self.device.root, "probe.png")
        if self.device.ctl("screenshot", shot, check=False).returncode != 0:
            return False
        _, _, rows = read_png(shot, rows_needed=241)
        return rows[40][760] != (0, 0, 0) and rows[240][400] != (0, 0, 0)

    def shot(self):
        """A screenshot of the device, as rows of RGB tuples; each under a new name in the device folder."""
        self.shots = getattr(self, "shots", 0) + 1
        path = os.path.join(self.device.root, f"shot{self.shots}.png")
        self.device.ctl("screenshot", path)
        return read_png(path)[2]

    def viewfinder_moves(self):
        """True when the live picture changes inside the viewfinder between two screenshots."""
        first = self.shot()
        time.sleep(0.2)
        second = self.shot()
        return any(first[y][x] != second[y][x] for y in range(8, 480, 16) for x in range(88, 720, 16))

    def assert_exits(self, process, timeout=40):
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("the camera did not shut down")
        self.assertTrue(self.device.wait_window("TaveloCamera", gone=True, timeout=5))


def read_png(png_path, rows_needed=None):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG, with the standard library only.

    With rows_needed, only that many rows from the top are decoded."""
    import struct
    import zlib
    with open(png_path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, width, height, colour_type, idat = 8, 0, 0, 0, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, _, colour_type = struct.unpack(">IIBB", chunk[:10])
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    channels = {2: 3, 6: 4}[colour_type]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, offset = [], bytearray(stride), 0
    for _ in range(height if rows_needed is None else min(height, rows_needed)):
        filter_type = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if filter_type == 1:
                line[i] = (line[i] + left) & 0xFF
            elif filter_type == 2:
                line[i] = (line[i] + up) & 0xFF
            elif filter_type == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif filter_type == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def pixel(png_path, x, y):
    """The RGB of one pixel of a PNG."""
    _, _, rows = read_png(png_path, rows_needed=y + 1)
    return rows[y][x]


SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
ZOOM_IN = "volume-down"  # virtual key 0x76 zooms in on the photo screen, 0x75 zooms out
PROPERTY = {
    "self_timer": "PROPERTY_GEN_SELF_TIMER",
    "auto_review": "PROPERTY_GEN_AUTO_REVIEW",  # 0 on, 1 off
    "save_to": "PROPERTY_GEN_SAVE_TO",
    "aspect": "PROPERTY_PHOTO_ASPECT_RATIO",
    "size": "PROPERTY_PHOTO_PICTURE_SIZE",
    "quality": "PROPERTY_PHOTO_QUALITY",
    "shoot_mode": "PROPERTY_PHOTO_SHOOT_MODE",
    "date_stamp": "PROPERTY_PHOTO_TIME_DATE",
}


def language_text(langid, text_id):
    """Text `text_id` of the camera's language file for `langid` (such as 0x0407)."""
    folder = os.path.join(SOURCE_ROOT, "data", "languages")
    wanted = f"camera{langid:04x}.txt"
    path = next((os.path.join(folder, n) for n in os.listdir(folder) if n.lower() == wanted),
                os.path.join(folder, wanted))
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
    """A fresh phone whose camera takes pictures; the settings are written before the camera starts. Auto review
    is off unless the test's settings turn it on, so the live view returns after each shot."""
    settings = {}
    language = None

    def setUp(self):
        if self.language is not None:
            self.conf = dict(self.conf or {}, uiLanguage=f"0x{self.language:04x}")
        super().setUp()
        for name, value in dict({"auto_review": 1}, **self.settings).items():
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
