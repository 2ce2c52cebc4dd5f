"""The phone's media panel beside the camera on a fresh headless phone: it indexes the pictures the camera takes
and the pictures copied onto the card, in DCF order, and its database agrees with the folders."""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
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


COUNTER = (300, 420, 500, 480)  # where the album writes its "3/17"
SELECTOR_ALBUM = (765, 148)  # the top button of the mode selector
SEND_CORNER = (760, 440)
DELETE_BUTTON = (481, 242)  # on the send screen
YES_BUTTON = (306, 390)  # of its confirmation


class Album(MediaPanelTest):
    """Three pictures and a clip, then the album opened from the mode selector: the newest first, and next and
    previous round all four with the position text."""

    def crop(self, rows, box):
        left, top, right, bottom = box
        return tuple(tuple(rows[y][left:right]) for y in range(top, bottom))

    def counter(self):
        return self.crop(self.shot(), COUNTER)

    def settled_counter(self, unlike=None):
        """The position text once it stopped changing (and differs from `unlike`)."""
        seen = {"last": None}

        def steady():
            now = self.counter()
            same = now == seen["last"] and now != unlike and any(p != (0, 0, 0) for row in now for p in row)
            seen["last"] = now
            return same and now
        return self.device.wait_for(steady, timeout=20)

    def album_shown(self):
        """The selector's top button, the album's, is lit."""
        rows = self.shot()
        return any(r > 100 and g > 90 and b < 60 for r, g, b in (rows[y][733] for y in range(120, 177)))

    def media(self):
        """Every picture, clip and thumbnail on the phone, relative to the device folder."""
        found = []
        for folder, _, names in os.walk(os.path.join(self.device.root, "root")):
            found += [os.path.relpath(os.path.join(folder, n), self.device.root)
                      for n in names if n.lower().endswith((".jpg", ".3gp", ".thm"))]
        return sorted(found)

    def record_clip(self):
        self.set_setting("PROPERTY_MODE", 1)
        process = self.live()
        self.device.ctl("clock", "manual")

        def recording(state):
            return [e for e in self.device.journal_of("recording") if e.get("state") == state]

        def advance_until(predicate, limit_ms=20000, step=40):
            for _ in range(limit_ms // step):
                if predicate():
                    return predicate()
                self.device.ctl("clock", "advance", step)
                time.sleep(0.02)
            return predicate()

        def press():
            self.device.ctl("key", "down", "camera-full")
            self.device.ctl("key", "up", "camera-full")

        press()
        self.assertTrue(advance_until(lambda: recording("started")), "the recording never started")
        for _ in range(1500 // 40):
            self.device.ctl("clock", "advance", 40)
            time.sleep(0.02)
        press()
        self.assertTrue(advance_until(lambda: any(p.endswith(".thm") for p in self.media())), "no clip")
        self.device.ctl("clock", "system")
        return process

    def test_the_album_steps_through_three_pictures_and_a_clip(self):
        process = self.live()
        for number in (1, 2, 3):
            self.shoot_and_wait(self.picture(number))
        self.quit(process)
        process = self.record_clip()
        # The movie screen takes the selector once its corners are drawn again.
        self.assertTrue(self.device.wait_for(lambda: self.shot()[40][760] != (0, 0, 0)), "no movie screen")
        self.device.ctl("tap", *SELECTOR_ALBUM)
        self.assertTrue(self.device.wait_for(self.album_shown), "the album did not open")
        # The newest, the clip, comes first: 4/4.
        texts = {4: self.settled_counter()}
        self.assertTrue(texts[4], "the album shows no position")
        self.device.ctl("screenshot", os.path.join(self.device.root, "album-4.png"))
        for number in (1, 2, 3):
            self.device.ctl("key", "press", "right")
            texts[number] = self.settled_counter(unlike=texts[4 if number == 1 else number - 1])
            self.assertTrue(texts[number], f"no position text for {number}")
            self.device.ctl("screenshot", os.path.join(self.device.root, f"album-{number}.png"))
        self.assertEqual(len(set(texts.values())), 4, "the four positions read alike")
        self.device.ctl("key", "press", "right")
        self.assertEqual(self.settled_counter(unlike=texts[3]), texts[4], "next after the last is not the first")
        self.device.ctl("key", "press", "left")
        self.assertEqual(self.settled_counter(unlike=texts[4]), texts[3])
        self.device.ctl("key", "press", "left")
        self.assertEqual(self.settled_counter(unlike=texts[3]), texts[2])
        if self.conf:
            self.assertEqual(self.ask_panel(), 4)
        # Every file is still there: browsing changes nothing.
        before = self.media()
        self.assertEqual([os.path.basename(p) for p in before],
                         ["DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg", "MOV_0001.3gp", "MOV_0001.thm"])
        # Delete the current item from the send screen, after the confirmation.
        self.device.ctl("tap", *SEND_CORNER)
        time.sleep(1.0)
        self.device.ctl("tap", *DELETE_BUTTON)
        time.sleep(1.0)
        self.assertEqual(self.media(), before, "deleted before the confirmation")
        self.device.ctl("tap", *YES_BUTTON)
        self.assertTrue(self.device.wait_for(lambda: len([p for p in self.media() if not p.endswith(".thm")]) == 3),
                        "nothing was deleted")
        after = self.settled_counter(unlike=texts[2])
        self.assertTrue(after)
        self.assertNotIn(after, texts.values(), "the album still counts four")
        self.device.ctl("screenshot", os.path.join(self.device.root, "album-deleted.png"))
        if self.conf:
            self.assertEqual(self.ask_panel(), 3)
            self.assertEqual(sorted(self.indexed()), [p for p in self.media() if not p.endswith(".thm")])
        self.quit(process)


class AlbumWithoutThePanel(Album):
    conf = {}


if __name__ == "__main__":
    unittest.main()
