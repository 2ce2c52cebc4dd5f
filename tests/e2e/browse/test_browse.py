"""The phone's media panel beside the camera on a fresh headless phone: it indexes the pictures the camera takes
and the pictures copied onto the card, in DCF order, and its database agrees with the folders."""

import os
import re
import sqlite3
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import PictureTest  # noqa: E402

LIST_REQUEST = 1301


def cjpeg_colour(colour, width=64, height=48):
    """The bytes of a JPEG made by cjpeg from a plain colour field."""
    header = b"P6\n%d %d\n255\n" % (width, height)
    return subprocess.run(["cjpeg", "-quality", "80"], input=header + bytes(colour) * (width * height),
                          capture_output=True, check=True).stdout


def cjpeg_picture(width=64, height=48):
    return cjpeg_colour((40, 120, 200), width, height)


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
TOP_CORNER = (760, 40)
SEND_CORNER = (760, 440)
ROW_Y = 242  # the send screen's row of icons: cell centres for a picture and for a clip
PICTURE_ROW = {"email": 231, "message": 356, "delete": 481, "information": 606}
CLIP_ROW = {"play": 168, "email": 293, "message": 418, "delete": 543, "information": 668}
YES_BUTTON = (306, 390)  # of the deletion's confirmation


def glyphs(crop, level=230):
    """The white characters of a text in a crop of the screen, left to right, each as its columns of lit
    pixels."""
    found, current = [], []
    for x in range(len(crop[0])):
        column = tuple(min(row[x]) > level for row in crop)
        if any(column):
            current.append(column)
        elif current:
            found.append(tuple(current))
            current = []
    if current:
        found.append(tuple(current))
    return found


class Reading:
    """Reads the album's position texts without a font: each character's picture is learnt the first time a
    text that should hold it is seen, and every later text must agree with what was learnt."""

    def __init__(self):
        self.pictures = {}

    def agrees(self, crop, text, learn=True):
        shown = glyphs(crop)
        if len(shown) != len(text):
            return False
        learnt = dict(self.pictures)
        for picture, character in zip(shown, text):
            if learnt.setdefault(character, picture) != picture:
                return False
        if len(set(learnt.values())) != len(learnt):
            return False  # two characters would look alike
        if learn:
            self.pictures = learnt
        return True


def differing(first, second, left=0, top=0, right=800, bottom=480, step=8):
    """How many sampled pixels differ between two screenshots inside the rectangle."""
    return sum(1 for y in range(top, bottom, step) for x in range(left, right, step) if first[y][x] != second[y][x])


class AlbumTest(MediaPanelTest):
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

    def selector_lit(self, rows, top, bottom):
        return any(r > 100 and g > 90 and b < 60 for r, g, b in (rows[y][733] for y in range(top, bottom)))

    def album_shown(self, rows=None):
        """The selector's top button, the album's, is lit."""
        return self.selector_lit(rows or self.shot(), 120, 177)

    def photo_screen_shown(self):
        """The selector's middle button, the camera's, is lit."""
        return self.selector_lit(self.shot(), 205, 262)

    def open_album(self):
        self.device.ctl("tap", *SELECTOR_ALBUM)
        self.assertTrue(self.device.wait_for(self.album_shown), "the album did not open")

    def properties_shown(self, rows):
        """The properties page: a light frame round a black page with a dark title band, beside the black
        corner column."""
        return (near(rows[240][1], (0xD4,) * 3) and near(rows[20][700], (0x2B,) * 3)
                and near(rows[470][600], (0, 0, 0)))

    def moving(self, pause=0.3):
        """How many sampled pixels of the middle of the screen change between two screenshots."""
        first = self.shot()
        time.sleep(pause)
        return differing(first, self.shot(), 80, 40, 720, 400)


class Album(AlbumTest):
    """Three pictures and a clip, then the album opened from the mode selector: next and previous round all four
    with the position text, the clip played to its end, the properties of the clip and of a picture reached
    through the send screen, and a picture deleted there after its confirmation."""

    def media(self):
        """Every picture, clip and thumbnail on the phone, relative to the device folder."""
        found = []
        for folder, _, names in os.walk(os.path.join(self.device.root, "root")):
            found += [os.path.relpath(os.path.join(folder, n), self.device.root)
                      for n in names if n.lower().endswith((".jpg", ".3gp", ".thm"))]
        return sorted(found)

    def advance(self, ms, step=40):
        for _ in range(max(1, ms // step)):
            self.device.ctl("clock", "advance", step)
            time.sleep(0.02)

    def advance_until(self, predicate, limit_ms=20000, step=40):
        for _ in range(limit_ms // step):
            value = predicate()
            if value:
                return value
            self.advance(step, step)
        return predicate()

    def record_clip(self):
        self.set_setting("PROPERTY_MODE", 1)
        process = self.live()
        self.device.ctl("clock", "manual")

        def recording(state):
            return [e for e in self.device.journal_of("recording") if e.get("state") == state]

        def press():
            self.device.ctl("key", "down", "camera-full")
            self.device.ctl("key", "up", "camera-full")

        press()
        self.assertTrue(self.advance_until(lambda: recording("started")), "the recording never started")
        self.advance(1500)
        press()
        self.assertTrue(self.advance_until(lambda: any(p.endswith(".thm") for p in self.media())), "no clip")
        self.device.ctl("clock", "system")
        return process

    def clip_position(self):
        """Where the clip stands in the album: the newest item first without the panel, the panel's own order
        with it."""
        if not self.conf:
            return 4
        clip = next(p for p in self.media() if p.endswith(".3gp"))
        return self.indexed().index(clip) + 1

    def step_to(self, texts, position):
        for _ in range(len(texts)):
            now = self.settled_counter()
            if now == texts[position]:
                return
            self.device.ctl("key", "press", "right")
            self.settled_counter(unlike=now)
        self.fail(f"position {position} never came")

    def play_to_the_end(self, text):
        """The clip under the cursor played with the action key on the device's own clock, until the album is
        back."""
        since = int(self.device.ctl("journal", "--count").stdout.strip())
        album = self.shot()
        self.device.ctl("clock", "manual")
        self.device.ctl("key", "press", "action")
        self.advance(400)
        playing = self.shot()
        self.assertFalse(self.album_shown(playing), "the playback screen did not open")
        self.advance(400)
        self.assertGreater(differing(playing, self.shot(), 80, 40, 720, 400), 20, "the clip does not play")
        self.device.ctl("screenshot", os.path.join(self.device.root, "album-playing.png"))

        def ended():
            return [e for e in self.device.journal()[since:]
                    if e.get("kind") == "playback" and e.get("action") == "complete"]
        self.assertTrue(self.advance_until(ended, 20000, 200), "the clip did not play to its end")
        self.assertTrue(self.advance_until(self.album_shown, 10000, 200), "the album did not come back")
        self.device.ctl("clock", "system")
        self.assertEqual(self.settled_counter(), text)
        self.assertLess(differing(album, self.shot(), 80, 0, 720, 400), 600, "the album shows another item")

    def properties(self, row, name):
        """The properties page of the current item through the send screen; closed again, back in the album."""
        self.device.ctl("tap", *SEND_CORNER)
        self.assertTrue(self.device.wait_for(lambda: not self.album_shown()), "the send screen did not open")
        time.sleep(0.5)
        self.device.ctl("tap", row["information"], ROW_Y)
        page = self.device.wait_for(lambda: (lambda rows: self.properties_shown(rows) and rows)(self.shot()))
        self.assertTrue(page, "no properties page")
        self.device.ctl("screenshot", os.path.join(self.device.root, f"album-properties-{name}.png"))
        # Its close button leads back to the send screen, whose own leads back to the album.
        self.device.ctl("tap", *TOP_CORNER)
        self.assertTrue(self.device.wait_for(lambda: not self.properties_shown(self.shot())), "the page stays")
        self.assertFalse(self.album_shown())
        self.device.ctl("tap", *TOP_CORNER)
        self.assertTrue(self.device.wait_for(self.album_shown), "the album did not come back")
        return page

    def test_the_album_steps_plays_shows_properties_and_deletes(self):
        process = self.live()
        for number in (1, 2, 3):
            self.shoot_and_wait(self.picture(number))
        self.quit(process)
        process = self.record_clip()
        # The movie screen takes the selector once its corners are drawn again.
        self.assertTrue(self.device.wait_for(lambda: self.shot()[40][760] != (0, 0, 0)), "no movie screen")
        self.open_album()
        # Without the panel the newest, the clip, comes first: 4/4; with it the panel's first entry.
        first = 4 if not self.conf else 1
        texts = {first: self.settled_counter()}
        self.assertTrue(texts[first], "the album shows no position")
        self.device.ctl("screenshot", os.path.join(self.device.root, f"album-{first}.png"))
        for number in [n % 4 + 1 for n in range(first, first + 3)]:
            previous = number - 1 if number > 1 else 4
            self.device.ctl("key", "press", "right")
            texts[number] = self.settled_counter(unlike=texts[previous])
            self.assertTrue(texts[number], f"no position text for {number}")
            self.device.ctl("screenshot", os.path.join(self.device.root, f"album-{number}.png"))
        self.assertEqual(len(set(texts.values())), 4, "the four positions read alike")
        reading = Reading()
        for number, text in texts.items():
            self.assertTrue(reading.agrees(text, f"{number}/4"),
                            f"position {number} does not read {number}/4")
        last = (first + 2) % 4 + 1
        self.device.ctl("key", "press", "right")
        self.assertEqual(self.settled_counter(unlike=texts[last]), texts[first], "next after the last is not the first")
        self.device.ctl("key", "press", "left")
        self.assertEqual(self.settled_counter(unlike=texts[first]), texts[last])
        if self.conf:
            self.assertEqual(self.ask_panel(), 4)
        before = self.media()
        self.assertEqual([os.path.basename(p) for p in before],
                         ["DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg", "MOV_0001.3gp", "MOV_0001.thm"])

        # The clip plays from the album with the action key and the album returns after its end.
        clip = self.clip_position()
        self.step_to(texts, clip)
        self.play_to_the_end(texts[clip])

        # The properties of the clip, then of a picture: two different pages.
        clip_page = self.properties(CLIP_ROW, "clip")
        picture = clip % 4 + 1
        self.step_to(texts, picture)
        picture_page = self.properties(PICTURE_ROW, "picture")
        self.assertGreater(differing(clip_page, picture_page, 20, 50, 700, 400, 2), 50,
                           "the clip and the picture have the same properties page")
        # Browsing, playing and the properties changed nothing.
        self.assertEqual(self.media(), before)
        self.assertEqual(self.settled_counter(), texts[picture])

        # Delete the picture from the send screen, after the confirmation.
        self.device.ctl("tap", *SEND_CORNER)
        time.sleep(1.0)
        self.device.ctl("tap", PICTURE_ROW["delete"], ROW_Y)
        time.sleep(1.0)
        self.assertEqual(self.media(), before, "deleted before the confirmation")
        self.device.ctl("tap", *YES_BUTTON)
        self.assertTrue(self.device.wait_for(lambda: len([p for p in self.media() if not p.endswith(".thm")]) == 3),
                        "nothing was deleted")
        self.assertTrue(any(p.endswith("MOV_0001.3gp") for p in self.media()), "the clip went")
        after = self.settled_counter(unlike=texts[picture])
        self.assertTrue(after)
        self.assertNotIn(after, texts.values(), "the album still counts four")
        self.assertTrue(any(reading.agrees(after, f"{n}/3", learn=False) for n in (1, 2, 3)),
                        "the position after the deletion does not read n/3")
        self.device.ctl("screenshot", os.path.join(self.device.root, "album-deleted.png"))
        if self.conf:
            self.assertEqual(self.ask_panel(), 3)
            self.assertEqual(sorted(self.indexed()), [p for p in self.media() if not p.endswith(".thm")])
        self.quit(process)


class AlbumWithoutThePanel(Album):
    conf = {}


FILETIME_EPOCH = 116444736000000000  # 1601-01-01 to 1970-01-01 in 100 ns units


def set_created(path, seconds):
    """Records the file's creation time the way the phone's file system keeps it."""
    os.setxattr(path, "user.tavelo.created", struct.pack("<Q", FILETIME_EPOCH + int(seconds * 10_000_000)))


def colour_of(index):
    """A colour of its own for picture `index`, every channel between 30 and 200 (under the white counter)."""
    return (30 + (index * 67) % 171, 30 + (index * 101 + 40) % 171, 30 + (index * 29 + 90) % 171)


def near(pixel, colour, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


# Where the album's picture shows and nothing is drawn over it (arrows, play button, icons, counter, selector).
PICTURE_SAMPLES = ((150, 120), (650, 120), (150, 350), (650, 350))


class CardOf200PicturesInTheAlbum(AlbumTest):
    """A card of 200 pictures another program made (cjpeg), copied in DCF style into three folders with gaps in
    the numbers, browsed through the album: each step shows the right picture with its position text."""

    # folder: file numbers, oldest folder first; each picture is newer than the one before it.
    FOLDERS = {100: list(range(1, 101)), 102: list(range(3, 98)), 105: [10, 20, 30, 40, 50]}

    def setUp(self):
        super().setUp()
        self.order = []
        moment = 1_700_000_000
        for folder, numbers in self.FOLDERS.items():
            target = self.card_folder(folder)
            os.makedirs(target, exist_ok=True)
            for number in numbers:
                self.order.append((folder, number))
        # Written newest first, so that the order on the card's directory is not the order wanted.
        for index in reversed(range(len(self.order))):
            folder, number = self.order[index]
            path = os.path.join(self.card_folder(folder), f"DSC_{number:04d}.jpg")
            with open(path, "wb") as f:
                f.write(cjpeg_colour(colour_of(index)))
            set_created(path, moment + index)

    def shows(self, reading, index):
        """The picture of `index` is up with its position text."""
        rows = self.shot()
        if not all(near(rows[y][x], colour_of(index)) for x, y in PICTURE_SAMPLES):
            return False
        return reading.agrees(self.crop(rows, COUNTER), f"{index + 1}/{len(self.order)}")

    def test_the_album_steps_through_the_card_in_order(self):
        self.device.ctl("card", "insert")
        process = self.live()
        self.open_album()
        reading = Reading()
        # Without the panel the album opens at the newest picture; with it at the panel's first entry.
        at = len(self.order) - 1 if not self.conf else 0
        self.assertTrue(self.device.wait_for(lambda: self.shows(reading, at), 30),
                        f"the album does not open at {self.order[at]}")
        self.device.ctl("screenshot", os.path.join(self.device.root, "card-first.png"))
        last = len(self.order) - 1
        boundary = len(self.FOLDERS[100]) + len(self.FOLDERS[102])  # the first picture of folder 105
        # From the newest: back over the boundary into folder 102, forward over it again, on to the newest and
        # round to the very first; then back from the first to the last.
        steps = ["left"] * (last - boundary + 1) + ["right"] * (last - boundary + 2) + ["left"]
        if self.conf:
            steps = ["left"] + steps
        for key in steps:
            at = (at + (1 if key == "right" else -1)) % len(self.order)
            self.device.ctl("key", "press", key)
            self.assertTrue(self.device.wait_for(lambda: self.shows(reading, at), 20),
                            f"{key} did not show {self.order[at]} as {at + 1}/{len(self.order)}")
            if at in (0, boundary - 1, boundary):
                self.device.ctl("screenshot", os.path.join(self.device.root, f"card-{at + 1}.png"))
        self.assertEqual(at, last)
        self.quit(process)


class CardOf200PicturesInTheAlbumWithoutThePanel(CardOf200PicturesInTheAlbum):
    conf = {}




class AlbumAndTheCard(AlbumTest):
    """The card going in and out while the album is open, with a clip playing and with the send screen up: the
    list is rebuilt each time, the screen over the album closes, and the camera goes on; at the end the camera
    key leaves a playing clip for the live view."""
    conf = {}
    PHONE = [(1, (60, 160, 60)), (2, (160, 60, 60))]
    CARD = [(1, (60, 60, 160)), (2, (160, 160, 60))]
    THUMBNAIL = (60, 160, 160)

    def setUp(self):
        super().setUp()
        moment = 1_700_000_000
        os.makedirs(self.phone_folder(), exist_ok=True)
        os.makedirs(self.card_folder(), exist_ok=True)
        for folder, pictures in ((self.phone_folder(), self.PHONE), (self.card_folder(), self.CARD)):
            for number, colour in pictures:
                path = self.picture(number, folder)
                with open(path, "wb") as f:
                    f.write(cjpeg_colour(colour))
                moment += 1
                set_created(path, moment)
        # A clip of another program on the card, with the thumbnail the album shows for it; the newest item.
        clip = os.path.join(self.card_folder(), "MOV_0003.3gp")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-t", "8",
                        "-c:v", "mpeg4", "-y", clip], check=True, timeout=120)
        with open(os.path.join(self.card_folder(), "MOV_0003.thm"), "wb") as f:
            f.write(cjpeg_colour(self.THUMBNAIL, 320, 240))
        set_created(clip, moment + 1)
        self.device.ctl("card", "remove")
        self.reading = Reading()

    def shows(self, colour, text):
        rows = self.shot()
        return (self.album_shown(rows) and all(near(rows[y][x], colour) for x, y in PICTURE_SAMPLES)
                and self.reading.agrees(self.crop(rows, COUNTER), text))

    def wait_shows(self, colour, text, why):
        self.assertTrue(self.device.wait_for(lambda: self.shows(colour, text), 30), why)

    def test_the_card_in_and_out_rebuilds_the_album_and_closes_the_screen_above(self):
        process = self.live()
        self.open_album()
        self.wait_shows(self.PHONE[1][1], "2/2", "the album does not open at the newest picture of the phone")
        # In: five items, the newest the card's clip.
        self.device.ctl("card", "insert")
        self.wait_shows(self.THUMBNAIL, "5/5", "the inserted card's clip is not shown as 5/5")
        self.device.ctl("screenshot", os.path.join(self.device.root, "card-in.png"))
        # The clip plays; the card pulled meanwhile closes the playback and the album has the phone's two again.
        self.device.ctl("key", "press", "action")
        self.assertTrue(self.device.wait_for(lambda: not self.album_shown(), 10), "the playback did not open")
        self.assertGreater(self.moving(), 20, "the clip does not play")
        self.device.ctl("screenshot", os.path.join(self.device.root, "card-playing.png"))
        self.device.ctl("card", "remove")
        self.wait_shows(self.PHONE[1][1], "2/2", "the album did not come back with the phone's pictures")
        self.device.ctl("screenshot", os.path.join(self.device.root, "card-out.png"))
        # The send screen up, the card in: the send screen closes and the album counts five again.
        self.device.ctl("tap", *SEND_CORNER)
        self.assertTrue(self.device.wait_for(lambda: not self.album_shown(), 10), "the send screen did not open")
        self.device.ctl("card", "insert")
        self.wait_shows(self.THUMBNAIL, "5/5", "the send screen stayed or the card's items are missing")
        # Browsing onto the card's pictures, then the card out again.
        self.device.ctl("key", "press", "left")
        self.wait_shows(self.CARD[1][1], "4/5", "previous did not show the card's second picture")
        self.device.ctl("card", "remove")
        self.wait_shows(self.PHONE[1][1], "2/2", "the album still shows the card's items")
        self.device.ctl("key", "press", "right")
        self.wait_shows(self.PHONE[0][1], "1/2", "next after the card went does not wrap to the first")
        # The camera key during a clip closes the playback and goes back to the live view.
        self.device.ctl("card", "insert")
        self.wait_shows(self.THUMBNAIL, "5/5", "the card's clip is not back")
        self.device.ctl("key", "press", "action")
        self.assertTrue(self.device.wait_for(lambda: self.moving() > 20, 10), "the clip does not play again")
        self.device.ctl("key", "press", "camera-half")
        self.assertTrue(self.device.wait_for(self.photo_screen_shown, 20), "the photo screen did not come back")
        self.assertTrue(self.device.wait_for(self.viewfinder_moves, 20), "the live view did not come back")
        self.device.ctl("screenshot", os.path.join(self.device.root, "card-camera.png"))
        self.assertIsNone(process.poll(), "the camera ended")
        self.quit(process)


if __name__ == "__main__":
    unittest.main()
