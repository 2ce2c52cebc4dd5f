"""Sending from the camera, timed on fresh headless phones: from the tap on "Picture message" or "Email" on the
send screen to the message in the device's outbox (device clock of the journal), beside a plain copy of the same
picture in the same run. Prints figures and ratios; nothing is asserted."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("SEND_RUNS", "3"))
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
ROW_Y = 242
ICONS = {"mms": 356, "tmail": 231}
SEND_CORNER = (760, 440)


class Phone:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavelo-bench-")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless")
        self.process = subprocess.Popen([snapstart], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.ctl("wait", "window", "TaveloCamera", "--timeout", 20)
        time.sleep(3.0)
        self.picture = os.path.join(self.root, "root", "My Documents", "My Pictures", "Camera", "100TAVLO",
                                    "DSC_0001.jpg")

    def ctl(self, *args):
        return subprocess.run([devicectl, "--device", self.root, *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def journal(self):
        with open(os.path.join(self.root, "journal.jsonl")) as f:
            return [json.loads(line) for line in f if line.strip()]

    def shoot(self):
        self.ctl("key", "down", "camera-half")
        time.sleep(0.5)
        self.ctl("key", "down", "camera-full")
        time.sleep(0.2)
        self.ctl("key", "up", "camera-full")
        self.ctl("key", "up", "camera-half")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if os.path.exists(self.picture):
                with open(self.picture, "rb") as f:
                    if f.read()[-2:] == b"\xff\xd9":
                        return True
            time.sleep(0.05)
        return False

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def send_once(program):
    """Device milliseconds from the tap on the icon to the journaled hand-over with its message written; and the
    host milliseconds of a plain copy of the same picture."""
    phone = Phone()
    try:
        if not phone.shoot():
            return None
        time.sleep(1.5)
        phone.ctl("tap", *SEND_CORNER)
        time.sleep(1.0)
        phone.ctl("tap", ICONS[program], ROW_Y)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            entries = phone.journal()
            done = [e for e in entries if e.get("kind") == "handover" and e.get("program") == program]
            if done:
                taps = [e for e in entries if e.get("kind") == "touch" and e.get("action") == "up"
                        and e.get("x") == ICONS[program]]
                sent = done[-1]["t"] - taps[-1]["t"] if taps and done[-1].get("result") == "sent" else None
                start = time.perf_counter()
                shutil.copyfile(phone.picture, os.path.join(phone.root, "copy.jpg"))
                copy = (time.perf_counter() - start) * 1000
                return sent, copy, os.path.getsize(phone.picture)
            time.sleep(0.02)
        return None
    finally:
        phone.close()


def main():
    for program, label in (("mms", "picture message (shrunk to 640x480)"), ("tmail", "e-mail")):
        results = [r for r in (send_once(program) for _ in range(RUNS)) if r and r[0] is not None]
        if not results:
            print(f"{label}: no measurement")
            continue
        sent = statistics.median(r[0] for r in results)
        copy = statistics.median(r[1] for r in results)
        size = results[0][2]
        print(f"{label}: tap to message in the outbox {sent:8.1f} ms (median of {len(results)})")
        print(f"  plain copy of the same {size}-byte picture   {copy:8.3f} ms   ratio {sent / copy:8.0f}")


if __name__ == "__main__":
    sys.exit(main())
