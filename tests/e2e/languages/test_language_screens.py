"""The camera's texts on the screen in every script its languages are written in: with the phone's UI language
set, the scene menu names the chosen scene in that language's own glyphs, not in English and not as the boxes a
font draws for characters it lacks."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import Device, read_png  # noqa: E402

MENU_CORNER = (760, 440)  # the bottom corner button opens the menu on the scene buttons
PORTRAIT = (348, 113)  # the portrait scene's button
# The bar under the scene buttons that names the chosen scene (left, top, right, bottom; inside its frame).
NAME_BAR = (146, 284, 549, 317)
INK = 200  # the texts are white on the bar's dark grey


def ink(bar):
    return [[min(p) >= INK for p in row] for row in bar]


def glyph_runs(mask):
    """The text cut at the columns without ink: each run's picture, as a tuple of its rows."""
    width = len(mask[0])
    inked = [any(row[x] for row in mask) for x in range(width)]
    runs, start = [], None
    for x in range(width + 1):
        if x < width and inked[x]:
            start = x if start is None else start
        elif start is not None:
            runs.append(tuple(tuple(row[start:x]) for row in mask))
            start = None
    return runs


class SceneName:
    """One boot of the camera in a UI language, up to the scene menu with the portrait scene chosen."""

    def __init__(self, test, language):
        self.device = Device({"uiLanguage": language})
        test.addCleanup(self.device.close)
        self.process = self.device.start()
        test.assertTrue(self.device.wait_window("TaveloCamera", timeout=40),
                        f"{language}: the camera window never appeared")
        shown = lambda: self.shot_rows() and self.rows[40][760] != (0, 0, 0) and self.rows[240][400] != (0, 0, 0)
        test.assertTrue(self.device.wait_for(shown, 40.0), f"{language}: no first screen")
        # A tap that comes while the first screen is still taking over the input is lost: tapped again after a
        # while (the bar not being up means the menu is still closed).
        test.assertTrue(self.until(lambda: self.shot_rows() and self.bar_is_up(), lambda: self.tap(MENU_CORNER)),
                        f"{language}: the scene menu never opened")
        first = self.bar()
        test.assertTrue(self.until(lambda: self.shot_rows() and self.bar() != first, lambda: self.tap(PORTRAIT)),
                        f"{language}: the name of the portrait scene never showed")
        # Painted whole: the next screenshot shows the same name.
        settled = self.bar()
        test.assertTrue(self.device.wait_for(lambda: self.shot_rows() and self.bar() == settled),
                        f"{language}: the name bar does not settle")
        self.path = self.shot_path
        self.name = ink(settled)

    def tap(self, point):
        self.device.ctl("tap", *point)

    def until(self, predicate, action, timeout=40.0, every=5.0):
        """Does `action`, and again every `every` seconds, until `predicate` holds; whether it did in time."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            action()
            if self.device.wait_for(predicate, min(every, deadline - time.monotonic())):
                return True
        return False

    def shot_rows(self):
        self.shot_path = os.path.join(self.device.root, "screen.png")
        if self.device.ctl("screenshot", self.shot_path, check=False).returncode != 0:
            return False
        _, _, self.rows = read_png(self.shot_path, rows_needed=NAME_BAR[3] + 1)
        return True

    def bar_is_up(self):
        left, top, right, bottom = NAME_BAR
        return all(self.rows[y][x] == (43, 43, 43) for x, y in ((left, top), (right, bottom), (left + 20, top)))

    def bar(self):
        left, top, right, bottom = NAME_BAR
        return [row[left:right + 1] for row in self.rows[top:bottom + 1]]

    def quit(self):
        self.device.ctl("key", "press", "escape")
        self.process.communicate(timeout=30)


class LanguageScreenTest(unittest.TestCase):
    language = None

    def check_script(self):
        english = SceneName(self, "0x0409")
        english.quit()
        shown = SceneName(self, self.language)
        if os.environ.get("TAVELO_E2E_KEEP"):
            print(f"screenshots: {english.path} {shown.path}")
        inked = sum(map(sum, shown.name))
        self.assertGreater(sum(map(sum, english.name)), 40, "no English name on the bar")
        self.assertGreater(inked, 40, "the name bar is empty")
        differing = sum(a != b for row_a, row_b in zip(shown.name, english.name) for a, b in zip(row_a, row_b))
        self.assertGreater(differing, inked // 4, "the scene is named as in English")
        runs = glyph_runs(shown.name)
        self.assertGreaterEqual(len(runs), 2, "the name is one blot")
        # Missing characters draw the same box each: a name made of identical pieces is boxes.
        self.assertGreater(len(set(runs)), 1, "the name is drawn as identical boxes")
        shown.quit()


class LatinWithDiacritics(LanguageScreenTest):
    language = "0x0405"  # Czech: "Portrét"

    def test_czech_scene_name(self):
        self.check_script()


class Greek(LanguageScreenTest):
    language = "0x0408"

    def test_greek_scene_name(self):
        self.check_script()


class Cyrillic(LanguageScreenTest):
    language = "0x0419"

    def test_russian_scene_name(self):
        self.check_script()


class ChineseTraditional(LanguageScreenTest):
    language = "0x0c04"  # Hong Kong

    def test_hong_kong_scene_name(self):
        self.check_script()


class Korean(LanguageScreenTest):
    language = "0x0412"

    def test_korean_scene_name(self):
        self.check_script()


if __name__ == "__main__":
    unittest.main()
