"""The running camera under hostile input through the control channel: forged messages, clients that hold the
channel, and a phone's stored state driven while the camera does not run."""

import os
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest  # noqa: E402


class ForgedMessages(DeviceTest):
    def test_pointer_messages_are_refused_and_the_camera_lives_on(self):
        process = self.boot()
        rows = [
            ("timer callback", 0x113, 1, 0x41414141),
            ("get text", 0x0D, 64, 0x41414141),
            ("set text", 0x0C, 0, 0x41414141),
            ("copy data", 0x4A, 0, 0x41414141),
            ("create", 0x01, 0, 0x41414141),
        ]
        for name, message, wparam, lparam in rows:
            with self.subTest(name):
                result = self.device.ctl("message", "TaveloCamera", message, wparam, lparam, check=False)
                if message == 0x113:
                    # A timer message may be posted, but no callback of the poster's choosing is called.
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, f"{name} was posted")
                    self.assertIn("only sent", result.stderr)
        # Still alive and answering: the first screen is drawn and Escape closes it.
        self.assertTrue(self.first_screen_shown())
        self.assertIsNone(process.poll(), "the camera died of a forged message")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        self.assertEqual(process.returncode, 0)


class HeldControlChannel(DeviceTest):
    def open_idle(self, count):
        path = os.path.join(self.device.root, "control.sock")
        clients = []
        for _ in range(count):
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect(path)
            clients.append(client)
            self.addCleanup(client.close)
        return clients

    def test_a_refused_client_gets_an_error_and_nothing_is_done(self):
        process = self.boot()
        self.device.ctl("card", "remove")
        before = len(self.device.journal_of("card"))
        self.open_idle(32)
        # Every slot is held: devicectl says so, and the card stays out (neither the device nor its stored state).
        result = self.device.ctl("card", "insert", check=False)
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("too many clients", result.stderr)
        self.assertEqual(self.device.journal_of("card")[before:], [], "the card went in")
        self.assertIsNone(process.poll())

    def test_a_client_that_never_reads_does_not_hold_the_channel(self):
        process = self.boot()
        greedy = self.open_idle(1)[0]
        greedy.setblocking(False)
        sent = 0
        try:
            while sent < 4 << 20:
                sent += greedy.send(b"screen\n" * 512)
        except BlockingIOError:
            pass
        self.assertTrue(self.first_screen_shown(), "the control channel stalled behind a client that never reads")
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)



class StoredPower(DeviceTest):
    def test_power_works_on_a_phone_whose_camera_is_not_running(self):
        process = self.boot()
        self.device.ctl("power", "suspend")
        self.assert_exits(process)
        # Nothing runs now: a camera started on the suspended phone says why it does not start.
        refused = self.device.start()
        output, _ = refused.communicate(timeout=40)
        self.assertIn("not switched on", output)
        self.assertIn("power suspend", self.device.ctl("state").stdout)
        self.device.ctl("power", "on")
        self.assertIn("power on", self.device.ctl("state").stdout)
        process = self.boot()
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)



class StopSignals(DeviceTest):
    SETTINGS_KEY = "HKLM\\Software\\Pelmora\\Camera"

    def stored_counter(self):
        result = self.device.ctl("reg", "get", self.SETTINGS_KEY, "PROPERTY_INTERNAL_DCIM_NUM_PHOTOS", check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def check_stop(self, signal_number):
        process = self.boot()
        time.sleep(1.0)
        # A shot plays the shutter sound: the audio output is open from here on.
        self.device.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.device.ctl("key", "up", "camera-full")
        self.device.ctl("key", "up", "camera-half")
        self.assertTrue(self.device.wait_for(lambda: self.device.journal_of("sound"), 20.0), "no sound played")
        time.sleep(1.5)
        before = self.stored_counter()
        process.send_signal(signal_number)
        self.assert_exits(process, timeout=30)
        # Shut down as on power off: the counters were saved on the way out.
        after = self.stored_counter()
        self.assertIsNotNone(after)
        self.assertNotEqual(before, after, "the picture counter was not saved")

    def test_sigterm_closes_the_camera_cleanly(self):
        self.check_stop(signal.SIGTERM)

    def test_sigint_closes_the_camera_cleanly(self):
        self.check_stop(signal.SIGINT)


if __name__ == "__main__":
    unittest.main()
