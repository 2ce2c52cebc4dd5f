"""Video clips on a fresh headless phone: five seconds of device time recorded into a 3GP with its thumbnail,
one number space shared with pictures, the clip without sound, the volume silenced while recording, and the
recording stopped by low space or a card pulled without a broken file left behind."""

import fnmatch
import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest, pixel  # noqa: E402

SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", path],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"ffprobe {path}: {result.stderr}")
    return json.loads(result.stdout)


def decodes(path):
    """ffmpeg reads every frame of the clip without an error."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True, text=True,
                            timeout=120)
    return result.returncode == 0 and not result.stderr.strip(), result.stderr


class VideoTest(DeviceTest):
    # Auto review off unless a test's settings turn it on, so the live view returns after each clip.
    settings = {"PROPERTY_GEN_AUTO_REVIEW": 1}

    def setUp(self):
        super().setUp()
        for name, value in self.settings.items():
            self.set_setting(name, value)

    def set_setting(self, name, value):
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", SETTINGS_KEY, name, "dword", value)

    def video_mode(self, **settings):
        self.set_setting("PROPERTY_MODE", 1)
        for name, value in settings.items():
            self.set_setting(name, value)

    def first_screen_shown(self):
        shot = os.path.join(self.device.root, "probe.png")
        if self.device.ctl("screenshot", shot, check=False).returncode != 0:
            return False
        return any(pixel(shot, x, 240) != (0, 0, 0) for x in (200, 400, 600))

    def files(self, pattern):
        found = []
        for folder, _, names in os.walk(self.device.root):  # hidden folders too
            found += [os.path.join(folder, name) for name in fnmatch.filter(names, pattern)]
        return sorted(found)

    def clips(self):
        return [path for path in self.files("MOV_*.3gp")]

    def journal_count(self):
        return len(self.device.journal())

    def advance(self, ms, step=40, pause=0.02):
        """Moves the device clock on a step at a time, so the camera records frames as it goes."""
        done = 0
        while done < ms:
            move = min(step, ms - done)
            self.device.ctl("clock", "advance", move)
            done += move
            time.sleep(pause)

    def advance_until(self, predicate, limit_ms=20000, step=40):
        done = 0
        while done < limit_ms:
            value = predicate()
            if value:
                return value
            self.advance(step, step)
            done += step
        return predicate()

    def recordings(self, state):
        return [e for e in self.device.journal_of("recording") if e.get("state") == state]

    def stop_reasons(self):
        """The camera's own account of each recording's end: its reason, in the order of the clips."""
        reasons = []
        for entry in self.device.journal_of("debug"):
            found = re.match(r"Recording stopped: ([a-z-]+), status (\d+)", entry.get("text", ""))
            if found:
                reasons.append(found.group(1))
        return reasons

    def wait_stop_reason(self):
        """The reason of the first recording's end, once the camera has closed its clip."""
        reasons = self.advance_until(self.stop_reasons, limit_ms=20000)
        return reasons[0] if reasons else None

    def live(self):
        self.boot()
        time.sleep(1.0)
        self.device.ctl("clock", "manual")

    def press_record(self):
        self.device.ctl("key", "down", "camera-full")
        self.device.ctl("key", "up", "camera-full")

    def record(self, device_ms):
        """Starts a recording, lets `device_ms` of device time pass, stops it; answers the saved clip's path."""
        started = len(self.recordings("started"))
        self.press_record()
        self.assertTrue(self.advance_until(lambda: len(self.recordings("started")) > started),
                        "the recording never started")
        self.advance(device_ms)
        self.press_record()
        return self.wait_saved()

    def wait_saved(self, count=1):
        def saved():
            clips = self.clips()
            return len(clips) >= count and os.path.exists(clips[-1][:-3] + "thm") and clips[-1]
        return self.advance_until(saved)


class Record5s(VideoTest):
    def test_five_seconds_give_a_3gp_with_video_sound_and_a_thumbnail(self):
        self.video_mode()
        self.live()
        clip = self.record(5000)
        self.assertTrue(clip, f"no clip: {self.files('*')}")
        self.assertEqual(os.path.basename(clip), "MOV_0001.3gp")
        info = probe(clip)
        self.assertIn("3gp", info["format"]["format_name"])
        self.assertTrue(info["format"].get("tags", {}).get("major_brand", "").startswith("3gp"))
        video = [s for s in info["streams"] if s["codec_type"] == "video"]
        audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
        self.assertEqual(len(video), 1)
        self.assertEqual((video[0]["width"], video[0]["height"]), (640, 480))
        self.assertEqual(video[0]["codec_name"], "mpeg4")
        self.assertEqual([s["codec_name"] for s in audio], ["amr_nb"])
        duration = float(info["format"]["duration"])
        self.assertAlmostEqual(duration, 5.0, delta=0.2)
        ok, errors = decodes(clip)
        self.assertTrue(ok, errors)
        thumbnail = clip[:-3] + "thm"
        with open(thumbnail, "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"\xff\xd8")
        self.assertEqual(data[-2:], b"\xff\xd9")
        # Nothing of the recording is left beside the clip.
        self.assertEqual(self.files("*.part"), [])
        stopped = self.recordings("stopped")
        self.assertEqual(len(stopped), 1)
        self.assertGreater(stopped[0]["chunks"], 10)
        self.assertEqual(stopped[0]["bytes"] >= os.path.getsize(clip), True)
        # The driver ended the stream because the camera asked it to; the camera says why: the camera key.
        self.assertEqual(stopped[0]["reason"], "end")
        self.assertEqual(self.stop_reasons(), ["user"])


class SharedNumbers(VideoTest):
    def test_a_clip_after_a_picture_takes_the_next_number(self):
        # Pictures and clips share a folder, and with it a number space, on the memory card.
        self.device.ctl("card", "insert")
        self.set_setting("PROPERTY_GEN_SAVE_TO", 1)
        process = self.boot()
        time.sleep(1.0)
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        self.assertTrue(self.device.wait_for(lambda: self.files("DSC_0001.jpg")), "no picture")
        time.sleep(1.5)  # the frozen picture stays up for a moment
        self.device.ctl("key", "press", "escape")
        process.wait(timeout=60)
        self.video_mode()
        self.live()
        clip = self.record(1500)
        self.assertTrue(clip)
        self.assertEqual(os.path.basename(clip), "MOV_0002.3gp")
        self.assertTrue(os.path.exists(clip[:-3] + "thm"))


class SoundOff(VideoTest):
    def test_the_microphone_off_gives_a_clip_without_sound(self):
        self.video_mode(PROPERTY_VIDEO_MIC=1, PROPERTY_VIDEO_RESOLUTION=1)
        self.live()
        clip = self.record(2000)
        self.assertTrue(clip)
        info = probe(clip)
        self.assertEqual([s["codec_type"] for s in info["streams"]], ["video"])
        video = info["streams"][0]
        self.assertEqual((video["width"], video["height"]), (320, 240))


class KilledWhileRecording(VideoTest):
    def test_a_clip_cut_by_a_kill_is_restored_at_the_next_boot(self):
        self.video_mode()
        process = self.boot()
        time.sleep(1.0)
        self.device.ctl("clock", "manual")
        self.press_record()
        self.assertTrue(self.advance_until(lambda: self.recordings("started")), "the recording never started")
        self.advance(3500)
        # What reached the file: the whole fragments of about the first three seconds.
        time.sleep(0.5)
        process.kill()
        process.wait()
        self.assertEqual(self.clips(), [], "a clip stood under its name before it was complete")
        self.assertTrue(self.files("MOV_0001.3gp.part"))
        self.boot()
        clip = self.device.wait_for(lambda: self.clips())
        self.assertTrue(clip, f"the clip was not restored: {self.files('*')}")
        clip = clip[0]
        self.assertEqual(os.path.basename(clip), "MOV_0001.3gp")
        info = probe(clip)
        duration = float(info["format"]["duration"])
        self.assertGreaterEqual(duration, 1.9)
        self.assertLessEqual(duration, 3.6)
        self.assertEqual(sorted(s["codec_name"] for s in info["streams"]), ["amr_nb", "mpeg4"])
        ok, errors = decodes(clip)
        self.assertTrue(ok, errors)
        self.assertEqual(self.files("*.part") + self.files("*.name"), [])


def used_bytes(root):
    total = 0
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                total += os.path.getsize(path)
    return total


class LowSpace(VideoTest):
    def test_the_phone_memory_filling_stops_the_clip_before_the_volume_is_full(self):
        self.video_mode(PROPERTY_VIDEO_RESOLUTION=1)
        self.live()
        phone = os.path.join(self.device.root, "root")
        # Room for the reserve and some seconds more: the recording must end on its own, at the soft limit.
        limit_kb = used_bytes(phone) // 1024 + 3000 + 900
        self.device.ctl("storage", "limit", "phone", limit_kb)
        started = len(self.recordings("started"))
        self.press_record()
        self.assertTrue(self.advance_until(lambda: len(self.recordings("started")) > started))
        self.assertTrue(self.advance_until(lambda: self.recordings("stopped"), limit_ms=60000),
                        "the recording did not stop as the space ran out")
        clip = self.wait_saved()
        self.assertTrue(clip, "the clip stopped at the soft limit was not kept")
        self.assertEqual(self.stop_reasons(), ["low-space"])
        ok, errors = decodes(clip)
        self.assertTrue(ok, errors)
        self.assertGreater(float(probe(clip)["format"]["duration"]), 2.0)
        # The volume never filled: more than the hard limit is still free.
        self.assertLess(used_bytes(phone), (limit_kb - 1501) * 1024)


class TimeLimit(VideoTest):
    def test_the_time_limit_stops_the_clip_at_its_length(self):
        self.video_mode(PROPERTY_VIDEO_RESOLUTION=1, PROPERTY_VIDEO_MIC=1)
        # A dark scene makes a small clip, so the time the space allows ends it before the space does.
        self.device.ctl("light", 0)
        self.live()
        phone = os.path.join(self.device.root, "root")
        # Seven seconds at the camera's estimate of 64 KB a second above the 3000 KB it keeps free.
        limit_kb = used_bytes(phone) // 1024 + 3000 + 7 * 64 + 40
        self.device.ctl("storage", "limit", "phone", limit_kb)
        self.press_record()
        self.assertTrue(self.advance_until(lambda: self.recordings("started")))
        self.assertTrue(self.advance_until(lambda: self.recordings("stopped"), limit_ms=20000),
                        "the recording did not stop at its time limit")
        clip = self.wait_saved()
        self.assertTrue(clip)
        duration = float(probe(clip)["format"]["duration"])
        # The limit and the 800 ms the camera adds so the last second is whole.
        self.assertGreaterEqual(duration, 7.0)
        self.assertLessEqual(duration, 8.0)
        self.assertEqual(self.stop_reasons(), ["time-limit"])


class CardPulled(VideoTest):
    def test_the_card_pulled_while_recording_leaves_no_broken_clip(self):
        self.device.ctl("card", "insert")
        self.video_mode(PROPERTY_GEN_SAVE_TO=1, PROPERTY_VIDEO_RESOLUTION=1)
        process = self.boot()
        time.sleep(1.0)
        self.device.ctl("clock", "manual")
        self.press_record()
        self.assertTrue(self.advance_until(lambda: self.recordings("started")))
        self.advance(1500)
        self.device.ctl("card", "pull-during-write")
        self.assertTrue(self.advance_until(lambda: self.recordings("stopped"), limit_ms=20000),
                        "the recording went on without its card")
        self.assertEqual(self.wait_stop_reason(), "card-removed")
        self.advance(1000)
        self.assertEqual(self.clips(), [], "a clip stands under its name")
        # The camera says so, and stays usable.
        self.assertIsNone(process.poll())
        self.device.ctl("key", "press", "escape")
        process.wait(timeout=60)
        # At the next boot with the card back, the leftover becomes a playable clip or goes.
        self.device.ctl("card", "insert")
        self.boot()
        time.sleep(1.0)
        self.assertEqual(self.files("*.part"), [])
        for clip in self.clips():
            ok, errors = decodes(clip)
            self.assertTrue(ok, errors)


class PictureMessage(VideoTest):
    def test_a_picture_message_clip_stays_under_the_messaging_limit(self):
        self.video_mode(PROPERTY_VIDEO_SHOOT_MODE=1, PROPERTY_VIDEO_RESOLUTION=1)
        self.live()
        self.press_record()
        self.assertTrue(self.advance_until(lambda: self.recordings("started")))
        # The limit is the messaging client's largest message, scaled by its share for the clip.
        limit = self.recordings("started")[0]["size_limit"]
        self.assertGreater(limit, 0)
        self.assertTrue(self.advance_until(lambda: self.recordings("stopped"), limit_ms=90000),
                        "the recording did not stop at its size limit")
        self.assertEqual(self.recordings("stopped")[0]["reason"], "size-limit")
        clip = self.wait_saved()
        self.assertEqual(self.stop_reasons(), ["size-limit"])
        self.assertTrue(clip)
        self.assertLessEqual(os.path.getsize(clip), limit)
        self.assertGreater(os.path.getsize(clip), limit * 0.8)
        ok, errors = decodes(clip)
        self.assertTrue(ok, errors)


class Muted(VideoTest):
    def test_the_volume_is_silenced_while_recording_and_given_back_after(self):
        self.video_mode()
        self.live()
        mark = self.journal_count()
        clip = self.record(1500)
        self.assertTrue(clip)
        levels = [e["level"] for e in self.device.journal()[mark:] if e.get("kind") == "volume"]
        self.assertGreaterEqual(len(levels), 2, levels)
        self.assertEqual(levels[0], 0)
        self.assertNotEqual(levels[-1], 0)
        # Sounds played while recording are silent: every sound between the two volume changes has volume 0.
        lines = self.device.journal()[mark:]
        kinds = [(e.get("kind"), e.get("level", e.get("volume"))) for e in lines if e.get("kind") in ("volume", "sound")]
        muted = False
        for kind, level in kinds:
            if kind == "volume":
                muted = level == 0
            elif muted:
                self.assertEqual(level, 0)


if __name__ == "__main__":
    unittest.main()
