"""Auto review on a fresh headless phone: after a picture the review screen holds the picture that was saved, and
the camera key returns to the live view; after a clip the review's play button plays it, a tap pauses it, and its
end brings the review back."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "video"))
from harness import PictureTest, decode, whole_jpeg  # noqa: E402
from test_video import VideoTest  # noqa: E402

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


PLAY_BUTTON = (400, 240)


def differing(first, second, left=0, top=0, right=800, bottom=480, step=8):
    """How many sampled pixels differ between two screenshots inside the rectangle."""
    return sum(1 for y in range(top, bottom, step) for x in range(left, right, step) if first[y][x] != second[y][x])


class AutoReviewClip(VideoTest):
    settings = {"PROPERTY_GEN_AUTO_REVIEW": 0}

    def tap(self, point):
        self.device.ctl("tap", *point)
        self.advance(200)

    def frames_move(self, ms=400):
        first = self.shot()
        self.advance(ms)
        return differing(first, self.shot())

    def wait_review(self, review):
        """Advances the clock until the screen is the review again; answers the last screenshot."""
        return self.advance_until(lambda: (lambda now: differing(review, now) == 0 and now)(self.shot()), 20000, 200)

    def replace_clip(self, clip, data):
        with open(clip, "wb") as out:
            out.write(data)

    def test_a_clip_is_reviewed_and_its_play_button_plays_it_and_other_clips(self):
        self.video_mode()
        self.live()
        clip = self.record(2000)
        self.assertTrue(clip, "no clip saved")
        # The review holds the last frame with the play button, well past the 3 s the frozen frame stays without it.
        self.advance(4000)
        review = self.shot()
        self.assertEqual(self.frames_move(), 0, "the review does not hold still")
        self.assertNotEqual(review[240][400], (0, 0, 0))
        # Play: the picture moves inside the video rectangle between two device times.
        self.tap(PLAY_BUTTON)
        self.assertGreater(self.frames_move(), 20, "the clip does not play")
        playing = self.shot()
        self.assertGreater(differing(review, playing), 20, "the playback looks like the review")
        # A tap pauses: two screenshots at different device times match.
        self.tap(PLAY_BUTTON)
        self.assertEqual(self.frames_move(), 0, "the tap did not pause the clip")
        # The next tap resumes, and the end of the clip brings the review back.
        self.tap(PLAY_BUTTON)
        self.assertTrue(self.wait_review(review), "the review did not return after the clip")

        # A clip another program made plays through the same button.
        other = os.path.join(self.device.root, "other.3gp")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-t", "2",
                        "-c:v", "mpeg4", "-y", other], check=True, timeout=120)
        with open(other, "rb") as made:
            self.replace_clip(clip, made.read())
        self.tap(PLAY_BUTTON)
        self.assertGreater(self.frames_move(), 20, "the other program's clip does not play")
        self.assertTrue(self.wait_review(review), "the review did not return after the other clip")

        # A broken clip shows the error picture, which holds still.
        with open(other, "rb") as made:
            self.replace_clip(clip, made.read()[:600])
        self.tap(PLAY_BUTTON)
        broken = self.shot()
        self.assertGreater(differing(review, broken), 20, "a broken clip left the review as it was")
        self.assertEqual(self.frames_move(), 0)


if __name__ == "__main__":
    unittest.main()
