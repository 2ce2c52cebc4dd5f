"""The phone's media panel beside the camera on a fresh headless phone: it indexes the pictures the camera takes
and the pictures copied onto the card, in DCF order, and its database agrees with the folders."""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import PictureTest  # noqa: E402

LIST_REQUEST = 1301


def cjpeg_picture(width=64, height=48):
    """The bytes of a JPEG made by cjpeg from a plain colour field."""
    with tempfile.TemporaryDirectory() as scratch:
        ppm = os.path.join(scratch, "field.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(bytes([40, 120, 200]) * (width * height))
        return subprocess.run(["cjpeg", "-quality", "80", ppm], capture_output=True, check=True).stdout


class MediaPanelTest(PictureTest):
    conf = {"value.mediapanel": "on"}

    def window_handle(self, window_class):
        listing = self.device.ctl("windows").stdout
        for line in listing.splitlines():
            if f"class={window_class}" in line or f'class="{window_class}"' in line:
                return re.search(r"hwnd=(\S+)", line).group(1)
        return None

    def ask_panel(self):
        """Asks the panel for its list on the camera's behalf; answers how many entries it sent."""
        camera = self.window_handle("TaveloCamera")
        self.assertIsNotNone(camera)
        since = self.device.ctl("journal", "--count").stdout.strip()
        self.device.ctl("message", "TaveloGALWindow", LIST_REQUEST, camera, 0)
        line = self.device.ctl("wait", "journal", "mediapanel", "--match", '"list"', "--since", since).stdout
        return int(re.search(r'"entries":\s*"?(\d+)', line).group(1))

    def indexed(self):
        """The panel's database, in the order of its replies, as host paths relative to the device folder."""
        db = sqlite3.connect(f"file:{os.path.join(self.device.root, 'mediapanel.db')}?mode=ro", uri=True)
        rows = db.execute("SELECT path FROM media ORDER BY volume, folder, number, path").fetchall()
        db.close()
        return [self.host_path(path) for (path,) in rows]

    def host_path(self, device_path):
        parts = device_path.strip("\\").split("\\")
        if parts[0] == "Storage Card":
            return os.path.join("card", *parts[1:])
        return os.path.join("root", *parts)


class PanelIndexesThePicturesTaken(MediaPanelTest):
    def test_the_index_agrees_with_the_folder(self):
        process = self.live()
        self.assertTrue(self.device.wait_for(lambda: self.window_handle("TaveloGALWindow")), "no media panel")
        for number in (1, 2, 3):
            self.shoot_and_wait(self.picture(number))
        self.assertEqual(self.ask_panel(), 3)
        self.assertEqual(self.indexed(), self.all_pictures())
        # A picture removed behind the panel's back is gone from the next list.
        os.remove(self.picture(2))
        self.assertEqual(self.ask_panel(), 2)
        self.assertEqual(self.indexed(), self.all_pictures())
        self.quit(process)


class WithoutThePanel(MediaPanelTest):
    conf = {}

    def test_no_panel_window_runs(self):
        process = self.live()
        self.assertIsNone(self.window_handle("TaveloGALWindow"))
        self.quit(process)


class CardOf200Pictures(MediaPanelTest):
    def test_the_card_is_indexed_in_dcf_order(self):
        picture = cjpeg_picture()
        expected = []
        # Written out of order, across two folders, with a file that is not a picture.
        for folder, numbers in ((101, range(1, 51)), (100, range(150, 0, -1))):
            target = self.card_folder(folder)
            os.makedirs(target, exist_ok=True)
            for number in numbers:
                with open(os.path.join(target, f"DSC_{number:04d}.jpg"), "wb") as f:
                    f.write(picture)
            with open(os.path.join(target, "NOTES.TXT"), "w") as f:
                f.write("not a picture")
        for folder, count in ((100, 150), (101, 50)):
            expected += [os.path.relpath(os.path.join(self.card_folder(folder), f"DSC_{n:04d}.jpg"), self.device.root)
                         for n in range(1, count + 1)]
        self.device.ctl("card", "insert")
        process = self.live()
        self.assertTrue(self.device.wait_for(lambda: self.window_handle("TaveloGALWindow")), "no media panel")
        self.assertEqual(self.ask_panel(), 200)
        self.assertEqual(self.indexed(), expected)
        self.quit(process)


if __name__ == "__main__":
    unittest.main()
