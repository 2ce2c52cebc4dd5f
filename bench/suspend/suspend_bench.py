"""Suspend and resume timed on a fresh headless phone: from another program's window taking the foreground to
the camera driver suspended (the live picture off), and from that window's closing to the live picture on
again, on the device clock of the journal. Beside them, the same figures in frames of the live picture (30 a
second) and the first start of the live picture after boot. Prints figures and ratios; nothing is asserted."""

import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROUNDS = int(os.environ.get("SUSPEND_ROUNDS", "10"))
FRAME_MS = 1000.0 / 30
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")


class Phone:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavelo-bench-")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless")
        self.process = subprocess.Popen([snapstart], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.ctl("wait", "window", "TaveloCamera", "--timeout", 20)
        self.ctl("wait", "journal", "camera.viewfinder", "--match", "on", "--timeout", 20)
        time.sleep(1.0)

    def ctl(self, *args):
        return subprocess.run([devicectl, "--device", self.root, *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def journal(self):
        with open(os.path.join(self.root, "journal.jsonl")) as f:
            return [json.loads(line) for line in f if line.strip()]

    def first_after(self, since, kind, predicate, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in self.journal()[since:]:
                if entry.get("kind") == kind and predicate(entry):
                    return entry
            time.sleep(0.01)
        return None

    def close(self):
        self.ctl("key", "press", "escape")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    phone = Phone()
    journal = phone.journal()
    start = next(e["t"] for e in journal if e.get("kind") == "host.start")
    live = next(e["t"] for e in journal if e.get("kind") == "camera.viewfinder" and e.get("state") == "on")
    suspends, resumes = [], []
    for _ in range(ROUNDS):
        since = len(phone.journal())
        phone.ctl("notify", "open", "bench", 240, 320, 280, 80)
        opened = phone.first_after(since, "notify", lambda e: e.get("state") == "opening")
        off = phone.first_after(since, "camera.viewfinder", lambda e: e.get("state") == "off")
        if opened and off:
            suspends.append(off["t"] - opened["t"])
        time.sleep(0.3)
        since = len(phone.journal())
        phone.ctl("notify", "close", "bench")
        closing = phone.first_after(since, "notify", lambda e: e.get("state") == "closing")
        on = phone.first_after(since, "camera.viewfinder", lambda e: e.get("state") == "on")
        if closing and on:
            resumes.append(on["t"] - closing["t"])
        time.sleep(0.3)
    phone.close()

    boot_live = live - start
    print(f"rounds: {len(suspends)} suspends, {len(resumes)} resumes")
    for name, values in (("suspend (window in front -> driver suspended)", suspends),
                         ("resume (window closing -> live picture on)", resumes)):
        if not values:
            print(f"{name}: no figures")
            continue
        median = statistics.median(values)
        print(f"{name}: median {median:.0f} ms, min {min(values)} ms, max {max(values)} ms, "
              f"{median / FRAME_MS:.2f} frames, {median / boot_live:.3f} x the first live picture after boot "
              f"({boot_live} ms)")


if __name__ == "__main__":
    main()
