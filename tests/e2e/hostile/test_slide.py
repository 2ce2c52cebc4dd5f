"""The slide keyboard through devicectl: the orientation the camera gives the display back at exit."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import DeviceTest  # noqa: E402


class SlideAtExit(DeviceTest):
    def orientation_at_exit(self, slide):
        self.device.ctl("slide", slide)
        process = self.boot()
        before = len(self.device.journal_of("display"))
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        changes = [e for e in self.device.journal_of("display")[before:] if e.get("result") == "changed"]
        self.assertTrue(changes, "the display was not given back")
        return int(str(changes[-1]["orientation"]), 0)

    def test_open_slide_keeps_landscape_and_closed_slide_turns_back(self):
        self.assertEqual(self.orientation_at_exit("closed"), 0)
        # The boot turned it to landscape again; with the slide open it stays there at exit.
        self.device.ctl("slide", "open")
        process = self.boot()
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        self.assertEqual(int(self.device.ctl("reg", "get", r"HKLM\System\GDI\Rotation", "SlideKey").stdout.split()[-1], 0), 1)
        shown = [e for e in self.device.journal_of("display") if e.get("result") == "changed"]
        self.assertEqual(int(str(shown[-1]["orientation"]), 0), 4, shown[-3:])


if __name__ == "__main__":
    unittest.main()
