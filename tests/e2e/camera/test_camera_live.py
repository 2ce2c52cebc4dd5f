"""The live viewfinder on a fresh headless phone: the moving scene, focus brackets, effects, device policy."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import SETTINGS_KEY, DeviceTest, read_png  # noqa: E402

# The 4:3 viewfinder of the first screen, on the 800 x 480 screen.
VF_LEFT, VF_TOP, VF_RIGHT, VF_BOTTOM = 80, 0, 720, 480
POLICY_KEY = r"HKLM\System\Pictures\Camera\OEM\DisablingConditions"


def inside(x, y):
    return VF_LEFT <= x < VF_RIGHT and VF_TOP <= y < VF_BOTTOM


class CameraTest(DeviceTest):
    def live(self):
        """Boots the camera and waits until the scene shows in the viewfinder."""
        process = self.boot()
        self.assertTrue(self.device.wait_for(lambda: self.viewfinder_moves(), timeout=20),
                        "the viewfinder never showed a moving picture")
        return process


class LiveViewfinder(CameraTest):
    def test_scene_moves_inside_the_viewfinder_only(self):
        self.live()
        first = self.shot()
        time.sleep(0.2)
        second = self.shot()
        changed_inside = sum(1 for y in range(480) for x in range(VF_LEFT, VF_RIGHT, 4)
                             if first[y][x] != second[y][x])
        changed_outside = [(x, y) for y in range(480) for x in range(800)
                           if not inside(x, y) and first[y][x] != second[y][x]]
        self.assertGreater(changed_inside, 100)
        self.assertEqual(changed_outside, [])
        # The bands beside the 4:3 picture are black; the colour key itself never shows.
        self.assertEqual(first[240][40], (0, 0, 0))
        key = sum(1 for y in range(0, 480, 8) for x in range(VF_LEFT, VF_RIGHT, 8) if first[y][x] == (15, 0, 15))
        self.assertEqual(key, 0)


def bracket_pixels(rows, colour, tolerance=40):
    """Pixels of the colour on the arms of the 60 x 60 frame around the screen centre."""
    count = 0
    for x in range(370, 431):
        for y in (210, 211, 269, 270):
            if all(abs(a - b) <= tolerance for a, b in zip(rows[y][x], colour)):
                count += 1
    return count


def green_pixels(rows):
    """Pure green pixels in the viewfinder: the locked brackets, around the frame or the reported zones."""
    return sum(1 for y in range(VF_TOP, VF_BOTTOM) for x in range(VF_LEFT, VF_RIGHT) if rows[y][x] == (0, 255, 0))


class HalfPressFocus(CameraTest):
    def test_half_press_shows_the_brackets_and_the_lock(self):
        self.live()
        before = green_pixels(self.shot())
        self.device.ctl("key", "down", "camera-half")
        locked = self.device.wait_for(lambda: green_pixels(self.shot()) >= before + 60, timeout=15)
        self.assertTrue(locked, "no green focus brackets after a half press")
        self.device.ctl("key", "up", "camera-half")
        self.assertTrue(self.device.wait_for(lambda: green_pixels(self.shot()) <= before + 5, timeout=10))

    def test_focus_that_fails_shows_no_lock(self):
        self.device.ctl("focusable", "no")
        self.live()
        self.device.ctl("key", "down", "camera-half")
        focusing = self.device.wait_for(lambda: bracket_pixels(self.shot(), (255, 255, 255), 10) >= 20, timeout=10)
        self.assertTrue(focusing, "no white focus brackets while focusing")
        time.sleep(1.5)
        self.assertEqual(bracket_pixels(self.shot(), (0, 255, 0)), 0)


class Effect(CameraTest):
    def test_mono_effect_from_the_settings_shows_grey(self):
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        # PROPERTY_PHOTO_EFFECT 4 is the black-and-white effect.
        self.device.ctl("reg", "set", SETTINGS_KEY, "PROPERTY_PHOTO_EFFECT", "dword", 4)
        self.live()
        rows = self.shot()
        samples = [rows[y][x] for y in range(20, 460, 20) for x in range(100, 700, 20)]
        coloured = [p for p in samples if max(p) - min(p) > 24]
        self.assertLess(len(coloured), len(samples) // 20, f"colour in the mono viewfinder: {coloured[:5]}")

    def test_without_an_effect_the_scene_has_colour(self):
        self.live()
        rows = self.shot()
        samples = [rows[y][x] for y in range(20, 460, 20) for x in range(100, 700, 20)]
        self.assertGreater(sum(1 for p in samples if max(p) - min(p) > 24), len(samples) // 10)


class Policy(CameraTest):
    def test_policy_closes_the_viewfinder_and_refuses_the_next_open(self):
        self.device.ctl("reg", "set", POLICY_KEY, "CSPValue", "dword", 0)
        self.device.env["TAVELO_TRACE"] = "1"
        process = self.live()
        self.device.ctl("reg", "set", POLICY_KEY, "CSPValue", "dword", 1)
        self.assertTrue(self.device.wait_for(lambda: not self.viewfinder_moves(), timeout=10),
                        "the viewfinder still runs under the policy")
        # The quick menu and back: the photo screen opens its viewfinder again, which the policy refuses.
        self.device.ctl("tap", 760, 440)
        time.sleep(0.5)
        self.device.ctl("tap", 760, 40)
        time.sleep(0.5)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        output = process.stdout.read()
        self.assertIn("Viewfinder open answered 7", output)


class PresentedFrames(CameraTest):
    def test_presented_frame_is_the_whole_screen_once_still(self):
        """The presenter composes again only what changed (new video frames, the focus brackets); whenever the screen
        is still, the frame it presented last equals the screen composed whole for a screenshot."""
        frames = os.path.join(self.device.root, "frames")
        self.device.env["DEVICE_RECORD_FRAMES"] = frames
        self.device.env["DEVICE_RECORD_LIMIT"] = "5000"
        self.live()
        self.device.ctl("clock", "manual")

        def presented():
            return int(self.device.ctl("screen").stdout.split("frames ")[1].split()[0])

        def last_frame_is_the_screen():
            names = sorted(name for name in os.listdir(frames) if name.endswith(".png"))
            for name in names[:-1]:  # only the newest is looked at; the folder stays small
                os.remove(os.path.join(frames, name))
            return bool(names) and read_png(os.path.join(frames, names[-1]))[2] == self.shot()

        before = presented()
        for step in range(3):
            self.device.ctl("clock", "advance", 100)
        self.assertTrue(self.device.wait_for(last_frame_is_the_screen), "new video frames")
        self.device.ctl("key", "down", "camera-half")
        for step in range(10):
            self.device.ctl("clock", "advance", 100)
        self.assertTrue(self.device.wait_for(last_frame_is_the_screen), "focusing")
        self.device.ctl("key", "up", "camera-half")
        for step in range(3):
            self.device.ctl("clock", "advance", 100)
        self.assertTrue(self.device.wait_for(last_frame_is_the_screen), "after the focus")
        self.assertGreater(presented(), before + 5)


if __name__ == "__main__":
    unittest.main()
