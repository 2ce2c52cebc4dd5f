"""Sending from a fresh headless phone: a picture as a picture message (shrunk into 640 x 480) and by e-mail,
each landing in the device's outbox as a real message; deleting with confirmation; and the picture-message
option when the messaging library is missing."""

import email
import email.policy
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
from harness import PictureTest, exif, jpeg_size  # noqa: E402
import mms  # noqa: E402

# The send screen's row for a picture: e-mail, picture message, delete, information (cell centres).
ROW_Y = 242
EMAIL_X, PICTURE_MESSAGE_X, DELETE_X, INFORMATION_X = 231, 356, 481, 606
# The review screen's bottom corner opens the send screen.
SEND_CORNER = (760, 440)
YES_BUTTON = (306, 390)


class SendTest(PictureTest):
    # Auto review on (the stored value 0), so that each shot shows its review with the send corner.
    settings = {"PROPERTY_GEN_AUTO_REVIEW": 0}

    def outbox(self):
        lines = self.device.ctl("outbox").stdout.splitlines()
        return [dict(word.split("=", 1) for word in line.split()[1:]) for line in lines if line.startswith("message ")]

    def outbox_file(self, name):
        with open(os.path.join(self.device.root, "outbox", name), "rb") as f:
            return f.read()

    def picture_on_the_send_screen(self):
        """Boots, takes the first picture and opens the send screen from its review; returns (process, path)."""
        process = self.live()
        path = self.picture(1)
        self.shoot_and_wait(path)
        # The review screen is up after the shot; its send corner opens the send screen.
        self.device.ctl("tap", *SEND_CORNER)
        time.sleep(1.0)
        return process, path

    def hand_overs(self, program):
        return [e for e in self.device.journal_of("handover") if e.get("program") == program]

class PictureMessage(SendTest):
    def test_picture_goes_shrunk_into_one_message_and_the_camera_closes_after_twenty_seconds(self):
        process, path = self.picture_on_the_send_screen()
        started = time.monotonic()
        self.device.ctl("tap", PICTURE_MESSAGE_X, ROW_Y)
        self.assertTrue(self.device.wait_for(lambda: self.hand_overs("mms"), 30), "no picture-message hand-over")
        entry = self.hand_overs("mms")[-1]
        self.assertEqual(entry["result"], "sent", entry)
        messages = self.outbox()
        self.assertEqual(len(messages), 1, messages)
        self.assertEqual(messages[0]["kind"], "mms")
        message = mms.parse(self.outbox_file(messages[0]["name"]))
        self.assertEqual(message["type"], 0x80)  # m-send-req
        self.assertEqual(len(message["parts"]), 1)
        part = message["parts"][0]
        self.assertEqual(part["type"], "image/jpeg")
        self.assertEqual(part["name"], "DSC_0001.jpg")
        # The picture (2048 x 1536) went as its shrink into the 640 x 480 box; the picture itself is unchanged.
        shrunk = os.path.join(self.device.root, "part.jpg")
        with open(shrunk, "wb") as f:
            f.write(part["data"])
        self.assertEqual(jpeg_size(shrunk), (640, 480))
        tags = exif(shrunk, "ImageWidth", "ImageHeight")
        self.assertEqual((tags["ImageWidth"], tags["ImageHeight"]), (640, 480))
        self.assertEqual(jpeg_size(path), (2048, 1536))
        # After a successful hand-over the camera ends 20 s after the send began.
        self.assert_exits(process, timeout=45)
        self.assertGreaterEqual(time.monotonic() - started, 19.0)


class Email(SendTest):
    def test_picture_arrives_as_the_attachment_of_an_rfc5322_message(self):
        _, path = self.picture_on_the_send_screen()
        self.device.ctl("tap", EMAIL_X, ROW_Y)
        self.assertTrue(self.device.wait_for(lambda: self.hand_overs("tmail"), 30), "no e-mail hand-over")
        entry = self.hand_overs("tmail")[-1]
        self.assertEqual(entry["result"], "sent", entry)
        self.assertEqual(entry["count"], 1)
        self.assertTrue(entry["attachments"].endswith("\\DSC_0001.jpg"), entry)
        started = [e for e in self.device.journal_of("process") if e.get("path", "").endswith("tmail.exe")]
        self.assertEqual(len(started), 1, started)
        self.assertEqual(started[0]["args"], '-attach "' + entry["attachments"] + '"')
        messages = self.outbox()
        self.assertEqual([m["kind"] for m in messages], ["email"])
        raw = self.outbox_file(messages[0]["name"])
        parsed = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertIsNotNone(parsed["From"])
        self.assertIsNotNone(parsed["Date"])
        attachments = list(parsed.iter_attachments())
        self.assertEqual(len(attachments), 1)
        self.assertEqual(attachments[0].get_filename(), "DSC_0001.jpg")
        self.assertEqual(attachments[0].get_content_type(), "image/jpeg")
        with open(path, "rb") as f:
            self.assertEqual(attachments[0].get_content(), f.read())


class Delete(SendTest):
    def test_delete_after_confirmation_removes_the_file_and_the_next_shot_takes_the_next_number(self):
        _, path = self.picture_on_the_send_screen()
        self.device.ctl("tap", DELETE_X, ROW_Y)
        time.sleep(1.0)
        self.assertTrue(os.path.exists(path), "deleted before the confirmation")
        self.device.ctl("tap", *YES_BUTTON)
        self.assertTrue(self.device.wait_for(lambda: not os.path.exists(path), 10), "the picture is still there")
        # Back at the live view; the next picture keeps the numbering going.
        time.sleep(2.0)
        self.shoot_and_wait(self.picture(2))
        self.assertFalse(os.path.exists(path))
        self.assertEqual(self.outbox(), [])


class NoMessagingLibrary(SendTest):
    conf = {"value.modules.hidden": "getMMSCtxMenuInfo"}

    def test_picture_message_is_not_available_and_nothing_is_sent(self):
        self.picture_on_the_send_screen()
        before = os.path.join(self.device.root, "before.png")
        self.device.ctl("screenshot", before)
        self.device.ctl("tap", PICTURE_MESSAGE_X, ROW_Y)
        time.sleep(1.0)
        after = os.path.join(self.device.root, "after.png")
        self.device.ctl("screenshot", after)
        with open(before, "rb") as b, open(after, "rb") as a:
            self.assertNotEqual(b.read(), a.read(), "no notice came up")
        time.sleep(3.0)
        self.assertEqual(self.hand_overs("mms"), [])
        self.assertEqual(self.outbox(), [])


if __name__ == "__main__":
    unittest.main()
