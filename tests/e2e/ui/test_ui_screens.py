"""What the person sees of the user interface: the boot picture while the camera starts, then the first screen
drawn by the UI manager with its corner buttons."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import pixel  # noqa: E402
from ui_device import (BACKGROUND, CORNER_PICTURES, SPLASH_ORIGIN, SPLASH_SIDE, SPLASH_STILL, SPLASH_VIDEO,  # noqa: E402
                       UiDevice, close_to, watch_screens)


def shows_splash(path, colour):
    x, y = SPLASH_ORIGIN
    inside = [pixel(path, x, y), pixel(path, x + SPLASH_SIDE - 1, y + SPLASH_SIDE - 1),
              pixel(path, x + SPLASH_SIDE // 2, y + SPLASH_SIDE // 2)]
    return all(close_to(p, colour) for p in inside)


def shows_first_screen(path):
    return close_to(pixel(path, 760, 40), CORNER_PICTURES[232])


class UiTest(unittest.TestCase):
    conf = None

    def setUp(self):
        self.device = UiDevice(self.conf)
        self.addCleanup(self.device.close)


class Splash(UiTest):
    def check_boot(self, colour, *args):
        process = self.device.start(*args)
        shots = watch_screens(self.device, shows_first_screen)
        self.assertTrue(shots, "no screenshot could be taken")
        self.assertTrue(shows_first_screen(shots[-1]), "the first screen with its corner buttons never showed")
        with_splash = [path for path in shots if shows_splash(path, colour)]
        self.assertTrue(with_splash, "the boot picture never showed at (256, 96)")
        # The picture sits exactly at (256, 96): the pixels just outside it are the overlay's fill.
        first = with_splash[0]
        x, y = SPLASH_ORIGIN
        self.assertTrue(close_to(pixel(first, x - 1, y), BACKGROUND), pixel(first, x - 1, y))
        self.assertTrue(close_to(pixel(first, x, y - 1), BACKGROUND), pixel(first, x, y - 1))
        self.assertTrue(close_to(pixel(first, x + SPLASH_SIDE, y + SPLASH_SIDE), BACKGROUND))
        # Once the user interface paints, the boot picture is gone.
        self.assertFalse(shows_splash(shots[-1], colour))
        self.device.ctl("key", "press", "escape")
        process.wait(timeout=20)

    def test_still_camera_boot_picture_then_first_screen(self):
        self.check_boot(SPLASH_STILL)


class VideoSplash(UiTest):
    def test_video_boot_picture_when_the_stored_mode_is_video(self):
        self.device.ctl("reg", "set", "HKLM\\Software\\Pelmora\\Camera", "PROPERTY_MODE", "dword", "1")
        process = self.device.start()
        shots = watch_screens(self.device, shows_first_screen)
        self.assertTrue(any(shows_splash(path, SPLASH_VIDEO) for path in shots), "no video boot picture")
        self.device.ctl("key", "press", "escape")
        process.wait(timeout=20)


class FirstScreen(UiTest):
    def test_corner_buttons_come_from_the_resources_and_the_screen_background_from_the_ui_manager(self):
        process = self.device.start()
        shots = watch_screens(self.device, shows_first_screen)
        self.assertTrue(shots and shows_first_screen(shots[-1]), "no first screen")
        last = shots[-1]
        self.assertTrue(close_to(pixel(last, 400, 20), BACKGROUND), pixel(last, 400, 20))
        # The top corner shows its pressed picture while the stylus is down on it.
        self.device.ctl("touch", "down", 760, 40, check=False)
        pressed = watch_screens(self.device, lambda p: close_to(pixel(p, 760, 40), CORNER_PICTURES[141]), 5)
        self.assertTrue(pressed and close_to(pixel(pressed[-1], 760, 40), CORNER_PICTURES[141]))
        self.device.ctl("touch", "up", 760, 40, check=False)
        process.wait(timeout=20)


if __name__ == "__main__":
    unittest.main()
