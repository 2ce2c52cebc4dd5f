"""What the storage boot step leaves on a fresh headless phone: the camera directory settings in the phone's
language, and no trace of a picture that a crash left half-written."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import SETTINGS_KEY, DeviceTest  # noqa: E402


class StorageBootTest(DeviceTest):
    def registry_text(self, name):
        result = self.device.ctl("reg", "get", SETTINGS_KEY, name, check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def boot_and_quit(self):
        process = self.boot()
        # The storage helper runs before the first screen; its settings are there once the screen is.
        value = self.device.wait_for(lambda: self.registry_text("PROPERTY_INTERNAL_CAMERA_DIRECTORY"), timeout=10)
        self.device.ctl("key", "press", "escape")
        self.assert_exits(process)
        return value

    def check_directories(self, folder):
        internal = self.boot_and_quit()
        self.assertIsNotNone(internal, "the storage boot step wrote no camera directory")
        self.assertIn(folder, internal)
        self.assertIn("DCIM", self.registry_text("PROPERTY_EXTERNAL_CAMERA_DIRECTORY") or "")


class StorageBootEnglish(StorageBootTest):
    def test_camera_directory_is_camera(self):
        self.check_directories("Camera")


class StorageBootGerman(StorageBootTest):
    conf = {"uiLanguage": "0x0407"}

    def test_camera_directory_follows_the_language(self):
        self.check_directories("Kamera")


class UnfinishedPictures(StorageBootTest):
    def test_a_half_written_picture_is_removed_at_boot(self):
        incoming = os.path.join(self.device.root, "root", "My Documents", "My Pictures", "Camera", ".incoming")
        os.makedirs(incoming)
        leftover = os.path.join(incoming, "DSC_0001.jpg.part")
        with open(leftover, "wb") as f:
            f.write(b"\xff\xd8 cut short")
        self.boot_and_quit()
        self.assertFalse(os.path.exists(leftover))
        # Nothing took the picture's name either.
        album = os.path.join(self.device.root, "root", "My Documents", "My Pictures", "Camera", "100TAVLO")
        self.assertFalse(os.path.exists(os.path.join(album, "DSC_0001.jpg")))


if __name__ == "__main__":
    unittest.main()
