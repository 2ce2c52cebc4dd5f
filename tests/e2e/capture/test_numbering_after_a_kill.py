"""Picture numbers across the camera's lives: the counters are saved at a clean shutdown, and a camera killed
before it could save them still never gives out the name of a picture already taken."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest  # noqa: E402

SETTINGS_KEY = "HKLM\\Software\\Pelmora\\Camera"
PICTURES = ("root", "My Documents", "My Pictures", "Camera", "100TAVLO")


class NumberingTest(DeviceTest):
    def folder(self):
        return os.path.join(self.device.root, *PICTURES)

    def pictures(self):
        if not os.path.isdir(self.folder()):
            return []
        return sorted(n for n in os.listdir(self.folder()) if re.fullmatch(r"DSC_\d{4}\.jpg", n))

    def read(self, name):
        with open(os.path.join(self.folder(), name), "rb") as f:
            return f.read()

    def whole(self, name):
        path = os.path.join(self.folder(), name)
        if not os.path.exists(path):
            return False
        with open(path, "rb") as f:
            data = f.read()
        return data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"

    def shoot_and_wait(self, expected):
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        self.assertTrue(self.device.wait_for(lambda: self.whole(expected), 20.0), f"no {expected}")
        # The photo screen shows the frozen picture for a moment before it takes the next one.
        time.sleep(1.5)

    def live(self):
        process = self.boot()
        time.sleep(1.0)
        return process

    def stored_counter(self):
        result = self.device.ctl("reg", "get", SETTINGS_KEY, "PROPERTY_INTERNAL_DCIM_NUM_PHOTOS", check=False)
        if result.returncode != 0:
            return None
        match = re.search(r"(0x[0-9a-fA-F]+|\d+)\s*$", result.stdout.strip())
        return int(match.group(1), 0) if match else None


class CountersSavedAtShutdown(NumberingTest):
    def test_the_next_number_is_stored_when_the_camera_closes(self):
        process = self.live()
        self.shoot_and_wait("DSC_0001.jpg")
        self.shoot_and_wait("DSC_0002.jpg")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        # Folder 100 in the high half, the next file number 3 in the low half.
        self.assertEqual(self.stored_counter(), (100 << 16) | 3)


class KilledAfterShots(NumberingTest):
    def test_a_restart_after_a_kill_takes_the_next_free_number(self):
        process = self.live()
        self.shoot_and_wait("DSC_0001.jpg")
        self.shoot_and_wait("DSC_0002.jpg")
        before = {name: self.read(name) for name in self.pictures()}
        process.kill()
        process.wait()
        self.assertNotEqual(self.stored_counter(), (100 << 16) | 3, "the counters were saved after all")

        self.live()
        self.shoot_and_wait("DSC_0003.jpg")
        self.assertEqual(self.pictures(), ["DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg"])
        for name, data in before.items():
            self.assertEqual(self.read(name), data, f"{name} was overwritten")


if __name__ == "__main__":
    unittest.main()
