"""Another program's windows over the camera, an incoming call, and the GPS position in pictures and on the
screen, on a fresh headless phone."""

import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest, read_png  # noqa: E402

PICTURES = ("root", "My Documents", "My Pictures", "Camera", "100TAVLO")
# The running clock of the test scene, above where the message box opens: it changes while the picture is live.
CLOCK = (290, 62, 490, 90)
# The GPS icon of the photo screen's top row, inside its edges (the live picture shows around it).
GPS_ICON = (262, 12, 296, 50)
NOACTIVATE = 0x08000000


def nmea(body):
    checksum = 0
    for c in body:
        checksum ^= ord(c)
    return f"${body}*{checksum:02X}\r\n"


class SuspendTest(DeviceTest):
    def setUp(self):
        super().setUp()
        # The pictures here expect the live view back after each shot: auto review off.
        key = r"HKLM\Software\Pelmora\Camera"
        self.device.ctl("reg", "set", key, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", key, "PROPERTY_GEN_AUTO_REVIEW", "dword", 1)

    def boot(self, *args):
        """Boots the camera and waits until its start is over (the viewfinder on): a window opened earlier is
        put behind the camera when the launcher brings it to the front."""
        since = len(self.device.journal())
        process = super().boot(*args)
        self.assertTrue(self.wait_journal(since, "camera.viewfinder", lambda e: e.get("state") == "on"),
                        "the viewfinder never came on")
        return process

    def crop(self, box):
        shot = os.path.join(self.device.root, "crop.png")
        self.device.ctl("screenshot", shot)
        left, top, right, bottom = box
        _, _, rows = read_png(shot, rows_needed=bottom)
        return [tuple(row[left:right]) for row in rows[top:bottom]]

    def journal_since(self, since, kind):
        return [e for e in self.device.journal()[since:] if e.get("kind") == kind]

    def wait_journal(self, since, kind, predicate=lambda e: True, timeout=20.0):
        return self.device.wait_for(lambda: [e for e in self.journal_since(since, kind) if predicate(e)], timeout)

    def live_changes(self):
        first = self.crop(CLOCK)
        time.sleep(0.4)
        return self.crop(CLOCK) != first

    def folder(self):
        return os.path.join(self.device.root, *PICTURES)

    def pictures(self):
        if not os.path.isdir(self.folder()):
            return []
        return sorted(n for n in os.listdir(self.folder()) if re.fullmatch(r"DSC_\d{4}\.jpg", n))

    def shoot(self):
        """Takes one picture and returns its path once it is whole."""
        before = set(self.pictures())
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")

        def whole():
            for name in set(self.pictures()) - before:
                path = os.path.join(self.folder(), name)
                with open(path, "rb") as f:
                    data = f.read()
                if data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9":
                    return path
            return None
        path = self.device.wait_for(whole, 30.0)
        self.assertTrue(path, "no picture was saved")
        # Back to the live picture before the next shot.
        time.sleep(2.0)
        return path

    def gps_tags(self, path):
        result = subprocess.run(["exiftool", "-json", "-n", "-GPSLatitude", "-GPSLongitude", "-GPSLatitudeRef",
                                 "-GPSLongitudeRef", path], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)[0]

    def assert_position(self, path, latitude, longitude):
        tags = self.gps_tags(path)
        # exiftool signs the composite value by its reference letter.
        self.assertAlmostEqual(abs(float(tags["GPSLatitude"])), abs(latitude), delta=1e-5)
        self.assertAlmostEqual(abs(float(tags["GPSLongitude"])), abs(longitude), delta=1e-5)
        self.assertEqual(tags["GPSLatitudeRef"], "N" if latitude >= 0 else "S")
        self.assertEqual(tags["GPSLongitudeRef"], "E" if longitude >= 0 else "W")


class Suspension(SuspendTest):
    def test_another_programs_window_suspends_the_live_view_and_its_closing_resumes_it(self):
        process = self.boot()
        time.sleep(1.0)
        self.assertTrue(self.live_changes(), "the live picture does not move")
        since = len(self.device.journal())
        self.device.ctl("notify", "open", "reminder", 240, 320, 280, 80)
        self.assertTrue(self.wait_journal(since, "camera.viewfinder", lambda e: e.get("state") == "off"),
                        "the driver was not suspended")
        time.sleep(0.3)
        self.assertFalse(self.live_changes(), "the live picture goes on under another program's window")
        # A message box does not cover the camera: it stays suspended, checking once a second.
        time.sleep(2.5)
        self.assertIsNone(process.poll())
        since = len(self.device.journal())
        self.device.ctl("notify", "close", "reminder")
        self.assertTrue(self.wait_journal(since, "camera.viewfinder", lambda e: e.get("state") == "on"),
                        "the driver was not resumed")
        self.assertTrue(self.device.wait_for(self.live_changes, 10.0), "the live picture did not come back")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)

    def test_a_window_that_opens_while_the_camera_starts_never_leaves_it_suspended(self):
        process = self.device.start()
        self.assertTrue(self.device.wait_window("TaveloCamera"), "the camera window never appeared")
        # The launcher brings the camera to the front as it starts, so the window may end up behind it or in
        # front of it; the deactivation it caused can arrive after the camera is back in front.
        self.device.ctl("notify", "open", "reminder", 240, 320, 280, 80)
        time.sleep(3.0)
        self.assertIsNone(process.poll())
        self.device.ctl("notify", "close", "reminder")
        self.assertTrue(self.device.wait_for(self.live_changes, 10.0), "the camera was left suspended")
        states = [e.get("state") for e in self.device.journal_of("camera.viewfinder")]
        self.assertEqual(states[-1], "on", states)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)

    def test_a_full_cover_closes_the_camera_within_about_a_second(self):
        process = self.boot()
        since = len(self.device.journal())
        self.device.ctl("notify", "open", "cover", 800, 480)
        self.assert_exits(process)
        opened = self.journal_since(since, "notify")[0]["t"]
        released = self.wait_journal(since, "concurrence", lambda e: e.get("event") == "released")
        self.assertTrue(released)
        # The check runs once a second while suspended; the shutdown after it is quick.
        self.assertGreaterEqual(released[0]["t"] - opened, 900)
        self.assertLessEqual(released[0]["t"] - opened, 3000)

    def test_a_full_screen_layer_that_never_takes_the_foreground_changes_nothing(self):
        process = self.boot()
        time.sleep(1.0)
        since = len(self.device.journal())
        self.device.ctl("notify", "open", "tray", 800, 480, "--exstyle", hex(NOACTIVATE))
        time.sleep(2.5)
        self.assertIsNone(process.poll())
        self.assertFalse(self.journal_since(since, "camera.viewfinder"))
        self.device.ctl("notify", "close", "tray")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


class SuspendDuringCapture(SuspendTest):
    def test_a_shot_interrupted_by_another_window_is_saved_or_fails_cleanly_and_the_camera_comes_back(self):
        process = self.boot()
        time.sleep(1.0)
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        self.device.ctl("notify", "open", "reminder", 240, 320, 280, 80)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        time.sleep(3.0)
        since = len(self.device.journal())
        self.device.ctl("notify", "close", "reminder")
        self.assertTrue(self.wait_journal(since, "camera.viewfinder", lambda e: e.get("state") == "on"),
                        "the driver was left suspended")
        self.assertTrue(self.device.wait_for(self.live_changes, 10.0), "the live picture did not come back")
        # Whatever was saved is a whole picture, and nothing half-written is left beside it.
        for name in self.pictures():
            with open(os.path.join(self.folder(), name), "rb") as f:
                data = f.read()
            self.assertEqual((data[:2], data[-2:]), (b"\xff\xd8", b"\xff\xd9"), name)
        before = len(self.pictures())
        self.assertLessEqual(before, 1)
        self.shoot()
        self.assertEqual(len(self.pictures()), before + 1)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


class IncomingCall(SuspendTest):
    def test_a_call_closes_the_camera_and_it_cannot_start_during_the_call(self):
        process = self.boot()
        self.device.ctl("notify", "call", "Phone")
        self.assert_exits(process)
        announced = [e for e in self.device.journal_of("concurrence") if e.get("event") == "higher-priority"]
        self.assertEqual(announced[0].get("notified"), "yes")
        again = self.device.start()
        again.wait(timeout=40)
        self.assertFalse(self.device.wait_window("TaveloCamera", timeout=1))
        checks = [e for e in self.device.journal_of("concurrence") if e.get("event") == "start-check"]
        self.assertEqual(checks[-1].get("running"), "Phone")


class Geotagging(SuspendTest):
    def test_a_fix_goes_into_the_picture_and_no_fix_gives_no_gps_tags(self):
        process = self.boot()
        self.device.ctl("gps", "fix", "48.8584", "2.2945", 7)
        time.sleep(1.5)
        self.assert_position(self.shoot(), 48.8584, 2.2945)
        self.device.ctl("gps", "nofix")
        time.sleep(1.5)
        tags = self.gps_tags(self.shoot())
        self.assertNotIn("GPSLatitude", tags)
        self.assertNotIn("GPSLongitude", tags)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)

    def test_a_replay_moves_the_position_and_its_bad_sentences_change_nothing(self):
        process = self.boot()
        self.device.ctl("gps", "fix", "48.8584", "2.2945", 7)
        time.sleep(1.5)
        self.assert_position(self.shoot(), 48.8584, 2.2945)
        log = os.path.join(self.device.root, "walk.nmea")
        with open(log, "w") as f:
            f.write(nmea("GPRMC,101500,A,4500.000,N,00600.000,E,0.0,0.0,181226,,"))
            f.write(nmea("GPGGA,101500,4500.000,N,00600.000,E,1,08,0.9,300.0,M,,M,,"))
            f.write(nmea("GPGGA,101501,4630.000,S,00715.000,W,1,06,0.9,310.0,M,,M,,"))
            # After the last good moment: a wrong checksum, latitude 91, 255 satellites, a sentence cut short.
            f.write("$GPGGA,101502,1000.000,N,01000.000,E,1,07,0.9,1.0,M,,M,,*00\r\n")
            f.write(nmea("GPGGA,101502,9100.000,N,01000.000,E,1,07,0.9,1.0,M,,M,,"))
            f.write(nmea("GPGGA,101502,1000.000,N,01000.000,E,1,255,0.9,1.0,M,,M,,"))
            f.write("$GPGGA,101502,1000.000,N,010\r\n")
        since = len(self.device.journal())
        self.device.ctl("gps", "replay", log)
        self.assertTrue(self.wait_journal(since, "gps", lambda e: e.get("replay") == "end"), "the replay never ended")
        refused = [e for e in self.journal_since(since, "gps") if e.get("replay") == "refused"]
        self.assertEqual(len(refused), 4, refused)
        self.assert_position(self.shoot(), -46.5, -7.25)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


class GpsSettingOff(SuspendTest):
    def test_with_geotagging_off_the_receiver_stays_closed_and_pictures_carry_no_position(self):
        key = r"HKLM\Software\Pelmora\Camera"
        self.device.ctl("reg", "set", key, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", key, "PROPERTY_GEN_GPS", "dword", 1)
        self.device.ctl("gps", "fix", "48.8584", "2.2945", 7)
        process = self.boot()
        time.sleep(1.5)
        tags = self.gps_tags(self.shoot())
        self.assertNotIn("GPSLatitude", tags)
        self.assertFalse([e for e in self.device.journal_of("gps") if e.get("device") == "open"])
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


class GpsIcon(SuspendTest):
    def icon_becomes(self, expected=None, differs_from=()):
        def check():
            icon = self.crop(GPS_ICON)
            if expected is not None and icon != expected:
                return None
            if any(icon == other for other in differs_from):
                return None
            return icon
        return self.device.wait_for(check, 10.0)

    def test_the_status_icon_follows_the_receiver(self):
        self.device.ctl("gps", "nofix")
        process = self.boot()
        time.sleep(1.0)
        self.device.ctl("gps", "state", 0)
        off = self.icon_becomes()
        time.sleep(1.5)
        off = self.crop(GPS_ICON)
        self.device.ctl("gps", "state", 1)
        searching = self.icon_becomes(differs_from=[off])
        self.assertTrue(searching, "no searching icon")
        self.device.ctl("gps", "fix", "48.8584", "2.2945", 7)
        fix = self.icon_becomes(differs_from=[off, searching])
        self.assertTrue(fix, "no fix icon")
        self.device.ctl("gps", "nofix")
        self.assertTrue(self.icon_becomes(expected=searching), "the icon did not go back to searching")
        self.device.ctl("gps", "state", 0)
        self.assertTrue(self.icon_becomes(expected=off), "the icon did not go away with the receiver")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


if __name__ == "__main__":
    unittest.main()
