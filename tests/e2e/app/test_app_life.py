"""The camera's life on a fresh headless phone: boot, every way of shutting down, refusals, relaunch."""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import BIN, SETTINGS_KEY, Device, DeviceTest  # noqa: E402


def injected(device, vk):
    """Key events of one key as the journal has them, in order."""
    return [e for e in device.journal_of("key") if int(str(e.get("vk")), 0) == vk]


class Boot(DeviceTest):
    def test_boots_to_the_first_screen_and_quits_on_escape(self):
        process = self.boot()
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        self.assertEqual(process.returncode, 0)

    def test_quit_message_from_another_program_shuts_down(self):
        process = self.boot()
        self.device.ctl("message", "TaveloCamera", 6026)
        self.assert_exits(process)

    def test_top_corner_button_closes_the_first_screen(self):
        process = self.boot()
        self.device.ctl("tap", 760, 30)
        self.assert_exits(process)


class YieldKeys(DeviceTest):
    def check_yields(self, key_name, vk):
        process = self.boot()
        self.device.ctl("key", "press", key_name)
        self.assert_exits(process)
        # The key is given back once the window is gone: a second down and up after the person's own.
        events = injected(self.device, vk)
        self.assertGreaterEqual(len(events), 4, events)

    def test_talk_key(self):
        self.check_yields("talk", 0x72)

    def test_end_key(self):
        self.check_yields("end", 0x73)

    def test_lone_windows_key(self):
        self.check_yields("windows", 0x5B)

    def test_windows_key_with_another_key_does_not_shut_down(self):
        process = self.boot()
        self.device.ctl("key", "down", "windows")
        self.device.ctl("key", "press", "action")
        self.device.ctl("key", "up", "windows")
        time.sleep(1.0)
        self.assertIsNone(process.poll())
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)


class PowerAndArbitration(DeviceTest):
    def test_power_suspend_closes_the_camera(self):
        process = self.boot()
        self.device.ctl("power", "suspend")
        self.assert_exits(process)

    def test_higher_priority_program_closes_the_camera(self):
        process = self.boot()
        self.device.ctl("set", "concurrence.announce", "VideoCall")
        self.assert_exits(process)
        self.assertTrue(any(e.get("event") == "released" for e in self.device.journal_of("concurrence")))


class RefusedWhileHigherPriorityRuns(DeviceTest):
    conf = {"value.concurrence.running": "VideoCall"}

    def test_refuses_to_start(self):
        process = self.device.start()
        process.wait(timeout=20)
        self.assertEqual(process.returncode, 0)
        self.assertFalse(self.device.wait_window("TaveloCamera", timeout=1))


class SecondLauncher(DeviceTest):
    def test_second_process_is_refused_by_the_library(self):
        first = self.boot()
        second = self.device.start()
        output, _ = second.communicate(timeout=20)
        self.assertIn("Snapstart: Cannot load library", output)
        self.assertIsNone(first.poll())
        self.device.ctl("key", "press", "escape")
        self.assert_exits(first)


class FocusRelaunch(DeviceTest):
    def test_camera_starts_again_ten_seconds_after_it_exits(self):
        process = self.boot("focus")
        self.device.ctl("clock", "manual")
        self.device.ctl("key", "press", "escape")
        self.assertTrue(self.device.wait_window("TaveloCamera", gone=True))
        # The ten seconds run from the end of the shutdown, which goes on after the window is gone (on a busy
        # machine for a while): the concurrence manager is released last, then the library is unloaded.
        released = lambda: any(e.get("event") == "released" for e in self.device.journal_of("concurrence"))
        self.assertTrue(self.device.wait_for(released, 30.0), "the camera never finished shutting down")
        time.sleep(1.0)
        self.device.ctl("clock", "advance", 9999)
        time.sleep(0.5)
        self.assertFalse(self.device.wait_window("TaveloCamera", timeout=1))
        self.device.ctl("clock", "advance", 1)
        self.assertTrue(self.device.wait_window("TaveloCamera", timeout=40))
        process.kill()


class UnableToStart(DeviceTest):
    language = None
    expected_title = None

    def setUp(self):
        self.conf = {"refuseLargeReservations": 1, "uiLanguage": self.language}
        super().setUp()

    def check_box(self):
        process = self.device.start()
        boxes = self.device.wait_for(lambda: self.device.journal_of("messagebox"))
        self.assertTrue(boxes, "no message box")
        self.assertEqual(boxes[0]["caption"], self.expected_title)
        self.device.ctl("answer", "ok", check=False)
        process.wait(timeout=30)
        self.assertFalse(self.device.wait_window("TaveloCamera", timeout=1))


class UnableToStartGerman(UnableToStart):
    language = "0x0407"
    expected_title = "Fehler"

    def test_box_in_german(self):
        self.check_box()


class UnableToStartSimplifiedChinese(UnableToStart):
    language = "0x0804"
    expected_title = "错误"

    def test_box_in_simplified_chinese(self):
        self.check_box()



class UnableToStartTraditionalChinese(UnableToStart):
    language = "0x0404"
    expected_title = "錯誤"
    expected_text = "無法啟動。請先結束某些執行中的應用程式後再試。"

    def test_box_in_traditional_chinese(self):
        self.check_box()
        self.assertEqual(self.device.journal_of("messagebox")[0].get("text"), self.expected_text)


class UnableToStartHongKongChinese(UnableToStart):
    language = "0x0c04"
    expected_title = "錯誤"
    expected_text = "未能開始,結束一些執行中的應用程式後再試。"

    def test_box_in_hong_kong_chinese(self):
        self.check_box()
        self.assertEqual(self.device.journal_of("messagebox")[0].get("text"), self.expected_text)


class LauncherWords(DeviceTest):
    def test_focus_with_a_capital_is_no_relaunch(self):
        process = self.boot("Focus")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        self.assertEqual(len(self.device.journal_of("host.start")), 1)


class LaunchMode(DeviceTest):
    """Launch mode 1 goes on with the session values of the last run; mode 0 starts a new session from the stored
    preferences. The launcher selects mode 1 when its command line begins with "umb", comparing three characters
    case-sensitively."""

    ROWS = [
        ("umb", True),
        ("umbrella", True),
        ("um", False),
        ("Umbrella", False),
    ]

    def session_ev_after_a_run(self, word):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.device.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        self.device.ctl("reg", "set", SETTINGS_KEY, "PROPERTY_EV", "dword", 4)
        self.device.ctl("reg", "set", SETTINGS_KEY, "PROPERTY_SESSION_EV", "dword", 7)
        process = self.boot(word)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        self.assertEqual(process.returncode, 0)
        return self.device.ctl("reg", "get", SETTINGS_KEY, "PROPERTY_SESSION_EV").stdout.strip()

    def test_only_a_command_line_beginning_with_umb_keeps_the_session(self):
        for word, mode_one in self.ROWS:
            with self.subTest(word=word):
                self.assertEqual(self.session_ev_after_a_run(word), "7" if mode_one else "4")


class LibraryLackingAnExport(DeviceTest):
    """The launcher binds four exports by name and refuses a camera library that lacks any of them, even the
    screenshot export it never calls."""

    ROWS = [
        ("complete", False),
        ("noscreenshot", True),
    ]

    def run_with(self, variant):
        self.device = Device()
        self.addCleanup(self.device.close)
        windows = os.path.join(self.device.root, "root", "Windows")
        os.makedirs(windows)
        shutil.copy(os.path.join(BIN, "launcher-standins", variant, "libTaveloCamera.so"), windows)
        process = self.device.start()
        output, _ = process.communicate(timeout=30)
        return process.returncode, output

    def test_library_without_the_screenshot_export_is_refused(self):
        for variant, refused in self.ROWS:
            with self.subTest(variant=variant):
                status, output = self.run_with(variant)
                self.assertEqual(status, 0)
                self.assertEqual("Snapstart: Cannot load library" in output, refused, output)
                self.assertEqual("stand-in: window requested" in output, not refused, output)


if __name__ == "__main__":
    unittest.main()
