"""Taking pictures on a fresh headless phone: names, EXIF, sizes, zoom, date stamp, self-timer, multi-shot, the
memory card, a full phone memory, and picture numbers across restarts and a kill."""

import datetime
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import (SETTINGS_KEY, ZOOM_IN, PictureTest, decode, exif, jpeg_size, language_text,  # noqa: E402
                     whole_jpeg, write_png)

# Picture size setting -> (4:3 size, 16:10 size): 3 MP, 2 MP, 1 MP, VGA, QVGA; the 16:10 height is the width
# times 0.625 brought down to a multiple of 16.
SIZES = {
    "3MP": (0, (2048, 1536), (2048, 1280)),
    "2MP": (1, (1600, 1200), (1600, 992)),
    "1MP": (2, (1024, 768), (1024, 640)),
    "VGA": (3, (640, 480), (640, 400)),
    "QVGA": (4, (320, 240), (320, 192)),
}
GREY = (128, 128, 128)


def jpeginfo_sound(test, path):
    result = subprocess.run(["jpeginfo", "-c", path], capture_output=True, text=True, timeout=60)
    test.assertEqual(result.returncode, 0, result.stdout + result.stderr)
    words = result.stdout.split()
    test.assertIn("OK", words, result.stdout)
    test.assertNotIn("ERROR", words, result.stdout)
    test.assertNotIn("WARNING", words, result.stdout)


def dialog_shown(rows):
    """True when a dialog box covers the middle of the screen: its black title bar beside the title over (420, 56)-(610, 90) and
    its plain body over (200, 270)-(600, 350), whatever the scene behind it."""
    title = [rows[y][x] for y in range(58, 90, 4) for x in range(420, 610, 8)]
    body = [rows[y][x] for y in range(270, 350, 4) for x in range(200, 600, 8)]
    dark_title = sum(1 for p in title if max(p) < 24) >= len(title) * 9 // 10
    reference = sorted(body)[len(body) // 2]
    plain_body = sum(1 for p in body if max(abs(a - b) for a, b in zip(p, reference)) < 12) >= len(body) * 9 // 10
    return dark_title and plain_body and max(reference) < 100


class SingleShot(PictureTest):
    def test_first_picture_has_its_name_exif_and_is_sound(self):
        process = self.live()
        before = datetime.datetime.now().replace(microsecond=0)
        path = self.picture(1)
        self.shoot_and_wait(path)
        after = datetime.datetime.now()
        self.assertEqual(self.all_pictures(),
                         [os.path.join("root", "My Documents", "My Pictures", "Camera", "100TAVLO", "DSC_0001.jpg")])
        tags = exif(path, "Make", "Model", "Software", "DateTimeOriginal", "DateTime", "ExifImageWidth",
                    "ExifImageHeight")
        self.assertEqual(tags.get("Make"), "Pelmora")
        self.assertEqual(tags.get("Model"), "TAVELO T1")
        self.assertEqual(tags.get("Software"), "TaveloCamera")
        taken_text = tags.get("DateTimeOriginal") or tags.get("DateTime")
        self.assertIsNotNone(taken_text, f"no date in the EXIF data: {tags}")
        taken = datetime.datetime.strptime(str(taken_text)[:19], "%Y:%m:%d %H:%M:%S")
        self.assertLessEqual(abs((taken - before).total_seconds()), 120 + (after - before).total_seconds(),
                             f"picture dated {taken}, taken between {before} and {after}")
        self.assertEqual(jpeg_size(path), (2048, 1536))
        jpeginfo_sound(self, path)
        self.quit(process)


class PictureSizes(PictureTest):
    """Each picture size on a phone of its own, in 4:3 and in 16:10."""

    def check(self, name, aspect):
        setting, four_three, wide = SIZES[name]
        expected = wide if aspect else four_three
        with self.subTest(size=name, aspect=aspect):
            self.device.close()
            self.device = type(self.device)(self.conf)
            self.set_setting("auto_review", 1)
            self.set_setting("size", setting)
            self.set_setting("aspect", aspect)
            process = self.live()
            path = self.picture(1)
            self.shoot_and_wait(path)
            self.assertEqual(jpeg_size(path), expected, f"{name} aspect {aspect}")
            tags = exif(path, "ExifImageWidth", "ExifImageHeight")
            if "ExifImageWidth" in tags:
                self.assertEqual((tags["ExifImageWidth"], tags["ExifImageHeight"]), expected)
            jpeginfo_sound(self, path)
            self.quit(process)

    def tearDown(self):
        self.device.close()

    def test_four_by_three(self):
        for name in SIZES:
            self.check(name, 0)

    def test_widescreen(self):
        for name in SIZES:
            self.check(name, 1)


class FolderInGerman(PictureTest):
    language = 0x0407

    def test_camera_folder_is_the_german_word(self):
        folder = language_text(0x0407, 2)
        self.assertNotEqual(folder, "Camera")
        process = self.live()
        path = self.picture(1)
        self.assertIn(os.sep + folder + os.sep, path)
        self.shoot_and_wait(path)
        self.assertEqual(self.all_pictures(),
                         [os.path.join("root", "My Documents", "My Pictures", folder, "100TAVLO", "DSC_0001.jpg")])
        self.quit(process)


class Zoom(PictureTest):
    # Zoom level -> picture size at 3 MP 4:3: the crop of the 2048-wide frame by the level's margins, brought
    # down to a multiple of 16, never scaled up.
    STEPS = [(1, (1696, 1264)), (5, (1024, 768)), (11, (640, 480)), (13, (640, 480))]

    def test_zoom_levels_crop_the_picture(self):
        process = self.live()
        level = 0
        for number, (target, size) in enumerate(self.STEPS, start=1):
            while level < target:
                self.device.ctl("key", "press", ZOOM_IN)
                time.sleep(0.3)
                level += 1
            with self.subTest(level=target):
                path = self.picture(number)
                self.shoot_and_wait(path)
                self.assertEqual(jpeg_size(path), size, f"zoom presses {target}")
                jpeginfo_sound(self, path)
        self.quit(process)


class DateStamp(PictureTest):
    """A flat grey scene: the stamp's red text is the only thing in the picture that is not grey."""

    def setUp(self):
        super().setUp()
        scene = os.path.join(self.device.root, "grey.png")
        write_png(scene, 64, 48, GREY)
        self.device.ctl("scene", scene)

    @staticmethod
    def stamp_pixels(path):
        width, height, rgb = decode(path)
        red_bottom, red_top = 0, 0
        for y in range(0, height, 2):
            row = y * width * 3
            for x in range(0, width, 2):
                r, g, b = rgb[row + 3 * x], rgb[row + 3 * x + 1], rgb[row + 3 * x + 2]
                if r - g > 80 and r - b > 80:
                    if y >= height * 3 // 4 and x >= width // 3:
                        red_bottom += 1
                    else:
                        red_top += 1
        return width, height, red_bottom, red_top

    def test_stamp_shows_in_the_picture_and_only_with_the_setting(self):
        self.set_setting("size", 2)  # 1 MP keeps the decoding quick
        process = self.live()
        plain = self.picture(1)
        self.shoot_and_wait(plain)
        self.quit(process)
        self.set_setting("date_stamp", 1)
        process = self.live()
        stamped = self.picture(2)
        self.shoot_and_wait(stamped)
        self.quit(process)

        width, height, plain_bottom, plain_top = self.stamp_pixels(plain)
        self.assertEqual((width, height), (1024, 768))
        _, _, stamped_bottom, stamped_top = self.stamp_pixels(stamped)
        self.assertEqual(plain_bottom, 0, "red in the bottom corner without a stamp")
        self.assertGreater(stamped_bottom, 100, "no stamp in the bottom corner")
        self.assertLess(stamped_top, 10, "red outside the stamp's corner")
        self.assertEqual(plain_top, 0)


class SelfTimer(PictureTest):
    settings = {"self_timer": 2}  # 10 s

    # The countdown's beeps, in device time after the full press: one a second from 10 down to 3, then one every
    # half second; the shutter follows at 10 s.
    BEEPS = [0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 7500, 8000, 8500, 9000, 9500]

    def advance(self, start_ms, total_ms, step_ms=100, until=None):
        """Moves the device clock on in steps from `start_ms` after the full press. After each step it waits
        until the camera has played every beep due by then, so that each tick sets the next one on time however
        slow the machine is; stops early at `until`."""
        moved = 0
        while moved < total_ms:
            self.device.ctl("clock", "advance", step_ms)
            moved += step_ms
            due = sum(1 for t in self.BEEPS if t <= start_ms + moved)
            self.assertTrue(self.device.wait_for(lambda: self.beep_count() >= due, 20.0),
                            f"the countdown stopped at {start_ms + moved} ms")
            if until and until():
                break
        return moved

    def beep_count(self):
        pressed = [e["t"] for e in self.device.journal_of("key") if e.get("vk") == 0xC1 and e.get("down")]
        if not pressed:
            return 0
        sounds = [e for e in self.device.journal_of("sound") if e["t"] >= pressed[0]]
        return sum(1 for e in sounds if e["hash"] == sounds[0]["hash"])

    def test_ten_second_timer_shoots_after_ten_seconds_and_not_before(self):
        process = self.live()
        # Focus first on the running clock; the countdown then starts at the full press.
        self.focus()
        time.sleep(1.0)
        self.device.ctl("clock", "manual")
        self.device.ctl("key", "down", "camera-full")
        self.device.ctl("key", "up", "camera-full")
        self.assertTrue(self.device.wait_for(lambda: self.beep_count() >= 1, 20.0), "the countdown never started")
        self.advance(0, 9900)
        time.sleep(1.0)
        self.assertEqual(self.pictures(), [], "the picture came before ten seconds")
        path = self.picture(1)
        # The last tick takes the picture; its frames come as device time moves, so the clock now moves in small
        # steps, each given a moment to show the shutter.
        self.advance(9900, 100)
        for _ in range(50):
            if self.device.wait_for(lambda: self.shutter_time() is not None, 0.3):
                break
            self.device.ctl("clock", "advance", 20)
        self.assertTrue(self.device.wait_for(lambda: whole_jpeg(path), 20.0), "no picture after the countdown")
        # Measured on the device clock that stamps the journal: full press to the shutter sound.
        pressed = [e["t"] for e in self.device.journal_of("key") if e.get("vk") == 0xC1 and e.get("down")]
        self.assertTrue(pressed, "no full press in the journal")
        shot_after = self.shutter_time() - pressed[0]
        self.assertGreaterEqual(shot_after, 10000, "the picture came before ten seconds")
        self.assertLessEqual(shot_after, 10200, "the picture came late")
        self.device.ctl("key", "up", "camera-half")
        process.kill()

    def shutter_time(self):
        """The device time of the shutter sound: the first sound after the full press unlike the countdown's
        beeps (the first sound after the press is a beep)."""
        pressed = [e["t"] for e in self.device.journal_of("key") if e.get("vk") == 0xC1 and e.get("down")]
        if not pressed:
            return None
        sounds = [e for e in self.device.journal_of("sound") if e["t"] >= pressed[0]]
        if not sounds:
            return None
        beep = sounds[0]["hash"]
        return next((e["t"] for e in sounds if e["hash"] != beep), None)


class MultiShot(PictureTest):
    settings = {"shoot_mode": 1}

    def test_holding_the_key_takes_consecutive_numbers_and_release_stops(self):
        process = self.live()
        self.focus()
        self.device.ctl("key", "down", "camera-full")
        self.assertTrue(self.device.wait_for(lambda: len(self.pictures()) >= 4, 60.0), "no series of pictures")
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        time.sleep(3.0)
        names = self.pictures()
        time.sleep(3.0)
        self.assertEqual(self.pictures(), names, "pictures kept coming after the key was released")
        self.assertEqual(names, [f"DSC_{n:04d}.jpg" for n in range(1, len(names) + 1)])
        contents = set()
        for name in names:
            path = os.path.join(self.phone_folder(), name)
            self.assertTrue(whole_jpeg(path), name)
            jpeginfo_sound(self, path)
            with open(path, "rb") as f:
                contents.add(f.read())
        self.assertEqual(len(contents), len(names), "two pictures of the series are the same bytes")
        self.quit(process)


class Card(PictureTest):
    settings = {"save_to": 1}

    def setUp(self):
        super().setUp()
        self.device.ctl("card", "insert")
        scene = os.path.join(self.device.root, "grey.png")
        write_png(scene, 64, 48, GREY)
        self.device.ctl("scene", scene)

    def test_picture_lands_on_the_card(self):
        process = self.live()
        path = self.picture(1, self.card_folder())
        self.shoot_and_wait(path)
        self.assertEqual(self.all_pictures(), [os.path.join("card", "DCIM", "100TAVLO", "DSC_0001.jpg")])
        jpeginfo_sound(self, path)
        self.quit(process)

    def test_card_pulled_while_saving_shows_the_failure_and_writes_nothing(self):
        process = self.live()
        self.assertFalse(dialog_shown(self.screenshot("live.png")), "a dialog before the shot")
        # The card comes out in the middle of the picture's write.
        self.device.ctl("card", "pull-during-write")
        self.shoot()
        self.assertTrue(self.device.wait_for(lambda: dialog_shown(self.screenshot()), 20.0),
                        "no failure dialog over the screen")
        pulled = [e for e in self.device.journal_of("card") if e.get("during") == "write"]
        self.assertEqual(len(pulled), 1, "the card was not pulled during a write")
        self.assertEqual(self.all_pictures(), [], "a picture was written after all")
        # The dialog's Ok returns to the live view.
        self.device.ctl("key", "press", "action")
        self.assertTrue(self.device.wait_for(lambda: not dialog_shown(self.screenshot()), 10.0),
                        "the failure dialog stays after Ok")
        self.assertEqual(self.all_pictures(), [])
        self.assertIsNone(process.poll())


class PhoneFull(PictureTest):
    """With the grey scene the viewfinder's message band is grey unless a message is written in it."""

    def setUp(self):
        super().setUp()
        scene = os.path.join(self.device.root, "grey.png")
        write_png(scene, 64, 48, GREY)
        self.device.ctl("scene", scene)

    @staticmethod
    def message_pixels(rows):
        # The message box (80, 220)-(720, 300), without the focus frame in the middle.
        return sum(1 for y in range(222, 300, 2) for x in range(82, 718, 2)
                   if not 360 <= x <= 440 and max(abs(a - b) for a, b in zip(rows[y][x], GREY)) > 40)

    def shoot_nothing(self):
        self.shoot()
        time.sleep(3.0)

    def test_full_memory_shows_the_message_and_takes_no_picture(self):
        self.device.ctl("storage", "limit", "phone", 100)
        process = self.live()
        self.assertTrue(self.device.wait_for(lambda: self.message_pixels(self.screenshot()) > 100, 10.0),
                        "no storage message in the viewfinder")
        self.shoot_nothing()
        self.assertEqual(self.all_pictures(), [])
        self.assertEqual([e for e in self.device.journal() if e.get("kind") == "file" and
                          e.get("action") == "written" and str(e.get("path", "")).lower().endswith(".jpg")], [])
        self.assertIsNone(process.poll())
        self.quit(process)

    def test_with_room_there_is_no_message(self):
        process = self.live()
        time.sleep(1.0)
        self.assertLess(self.message_pixels(self.screenshot()), 20)
        self.quit(process)


class Counters(PictureTest):
    def read_all(self):
        result = {}
        for name in self.pictures():
            with open(os.path.join(self.phone_folder(), name), "rb") as f:
                result[name] = f.read()
        return result

    def stored_counter(self):
        result = self.device.ctl("reg", "get", SETTINGS_KEY, "PROPERTY_INTERNAL_DCIM_NUM_PHOTOS", check=False)
        if result.returncode != 0:
            return None
        match = re.search(r"(0x[0-9a-fA-F]+|\d+)\s*$", result.stdout.strip())
        return int(match.group(1), 0) if match else None

    def test_numbers_continue_after_a_clean_restart(self):
        process = self.live()
        self.shoot_and_wait(self.picture(1))
        self.quit(process)
        # Folder 100 in the high half, the next file number 2 in the low half, stored when the camera closed.
        self.assertEqual(self.stored_counter(), (100 << 16) | 2)
        process = self.live()
        self.shoot_and_wait(self.picture(2))
        self.quit(process)
        self.assertEqual(self.pictures(), ["DSC_0001.jpg", "DSC_0002.jpg"])

    def test_after_a_kill_the_next_shot_replaces_no_picture(self):
        process = self.live()
        for number in (1, 2, 3):
            self.shoot_and_wait(self.picture(number))
        before = self.read_all()
        process.kill()
        process.wait()
        self.assertNotEqual(self.stored_counter(), (100 << 16) | 4, "the counters were saved after all")
        process = self.live()
        self.shoot_and_wait(self.picture(4))
        self.assertEqual(self.pictures(), ["DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg", "DSC_0004.jpg"])
        after = self.read_all()
        for name, data in before.items():
            self.assertEqual(after[name], data, f"{name} changed")
        self.assertNotIn(after["DSC_0004.jpg"], before.values())
        self.quit(process)


if __name__ == "__main__":
    unittest.main()
