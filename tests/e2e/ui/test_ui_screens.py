"""What the person sees of the user interface: the boot picture while the camera starts, then the first screen
drawn by the UI manager with its corner buttons."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from ui_device import (BACKGROUND, CORNER_PICTURES, SPLASH_ORIGIN, SPLASH_SIDE, SPLASH_STILL, SPLASH_VIDEO,  # noqa: E402
                       Shot, UiDevice, close_to, watch_screens)

# The boot picture shows for a tenth of a second or so on a fast machine: the host keeps every frame it presents
# during the boot, and they are looked at afterwards.
BOOT_FRAMES = 60


def shows_splash(shot, colour):
    x, y = SPLASH_ORIGIN
    return all(close_to(shot.pixel(px, py), colour) for px, py in ((x, y), (x + SPLASH_SIDE - 1, y + 4),
                                                                   (x + SPLASH_SIDE // 2, y + 4)))


def shows_first_screen(shot):
    # The photo screen's top corner: its exit button (picture 242).
    return close_to(shot.pixel(760, 40), CORNER_PICTURES[242])


class UiTest(unittest.TestCase):
    def setUp(self):
        self.device = UiDevice()
        self.addCleanup(self.device.close)

    def boot_pictures(self, colour):
        """Boots; the screenshots of the boot, the first of them that shows the boot picture, and the last."""
        frames = os.path.join(self.device.root, "frames")
        self.device.env["DEVICE_RECORD_FRAMES"] = frames
        self.device.env["DEVICE_RECORD_LIMIT"] = str(BOOT_FRAMES)
        self.process = self.device.start()
        last = watch_screens(self.device, shows_first_screen)
        self.assertIsNotNone(last, "the first screen with its corner buttons never showed")
        shots = [Shot(os.path.join(frames, name)) for name in sorted(os.listdir(frames)) if name.endswith(".png")]
        self.assertTrue(shots, "no frame was presented")
        with_splash = [shot for shot in shots if shows_splash(shot, colour)]
        return with_splash, last

    def quit(self):
        self.device.ctl("key", "press", "escape")
        self.process.wait(timeout=20)


class Splash(UiTest):
    def test_still_camera_boot_picture_then_first_screen(self):
        with_splash, last = self.boot_pictures(SPLASH_STILL)
        self.assertTrue(with_splash, "the boot picture never showed at (256, 96)")
        # The picture sits exactly at (256, 96) and is 288 pixels a side: around it is the overlay's fill.
        first = with_splash[0]
        x, y = SPLASH_ORIGIN
        self.assertTrue(close_to(first.pixel(x - 1, y), BACKGROUND), first.pixel(x - 1, y))
        self.assertTrue(close_to(first.pixel(x, y - 1), BACKGROUND), first.pixel(x, y - 1))
        self.assertTrue(close_to(first.pixel(x + SPLASH_SIDE - 1, y + SPLASH_SIDE - 1), SPLASH_STILL))
        self.assertTrue(close_to(first.pixel(x + SPLASH_SIDE, y + SPLASH_SIDE), BACKGROUND))
        # Once the user interface paints, the boot picture is gone.
        self.assertFalse(shows_splash(last, SPLASH_STILL))
        self.quit()


class VideoSplash(UiTest):
    def test_video_boot_picture_when_the_stored_mode_is_video(self):
        self.device.ctl("reg", "set", "HKLM\\Software\\Pelmora\\Camera", "PROPERTY_MODE", "dword", "1")
        with_splash, _ = self.boot_pictures(SPLASH_VIDEO)
        self.assertTrue(with_splash, "no video boot picture")
        self.quit()


class FirstScreen(UiTest):
    def test_corner_buttons_come_from_the_resources(self):
        self.process = self.device.start()
        last = watch_screens(self.device, shows_first_screen)
        self.assertIsNotNone(last, "no first screen")
        # The top corner shows its pressed picture while the stylus is down on it.
        self.device.ctl("touch", "down", 760, 40)
        pressed = watch_screens(self.device, lambda shot: close_to(shot.pixel(760, 40), CORNER_PICTURES[243]), 5)
        self.assertIsNotNone(pressed, "the pressed picture never showed")
        self.device.ctl("touch", "up", 760, 40)
        self.process.wait(timeout=20)


if __name__ == "__main__":
    unittest.main()
