"""The first picture, timed on a fresh headless phone: shutter latency at 3 MP quality 90 beside a bare libjpeg
raw-YUV encode + write + fsync of the same frame (bench_bare_encode, run in the same run), the multi-shot rate
beside the bare rate, and the camera's peak resident memory after a series of ten. Prints figures and ratios
with their targets; nothing is asserted.

Times come from the device journal (microseconds where the line has them). Each shot is broken down by the
journal's marks: the key delivered, the driver's still begun, the frame exposed and handed over, the JPEG
encoded, the temporary file flushed and closed, and the picture renamed into place (which on the camera
includes the folder's sync). The bare reference runs between the shots, under the same load as the camera."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHOTS = int(os.environ.get("PICTURE_SHOTS", "9"))
# PICTURE_RUNS repeats the whole measurement on fresh phones and prints the ratios of every run at the end.
BARE_RUNS = int(os.environ.get("PICTURE_BARE_RUNS", "5"))
BURST = 10
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
bare_encode = os.environ.get("BARE_ENCODE", os.path.join(bin_dir, "bench_bare_encode"))
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
FULL_PRESS = 0xC1


class Phone:
    def __init__(self, settings):
        self.root = tempfile.mkdtemp(prefix="tavelo-bench-")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless")
        self.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        for name, value in settings.items():
            self.ctl("reg", "set", SETTINGS_KEY, name, "dword", value)
        self.process = subprocess.Popen([snapstart], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.ctl("wait", "window", "TaveloCamera", "--timeout", 20)
        time.sleep(3.0)  # the photo screen and its viewfinder
        self.folder = os.path.join(self.root, "root", "My Documents", "My Pictures", "Camera", "100TAVLO")

    def ctl(self, *args):
        return subprocess.run([devicectl, "--device", self.root, *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def journal(self):
        path = os.path.join(self.root, "journal.jsonl")
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def picture(self, number):
        return os.path.join(self.folder, f"DSC_{number:04d}.jpg")

    def wait_file(self, path, timeout=20.0):
        """Host monotonic time (ms) at which the file is first seen under its name."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                return time.monotonic() * 1000
            time.sleep(0.001)
        return None

    def status(self, field):
        try:
            with open(f"/proc/{self.process.pid}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def close(self):
        self.ctl("key", "press", "escape")
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def stamp(entry):
    """The entry's time in ms: from its microseconds when it has them."""
    return entry["us"] / 1000.0 if "us" in entry else float(entry["t"])


def key_time(entries, down=True):
    for e in entries:
        if e.get("kind") == "key" and int(str(e.get("vk")), 0) == FULL_PRESS and bool(e.get("down")) == down:
            return stamp(e)
    return None


def is_temporary_picture(path):
    path = str(path).lower()
    return "\\camera\\.incoming\\" in path and path.endswith(".part")


def is_picture_written(entry):
    """A picture file closed: under its own name, or under the temporary name it is written to before it is
    moved to its own."""
    if entry.get("kind") != "file" or entry.get("action") != "written":
        return False
    path = str(entry.get("path", "")).lower()
    return path.endswith(".jpg") or is_temporary_picture(path)


# The marks of one shot, in their order: (label, test of a journal entry).
STAGES = [
    ("still begun", lambda e: e.get("kind") == "camera.still" and e.get("stage") == "begun"),
    ("frame exposed", lambda e: e.get("kind") == "camera.still" and e.get("stage") == "exposed"),
    ("frame handed over", lambda e: e.get("kind") == "camera.still" and e.get("stage") == "handed over"),
    ("encoded", lambda e: e.get("kind") == "camera.still" and e.get("stage") == "encoded"),
    ("flushed", lambda e: e.get("kind") == "file" and e.get("action") == "flushed" and
     is_temporary_picture(e.get("path", ""))),
    ("file closed", is_picture_written),
    ("renamed", lambda e: e.get("kind") == "file" and e.get("action") == "renamed" and
     str(e.get("to", "")).lower().endswith(".jpg")),
]


def shots_of(entries):
    """The marks of each shot in the entries, as a list of {label: ms}, in the order the shots were taken."""
    shots, current, stage = [], {}, 0
    for e in entries:
        for index, (label, test) in enumerate(STAGES):
            if not test(e):
                continue
            if index < stage or label in current:
                shots.append(current)
                current = {}
            current[label] = stamp(e)
            if label == "flushed":
                current["fsync itself"] = e.get("sync_us", 0) / 1000.0
            stage = index + 1
            break
    if current:
        shots.append(current)
    return shots


def breakdown(start_label, starts, shots):
    """Median time of each stage from the previous mark, and in all, over the shots."""
    lines = []
    previous = [(start_label, s) for s in starts]
    for label, _ in STAGES:
        steps = [shot[label] - p[1] for shot, p in zip(shots, previous) if label in shot and p[1] is not None]
        if steps:
            extra = ""
            if label == "flushed":
                syncs = [shot["fsync itself"] for shot in shots if "fsync itself" in shot]
                extra = f" (of which the fsync {statistics.median(syncs):.2f})"
            lines.append(f"    {previous[0][0]:>18} -> {label:<18} {statistics.median(steps):6.2f} ms{extra}")
        previous = [(label, shot.get(label)) for shot in shots]
    return lines


def bare_reference(picture):
    """(encode alone, encode + write + fsync of a new file, the fastest of those, encode + write + fsync of one
    file rewritten in place) ms of the bare libjpeg program on the picture's frame, in a folder on the same file
    system as the device folders."""
    work = tempfile.mkdtemp(prefix="tavelo-bench-bare-")
    try:
        out = subprocess.run([bare_encode, picture, work, str(BARE_RUNS)], capture_output=True, text=True,
                             check=True).stdout
        fields = out.split()
        return float(fields[1]), float(fields[3]), float(fields[8]), float(fields[10])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def shutter_latency():
    """Per shot: full press to the file closed, full press to the picture seen under its name (polled), the
    shot's marks; the bare reference figures taken between the shots."""
    phone = Phone({"PROPERTY_PHOTO_PICTURE_SIZE": 0, "PROPERTY_PHOTO_QUALITY": 0, "PROPERTY_GEN_AUTO_REVIEW": 1})
    closed, named, presses, marks, bare = [], [], [], [], []
    kept = os.path.join(tempfile.gettempdir(), f"tavelo-bench-frame-{os.getpid()}.jpg")
    have_frame = False
    try:
        for number in range(1, SHOTS + 1):
            phone.ctl("key", "down", "camera-half")
            time.sleep(0.6)
            since = len(phone.journal())
            phone.ctl("key", "down", "camera-full")
            seen = phone.wait_file(phone.picture(number))
            time.sleep(0.05)  # the rename's mark
            phone.ctl("key", "up", "camera-full")
            phone.ctl("key", "up", "camera-half")
            entries = phone.journal()[since:]
            pressed = key_time(entries)
            shot = shots_of(entries)
            shot = shot[0] if shot else {}
            written = shot.get("file closed")
            if seen is None or pressed is None or written is None:
                print(f"  shot {number}: incomplete (seen {seen}, key {pressed}, closed {written})")
            else:
                closed.append(written - pressed)
                named.append(seen - pressed)
                presses.append(pressed)
                marks.append(shot)
            if not have_frame and os.path.exists(phone.picture(number)):
                shutil.copy(phone.picture(number), kept)
                have_frame = True
            if have_frame:
                bare.append(bare_reference(kept))
            time.sleep(1.6)  # the frozen picture, then the viewfinder again
    finally:
        phone.close()
    return closed, named, presses, marks, bare, kept if have_frame else None


def burst(frame):
    """Shot-to-shot intervals (ms, from the journal's file closings), the shots' marks, memory figures (kB) of a
    series, and the bare reference (encode + write + fsync, ms) run just before and just after it."""
    phone = Phone({"PROPERTY_PHOTO_PICTURE_SIZE": 0, "PROPERTY_PHOTO_QUALITY": 0, "PROPERTY_PHOTO_SHOOT_MODE": 1,
                   "PROPERTY_GEN_AUTO_REVIEW": 1})
    around = []
    try:
        if frame:
            around.append(bare_reference(frame)[1])
        before_hwm, before_rss = phone.status("VmHWM"), phone.status("VmRSS")
        phone.ctl("key", "down", "camera-half")
        time.sleep(0.6)
        since = len(phone.journal())
        phone.ctl("key", "down", "camera-full")
        peak_rss = 0
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not os.path.exists(phone.picture(BURST)):
            peak_rss = max(peak_rss, phone.status("VmRSS") or 0)
            time.sleep(0.01)
        phone.ctl("key", "up", "camera-full")
        phone.ctl("key", "up", "camera-half")
        time.sleep(2.0)
        after_hwm = phone.status("VmHWM")
        if frame:
            around.append(bare_reference(frame)[1])
        entries = phone.journal()[since:]
        closes = [stamp(e) for e in entries if is_picture_written(e)]
        pressed = key_time(entries)
        shots = shots_of(entries)
        taken = len([n for n in os.listdir(phone.folder)]) if os.path.isdir(phone.folder) else 0
    finally:
        phone.close()
    intervals = [b - a for a, b in zip(closes, closes[1:])][:BURST - 1]
    first = closes[0] - pressed if closes and pressed is not None else None
    return intervals, first, shots[:BURST], taken, before_hwm, before_rss, peak_rss, after_hwm, around


def describe(values):
    return (f"median {statistics.median(values):.2f} ms (min {min(values):.2f}, max {max(values):.2f}, "
            f"n {len(values)})")


def one_run():
    """One fresh phone for the single shots and one for the series; prints their figures and answers the
    (shutter, multi-shot) ratios, None where a figure is missing."""
    shutter_ratio = burst_ratio = None
    closed, named, presses, marks, bare, frame = shutter_latency()
    if not closed:
        print("shutter latency: no shot completed")
        if frame:
            os.remove(frame)
        return None, None
    print(f"shutter latency, 3 MP quality 90, full press to the picture file closed: {describe(closed)}")
    print(f"shutter latency, full press to the picture under its own name (polled): {describe(named)}")
    print("  median time of each stage (from the mark before it):")
    for line in breakdown("full press", presses, marks):
        print(line)
    bare_total = None
    if bare:
        bare_encode_ms = statistics.median(b[0] for b in bare)
        bare_total = statistics.median(b[1] for b in bare)
        bare_fastest = min(b[2] for b in bare)
        bare_rewriting = statistics.median(b[3] for b in bare)
        print(f"bare libjpeg raw-YUV encode of the same 2048 x 1536 frame at quality 90 ({len(bare)} x {BARE_RUNS} runs "
              f"between the shots): {bare_encode_ms:.2f} ms; with write + fsync of a new file {bare_total:.2f} ms "
              f"(fastest {bare_fastest:.2f} ms); rewriting one file in place instead {bare_rewriting:.2f} ms")
        shutter_ratio = statistics.median(closed) / bare_total
        print(f"  ratio shutter latency (file closed) / bare encode + write + fsync: "
              f"{statistics.median(closed) / bare_total:.2f} (target <= 1.3); fastest / fastest "
              f"{min(closed) / bare_fastest:.2f}")
        print(f"  ratio shutter latency (under its name, polled) / bare encode + write + fsync: "
              f"{statistics.median(named) / bare_total:.2f}; file closed / bare rewriting one file "
              f"{statistics.median(closed) / bare_rewriting:.2f}")

    intervals, first, shots, taken, before_hwm, before_rss, peak_rss, after_hwm, around = burst(frame)
    if frame:
        os.remove(frame)
    if intervals:
        print(f"multi-shot at 3 MP quality 90: {taken} pictures; shot-to-shot interval {describe(intervals)}; "
              f"full press to the first picture closed {first:.2f} ms")
        print(f"  pictures per second {1000 / statistics.median(intervals):.2f}")
        print("  median time of each stage of the shots after the first (from the mark before it):")
        for line in breakdown("last shot renamed", [s.get("renamed") for s in shots[:-1]], shots[1:]):
            print(line)
        if around:
            reference = statistics.mean(around)
            burst_ratio = reference / statistics.median(intervals)
            print(f"  bare encode + write + fsync just before and after the series: "
                  f"{', '.join(f'{a:.2f}' for a in around)} ms")
            print(f"  ratio multi-shot rate / bare encode + fsync rate: "
                  f"{reference / statistics.median(intervals):.2f} (target >= 0.8)")
    else:
        print(f"multi-shot: fewer than two pictures ({taken})")
    if before_hwm and after_hwm:
        print(f"Snapstart memory: resident {before_rss} kB before the series, peak resident (VmHWM) {before_hwm} kB "
              f"before and {after_hwm} kB after a series of {BURST}; sampled resident peak {peak_rss} kB")
        print(f"  peak resident after the series: {after_hwm / 1024:.1f} MB (target <= 80 MB); growth "
              f"{after_hwm - before_hwm} kB = {(after_hwm - before_hwm) / (2048 * 1536 * 1.5 / 1024):.2f} raw 3 MP frames")
    return shutter_ratio, burst_ratio


RUNS = int(os.environ.get("PICTURE_RUNS", "1"))
results = []
for run in range(1, RUNS + 1):
    if RUNS > 1:
        print(f"== run {run} of {RUNS}")
    results.append(one_run())
if RUNS > 1:
    shutter = [r[0] for r in results if r[0] is not None]
    series = [r[1] for r in results if r[1] is not None]
    def summary(values):
        if not values:
            return "none"
        return f"{', '.join(f'{v:.2f}' for v in values)} (median {statistics.median(values):.2f})"
    print(f"== {RUNS} runs: shutter ratio {summary(shutter)}, target <= 1.3; multi-shot ratio {summary(series)}, "
          f"target >= 0.8")
