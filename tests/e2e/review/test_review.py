"""Auto review on a fresh headless phone: after a picture the review screen holds the picture that was saved, and
the camera key returns to the live view."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import PictureTest, decode, whole_jpeg  # noqa: E402

# The frozen picture of a 4:3 shot: 640 x 480 in the middle of the screen, 80-pixel bars at the sides.
FRAME_LEFT, FRAME_WIDTH, FRAME_HEIGHT = 80, 640, 480


BLOCK = 20  # screen pixels a side: fine patterns of the scene average out, the layout does not
# The same picture differs by about 14 (the frozen frame is the preview, sampled and processed apart from the
# saved file); the same picture moved by 20 pixels differs by about 28.


def screen_block(rows, left, top):
    total = [0, 0, 0]
    count = 0
    for y in range(top, top + BLOCK, 2):
        for x in range(left, left + BLOCK, 2):
            for c in range(3):
                total[c] += rows[y][x][c]
            count += 1
    return [t / count for t in total]


def picture_block(picture, left, top):
    """The mean colour of the part of the saved picture that the screen block at (left, top) shows."""
    width, height, rgb = picture
    x0 = (left - FRAME_LEFT) * width // FRAME_WIDTH
    x1 = (left + BLOCK - FRAME_LEFT) * width // FRAME_WIDTH
    y0 = top * height // FRAME_HEIGHT
    y1 = (top + BLOCK) * height // FRAME_HEIGHT
    step = max(1, (x1 - x0) // 10)
    total = [0, 0, 0]
    count = 0
    for y in range(y0, y1, step):
        row = y * width * 3
        for x in range(x0, x1, step):
            offset = row + x * 3
            for c in range(3):
                total[c] += rgb[offset + c]
            count += 1
    return [t / count for t in total]


def mean_difference(rows, picture):
    """Mean per-channel difference between the screen and the saved picture scaled down, block by block."""
    total = 0
    count = 0
    for top in range(0, FRAME_HEIGHT - BLOCK + 1, BLOCK):
        for left in range(FRAME_LEFT, FRAME_LEFT + FRAME_WIDTH - BLOCK + 1, BLOCK):
            shown = screen_block(rows, left, top)
            saved = picture_block(picture, left, top)
            total += sum(abs(a - b) for a, b in zip(shown, saved))
            count += 3
    return total / count


class AutoReviewPicture(PictureTest):
    settings = {"auto_review": 0}

    def test_review_shows_the_saved_picture_until_the_camera_key(self):
        process = self.live()
        path = self.picture(1)
        self.shoot()
        self.assertTrue(self.device.wait_for(lambda: whole_jpeg(path), 20), f"no picture at {path}")
        time.sleep(1.5)  # well past the second the frozen picture stays without review
        review = self.shot()
        saved = decode(path)
        difference = mean_difference(review, saved)
        self.assertLess(difference, 20, f"the review does not show the saved picture (mean difference {difference:.1f})")
        # The bars beside the picture are black, and the picture holds still.
        self.assertEqual(review[240][40], (0, 0, 0))
        self.assertFalse(self.viewfinder_moves(), "the live view came back while the review is up")
        # The camera key pressed and released in the review returns to the live view.
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-half")
        self.assertTrue(self.device.wait_for(self.viewfinder_moves, 10), "the live view did not return")
        self.quit(process)


class NoReviewPicture(PictureTest):
    settings = {"auto_review": 1}

    def test_without_review_the_live_view_returns_by_itself(self):
        process = self.live()
        path = self.picture(1)
        self.shoot_and_wait(path)
        self.assertTrue(self.device.wait_for(self.viewfinder_moves, 10), "the live view did not return")
        self.quit(process)


if __name__ == "__main__":
    unittest.main()
