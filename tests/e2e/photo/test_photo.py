"""The first picture on a fresh headless phone: one shot with its EXIF data, the 10-second self-timer on the
device clock, and a multi-shot series with consecutive numbers."""

import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest, pixel  # noqa: E402

SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
# "\My Documents\My Pictures" + the camera folder name of the English texts.
PICTURES = ("root", "My Documents", "My Pictures", "Camera")


class PhotoTest(DeviceTest):
    def folder(self):
        return os.path.join(self.device.root, *PICTURES, "100TAVLO")

    def picture(self, number):
        return os.path.join(self.folder(), f"DSC_{number:04d}.jpg")

    def pictures(self):
        if not os.path.isdir(self.folder()):
            return []
        return sorted(name for name in os.listdir(self.folder()) if re.fullmatch(r"DSC_\d{4}\.jpg", name))

    def set_setting(self, name, value):
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", SETTINGS_KEY, name, "dword", value)

    def first_screen_shown(self):
        # The photo screen is up once the live picture shows in the viewfinder (the corners may be dark).
        shot = os.path.join(self.device.root, "probe.png")
        if self.device.ctl("screenshot", shot, check=False).returncode != 0:
            return False
        return any(pixel(shot, x, 240) != (0, 0, 0) for x in (200, 400, 600))

    def live(self):
        self.boot()
        # The photo screen shows the live picture once the viewfinder opened; give it the moment it needs.
        time.sleep(1.0)

    def complete(self, path, timeout=20.0):
        """True once the file exists with a whole JPEG in it (written under another name, then renamed)."""
        def whole():
            if not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                data = f.read()
            return data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"
        return self.device.wait_for(whole, timeout)

    def shoot(self):
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")


class SingleShot(PhotoTest):
    def test_one_shot_gives_the_first_picture_with_its_exif(self):
        self.live()
        self.shoot()
        path = self.picture(1)
        self.assertTrue(self.complete(path), f"no picture at {path}")
        self.assertEqual(self.pictures(), ["DSC_0001.jpg"])
        result = subprocess.run(["exiftool", "-json", "-Make", "-Model", "-Software", path], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        tags = json.loads(result.stdout)[0]
        self.assertEqual(tags.get("Make"), "Pelmora")
        self.assertEqual(tags.get("Model"), "TAVELO T1")
        self.assertEqual(tags.get("Software"), "TaveloCamera")


class SelfTimer(PhotoTest):
    def test_ten_second_timer_shoots_after_ten_seconds_of_device_time(self):
        self.set_setting("PROPERTY_GEN_SELF_TIMER", 2)
        self.live()
        self.device.ctl("clock", "manual")
        self.device.ctl("key", "down", "camera-full")
        self.device.ctl("key", "up", "camera-full")
        # Device time moves in small steps: each tick of the countdown sets the next one when it runs.
        for _ in range(36):  # 9 s
            self.device.ctl("clock", "advance", 250)
            time.sleep(0.05)
        time.sleep(0.5)
        self.assertEqual(self.pictures(), [], "the picture came before ten seconds")
        for _ in range(60):
            self.device.ctl("clock", "advance", 250)
            time.sleep(0.05)
            if self.pictures():
                break
        self.assertTrue(self.complete(self.picture(1)), "no picture after the countdown")


class MultiShot(PhotoTest):
    def test_holding_the_key_takes_pictures_with_consecutive_numbers(self):
        self.set_setting("PROPERTY_PHOTO_SHOOT_MODE", 1)
        self.live()
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        self.assertTrue(self.device.wait_for(lambda: len(self.pictures()) >= 3, 40.0), "no series of pictures")
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        time.sleep(2.0)
        names = self.pictures()
        self.assertEqual(names, [f"DSC_{n:04d}.jpg" for n in range(1, len(names) + 1)])
        for name in names:
            self.assertTrue(self.complete(os.path.join(self.folder(), name), 5.0), name)


if __name__ == "__main__":
    unittest.main()
