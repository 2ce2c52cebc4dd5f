"""A fresh emulated phone for one end-to-end test: its own device folder, the real programs, devicectl."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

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
