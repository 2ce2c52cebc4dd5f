"""The settings screen on a fresh headless phone, opened from the quick menu with the bottom corner button and
driven by keys: the picture size set to 1 MP shows in the next picture's EXIF data, the screen's texts follow
the device's language, and "Reset settings" writes every default back into the registry."""

import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest, pixel, read_png  # noqa: E402

SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
PICTURES = ("root", "My Documents", "My Pictures", "Camera", "100TAVLO")
# The bottom corner button (menu): a touch in the right-hand column below y 400.
BOTTOM_CORNER = (760, 440)


class SetupTest(DeviceTest):
    def live(self):
        self.boot()
        time.sleep(1.0)

    def key(self, name, times=1):
        for _ in range(times):
            self.device.ctl("key", "press", name)
            time.sleep(0.25)

    def corner(self):
        self.device.ctl("touch", "down", *BOTTOM_CORNER)
        time.sleep(0.2)
        self.device.ctl("touch", "up", *BOTTOM_CORNER)
        time.sleep(0.6)

    def screenshot(self, name):
        path = os.path.join(self.device.root, name)
        self.device.ctl("screenshot", path)
        return path

    def open_setup(self):
        """Quick menu, then the settings screen on the page of the capture mode."""
        self.corner()
        self.corner()
        time.sleep(0.5)

    def registry(self, name):
        result = self.device.ctl("reg", "get", SETTINGS_KEY, name, check=False)
        match = re.search(r"(0x[0-9a-fA-F]+|\d+)\s*$", result.stdout.strip())
        return int(match.group(1), 0) if result.returncode == 0 and match else None

    def pictures(self):
        folder = os.path.join(self.device.root, *PICTURES)
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, n) for n in os.listdir(folder) if re.fullmatch(r"DSC_\d{4}\.jpg", n))

    def complete(self, path, timeout=20.0):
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


class PictureSizeByKeys(SetupTest):
    def test_one_megapixel_chosen_by_keys_reaches_the_next_picture(self):
        self.live()
        self.open_setup()
        before = self.screenshot("setup.png")
        # Tabs: show the focus, enter the Photo page; down twice to "Picture size", open it; down twice from
        # "3 MP" to "1 MP", choose it.
        self.key("down")
        self.key("right")
        self.key("down", 2)
        self.key("action")
        self.key("down", 2)
        self.key("action")
        self.assertTrue(self.device.wait_for(lambda: self.registry("PROPERTY_PHOTO_PICTURE_SIZE") == 2, 5.0),
                        "the picture size was not stored")
        self.assertNotEqual(pixel(before, 600, 290), pixel(self.screenshot("chosen.png"), 600, 290))
        # The camera key leaves the settings for the photo screen; the next picture has the new size.
        self.key("camera-half")
        time.sleep(1.5)
        self.shoot()
        self.assertTrue(self.device.wait_for(lambda: self.pictures(), 20.0), "no picture")
        path = self.pictures()[0]
        self.assertTrue(self.complete(path))
        result = subprocess.run(["exiftool", "-json", "-n", "-File:ImageWidth", "-File:ImageHeight", path],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        tags = json.loads(result.stdout)[0]
        self.assertEqual(tags.get("ImageWidth"), 1024)
        self.assertIn(tags.get("ImageHeight"), (768, 640))


class LanguageOfTheDevice(SetupTest):
    def setup_screenshot(self, name):
        self.live()
        self.open_setup()
        return self.screenshot(name)

    def restart_in(self, language):
        self.device.ctl("key", "press", "escape")
        self.assertTrue(self.device.wait_window("TaveloCamera", gone=True, timeout=30))
        for process in self.device.processes:
            process.wait(timeout=60)
        with open(os.path.join(self.device.root, "device.conf"), "a") as f:
            f.write(f"uiLanguage={language}\n")

    def test_the_screen_shows_the_texts_of_the_language(self):
        english = self.setup_screenshot("english.png")
        self.restart_in("0x0407")
        german = self.setup_screenshot("german.png")
        # The page title and the labels of the rows lie in the list (x 152 to 698).
        _, _, rows_en = read_png(english)
        _, _, rows_de = read_png(german)
        differing = sum(1 for y in range(28, 440, 2) for x in range(160, 700, 2) if rows_en[y][x] != rows_de[y][x])
        self.assertGreater(differing, 200, "the settings texts did not change with the language")


class ResetSettings(SetupTest):
    def test_reset_writes_every_default_back(self):
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        for name, value in (("PROPERTY_GEN_SELF_TIMER", 2), ("PROPERTY_PHOTO_QUALITY", 2),
                            ("PROPERTY_PHOTO_PICTURE_SIZE", 3), ("PROPERTY_GEN_GPS", 1)):
            self.device.ctl("reg", "set", SETTINGS_KEY, name, "dword", value)
        self.live()
        self.open_setup()
        # From the Photo page up to the General tab, into its list, down to "Reset settings" (row 6), Yes.
        self.key("down")
        self.key("up")
        self.key("right")
        self.key("down", 6)
        self.key("action")
        self.key("action")  # focuses the last button, No
        self.key("left")    # Yes
        self.key("action")
        # The defaults of the settings store.
        expected = {"PROPERTY_GEN_SELF_TIMER": 0, "PROPERTY_PHOTO_QUALITY": 1, "PROPERTY_PHOTO_PICTURE_SIZE": 0,
                    "PROPERTY_GEN_GPS": 0}
        self.assertTrue(self.device.wait_for(
            lambda: all(self.registry(name) == value for name, value in expected.items()), 10.0),
            {name: self.registry(name) for name in expected})


if __name__ == "__main__":
    unittest.main()
