"""The album on a fresh headless phone, timed as a person sees it: 200 pictures of 3 MP (2048 x 1536, made by
cjpeg, each of its own tint), the album opened from the mode selector, and the next key pressed 200 times one at
a time (the neighbour is decoded before the key, as when a person looks at each picture), then 100 times two at
once (the second picture is decoded after its key). Each step is timed from the key to the last frame the
screen presents before it settles (the frame with the new picture; a screenshot then confirms it is the next
one). Beside it, in the same run, `djpeg -scale 1/2` of each of the same files (the decode alone). Prints
figures and their ratios; nothing is asserted.

Environment: TAVELO_IMAGE_ROOT, TAVELO_BIN_DIR as for the end-to-end tests; ALBUM_PICTURES (default 200)."""

import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import read_png  # noqa: E402

PICTURES = int(os.environ.get("ALBUM_PICTURES", "200"))
WIDTH, HEIGHT = 2048, 1536
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
SELECTOR_ALBUM = (765, 148)
# The screen's second row across the picture (drawn from x 80 to 720), clear of the icons and the selector.
SAMPLE_ROW = 2
SAMPLE_XS = range(100, 700, 40)
SETTLED_S = 0.25  # no new frame for this long: the step is over


def base_picture():
    """A 3 MP field of soft ramps with some detail, as PPM bytes, every channel between 40 and 167."""
    rows = []
    for y in range(HEIGHT):
        green = 40 + y * 127 // HEIGHT
        row = bytearray(WIDTH * 3)
        for x in range(0, WIDTH, 8):
            red = 40 + x * 127 // WIDTH
            blue = 40 + ((x // 8 + y // 8) % 16) * 8
            row[x * 3:(x + 8) * 3] = bytes((red, green, blue)) * 8
        rows.append(bytes(row))
    return b"".join(rows)


def make_pictures(folder):
    """PICTURES files in DCF folders from 100 on, picture k tinted by k steps of a 128-value cycle, so that
    neighbours differ everywhere on screen."""
    pixels = base_picture()
    header = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT)
    paths = []
    for k in range(PICTURES):
        shift = (k * 37) % 128
        table = bytes(40 + ((v - 40 + shift) % 128) if v >= 40 else v for v in range(256))
        jpeg = subprocess.run(["cjpeg", "-quality", "90"], input=header + pixels.translate(table),
                              capture_output=True, check=True).stdout
        target = os.path.join(folder, f"{100 + k // 100}TAVLO")
        os.makedirs(target, exist_ok=True)
        path = os.path.join(target, f"DSC_{k % 100 + 1:04d}.jpg")
        with open(path, "wb") as f:
            f.write(jpeg)
        paths.append(path)
    return paths


class Control:
    """The device's control channel, spoken directly so that a request costs no process start."""

    def __init__(self, root):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(root, "control.sock"))
        self.pending = b""

    def ask(self, *words):
        self.sock.sendall((" ".join(map(str, words)) + "\n").encode())
        lines = []
        while True:
            while b"\n" not in self.pending:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("the device closed the control channel")
                self.pending += chunk
            line, self.pending = self.pending.split(b"\n", 1)
            text = line.decode()
            if text == "ok":
                return lines
            if text.startswith("error"):
                raise RuntimeError(f"{' '.join(map(str, words))}: {text}")
            lines.append(text)


def sample_row(path):
    """The RGB pixels of SAMPLE_ROW of a screenshot, decoding no more of the PNG than the rows down to it."""
    _, _, rows = read_png(path, rows_needed=SAMPLE_ROW + 1)
    return [rows[SAMPLE_ROW][x] for x in SAMPLE_XS]


def is_picture(samples):
    return all(min(p) >= 25 for p in samples)


def differs(a, b):
    return sum(abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)) / (3 * len(a)) > 8


def browse(paths):
    """Milliseconds from each next key to the new picture on screen, and the screenshot round trip."""
    root = tempfile.mkdtemp(prefix="tavelo-bench-album-")
    env = dict(os.environ, DEVICE_ROOT=root, DEVICE_DISPLAY="headless")
    phone = os.path.join(root, "root", "My Documents", "My Pictures", "Camera")
    process = None
    try:
        os.makedirs(phone)
        for path in paths:
            folder = os.path.join(phone, os.path.basename(os.path.dirname(path)))
            os.makedirs(folder, exist_ok=True)
            os.link(path, os.path.join(folder, os.path.basename(path)))
        for name, value in (("RegistryVersion", "2"), ("PROPERTY_GEN_AUTO_REVIEW", "1")):
            subprocess.run([devicectl, "--device", root, "reg", "set", SETTINGS_KEY, name, "dword", value],
                           env=env, check=True, capture_output=True)
        process = subprocess.Popen([snapstart], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([devicectl, "--device", root, "wait", "window", "TaveloCamera", "--timeout", "30"], env=env,
                       check=True, capture_output=True)
        time.sleep(3.0)  # the photo screen and its viewfinder
        control = Control(root)
        shot = os.path.join(root, "shot.png")

        def look():
            control.ask("screenshot", shot)
            return sample_row(shot)

        control.ask("tap", *SELECTOR_ALBUM)
        # The album's first picture and its neighbours decoded, as they are while a person looks at a picture.
        time.sleep(3.0)
        shown = look()
        if not is_picture(shown):
            print("the album shows no picture")
            return [], []
        def frames():
            return next(int(line.split()[1]) for line in control.ask("screen") if line.startswith("frames "))

        def step(keys):
            """Presses next `keys` times at once; answers the ms from the last key to the last frame presented
            before the screen settles, or None when the screen then does not show a new picture."""
            nonlocal shown
            count = frames()
            for _ in range(keys):
                start = time.monotonic()
                control.ask("key", "press", "right")
            # The screen presents a frame for the position text at once and one when the picture is up; the
            # time is the last frame before the screen settles, and a screenshot then confirms the new picture.
            changed = None
            while time.monotonic() < start + 30:
                now = frames()
                if now != count:
                    count, changed = now, time.monotonic()
                elif changed is not None and time.monotonic() - changed > SETTLED_S:
                    break
            seen = look()
            fresh = changed is not None and is_picture(seen) and differs(seen, shown)
            shown = seen
            return (changed - start) * 1000 if fresh else None

        # A person looking at each picture: its neighbour is decoded before the key.
        looking = [step(1) for _ in range(PICTURES)]
        # Two keys at once: the second one's picture is decoded after the key.
        hurrying = [step(2) for _ in range(PICTURES // 2)]
        missed = looking.count(None) + hurrying.count(None)
        if missed:
            print(f"  {missed} steps did not show a new picture")
        control.ask("key", "press", "escape")
        process.wait(timeout=30)
        process = None
        return [t for t in looking if t is not None], [t for t in hurrying if t is not None]
    finally:
        if process:
            process.kill()
            process.wait()
        shutil.rmtree(root, ignore_errors=True)


def reference(paths):
    """Milliseconds of `djpeg -scale 1/2` of each file, the process start included."""
    times = []
    for path in paths:
        start = time.monotonic()
        subprocess.run(["djpeg", "-scale", "1/2", "-outfile", os.devnull, path], check=True)
        times.append((time.monotonic() - start) * 1000)
    return times


def describe(values):
    return (f"median {statistics.median(values):.1f} ms, mean {statistics.mean(values):.1f} "
            f"(min {min(values):.1f}, max {max(values):.1f}, n {len(values)})")


def main():
    work = tempfile.mkdtemp(prefix="tavelo-bench-album-pictures-")
    try:
        print(f"making {PICTURES} pictures of {WIDTH} x {HEIGHT} with cjpeg ...", flush=True)
        paths = make_pictures(work)
        looking, hurrying = browse(paths)
        bare = reference(paths)
        if not looking or not hurrying:
            print("the album showed no new picture")
            return 1
        reference_ms = statistics.median(bare)
        print(f"album, next key to the new picture on screen, its neighbour decoded before: {describe(looking)}")
        print(f"  ratio to djpeg -scale 1/2 of one file, medians: {statistics.median(looking) / reference_ms:.2f}")
        print(f"album, two next keys at once, the second one to its picture on screen: {describe(hurrying)}")
        print(f"  ratio to djpeg -scale 1/2 of one file, medians: {statistics.median(hurrying) / reference_ms:.2f}")
        print(f"djpeg -scale 1/2 of each of the same files, the process start included: {describe(bare)}")
        print("(the screen presents at most one frame every 16 ms)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
