"""The camera driver's codecs on a fresh headless phone: the live view and pictures run without FFmpeg's
libraries in the camera's process; the first recording brings them in with the driver's media module, and a phone
without that module refuses the recording with a clear error and the camera goes on."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import PictureTest  # noqa: E402
from test_video import VideoTest  # noqa: E402


def codecs_mapped(process):
    """Whether FFmpeg's codec library is mapped into the running camera's process."""
    with open(f"/proc/{process.pid}/maps") as maps:
        return any("libavcodec.so" in line for line in maps)


def media_events(device):
    return [(e.get("state"), e.get("error", "")) for e in device.journal_of("camera.media")]


class PicturesWithoutCodecs(PictureTest):
    def test_the_live_view_and_a_picture_leave_the_codecs_out(self):
        process = self.live()
        self.assertTrue(self.viewfinder_moves())
        self.shoot_and_wait(self.picture(1))
        self.assertFalse(codecs_mapped(process))
        self.assertEqual(media_events(self.device), [])
        self.quit(process)


class RecordingLoadsCodecs(VideoTest):
    def test_the_first_recording_brings_the_codecs_in(self):
        self.video_mode()
        self.live()
        process = self.device.processes[-1]
        self.assertFalse(codecs_mapped(process))
        clip = self.record(2000)
        self.assertTrue(clip, f"no clip: {self.files('*')}")
        self.assertTrue(codecs_mapped(process))
        self.assertEqual(media_events(self.device), [("loaded", "")])


class MissingMediaModule(VideoTest):
    conf = {"value.modules.hidden": "DaxCameraEmuMedia"}
    why = "the media module DaxCameraEmuMedia is not in the module folders"

    def test_a_recording_is_refused_with_the_reason_and_the_camera_goes_on(self):
        self.video_mode()
        self.live()
        process = self.device.processes[-1]
        self.press_record()
        self.assertTrue(self.advance_until(lambda: media_events(self.device)), "the driver never looked for it")
        self.assertEqual(media_events(self.device), [("failed", self.why)])
        self.advance(2000)
        self.assertEqual(self.recordings("started"), [])
        self.assertEqual(self.clips(), [])
        self.assertEqual(self.files("*.part"), [])
        self.assertIsNone(process.poll(), "the camera ended")
        self.assertTrue(self.device.wait_window("TaveloCamera"))
        self.device.ctl("key", "press", "escape")
        try:
            output, _ = process.communicate(timeout=40)
        except Exception:
            process.kill()
            raise
        self.assertIn(f"[DaxCameraEmu] {self.why}", output)


if __name__ == "__main__":
    unittest.main()
