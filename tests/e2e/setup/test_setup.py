"""The settings screen on a fresh headless phone, opened from the quick menu with the bottom corner button and
driven by keys: the picture size set to 1 MP shows in the next picture's EXIF data, the screen's texts follow
the device's language, and "Reset settings" writes the defaults back into the registry."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import SETTINGS_KEY, PictureTest, exif, whole_jpeg  # noqa: E402

# The bottom corner button (menu): a touch in the right-hand column below y 400.
BOTTOM_CORNER = (760, 440)


class SetupTest(PictureTest):
    def key(self, name, times=1):
        for _ in range(times):
            self.device.ctl("key", "press", name)
            time.sleep(0.3)

    def corner(self):
        self.device.ctl("touch", "down", *BOTTOM_CORNER)
        time.sleep(0.2)
        self.device.ctl("touch", "up", *BOTTOM_CORNER)
        time.sleep(0.6)

    def open_setup(self):
        """The quick menu, then the settings screen on the page of the capture mode."""
        self.corner()
        self.corner()
        time.sleep(1.0)

    def registry(self, name):
        result = self.device.ctl("reg", "get", SETTINGS_KEY, name, check=False)
        match = re.search(r"(0x[0-9a-fA-F]+|\d+)\s*$", result.stdout.strip())
        return int(match.group(1), 0) if result.returncode == 0 and match else None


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
        # The row's value now reads "1 MP".
        self.assertNotEqual(before[282][600:700], self.screenshot("chosen.png")[282][600:700])
        # The camera key leaves the settings for the photo screen; the next picture has the new size.
        self.key("camera-half")
        time.sleep(1.5)
        self.shoot()
        path = self.picture(1)
        self.assertTrue(self.device.wait_for(lambda: whole_jpeg(path), 20.0), f"no picture at {path}")
        tags = exif(path, "File:ImageWidth", "File:ImageHeight")
        self.assertEqual(tags.get("ImageWidth"), 1024)
        self.assertIn(tags.get("ImageHeight"), (768, 640))


class LanguageOfTheDevice(SetupTest):
    def setup_screenshot(self, name):
        process = self.live()
        self.open_setup()
        return process, self.screenshot(name)

    def test_the_screen_shows_the_texts_of_the_language(self):
        process, english = self.setup_screenshot("english.png")
        self.quit(process)
        with open(os.path.join(self.device.root, "device.conf"), "a") as f:
            f.write("uiLanguage=0x0407\n")
        _, german = self.setup_screenshot("german.png")
        # The page title and the labels of the rows lie in the list (x 152 to 698).
        differing = sum(1 for y in range(28, 440, 2) for x in range(160, 700, 2) if english[y][x] != german[y][x])
        self.assertGreater(differing, 200, "the settings texts did not change with the language")


class ResetSettings(SetupTest):
    settings = {"self_timer": 2, "quality": 2, "size": 3, "PROPERTY_GEN_GPS": 1}

    def test_reset_writes_the_defaults_back(self):
        self.live()
        self.open_setup()
        # From the Photo page up to the General tab, into its list, down to "Reset settings" (row 6); the
        # question's last button is No, the one before it Yes.
        self.key("down")
        self.key("up")
        self.key("right")
        self.key("down", 6)
        self.key("action")
        self.key("action")
        self.key("left")
        self.key("action")
        # The defaults of the settings store.
        expected = {"PROPERTY_GEN_SELF_TIMER": 0, "PROPERTY_PHOTO_QUALITY": 1, "PROPERTY_PHOTO_PICTURE_SIZE": 0,
                    "PROPERTY_GEN_GPS": 0}
        self.assertTrue(self.device.wait_for(
            lambda: all(self.registry(name) == value for name, value in expected.items()), 10.0),
            {name: self.registry(name) for name in expected})


if __name__ == "__main__":
    unittest.main()
