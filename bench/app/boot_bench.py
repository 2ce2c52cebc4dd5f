"""Boot time, headless, on a fresh device each run: from starting Snapstart to the first live frame on the screen
(the host's journal line "screen" / "video": "first frame", the first screen it presents with a camera picture on
the video plane), beside two references run in the same loop, programs that start and end at once:
bench_bare_start, linked to the shared libraries the camera's process holds at its first live frame, less the
device's modules that the boot loads by name; bench_bare_start_media, linked to those and to the libraries of the
driver's media module (FFmpeg's), that is to every library the camera's modules link. Runs alternate, so all see
the same load on the machine.

Prints both medians and their ratio, the libraries of both processes (those only the camera holds are named),
the load time of the camera driver's module and of its media module (each in a process of its own), and for the
median run when each boot step was reached and what the boot's own timings say. Nothing is asserted."""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = int(os.environ.get("BOOT_RUNS", "11"))
TARGET_RATIO = 1.3
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
bare_start = os.environ.get("BARE_START", os.path.join(bin_dir, "bench_bare_start"))
bare_start_media = os.environ.get("BARE_START_MEDIA", os.path.join(bin_dir, "bench_bare_start_media"))
module_load = os.environ.get("MODULE_LOAD", os.path.join(bin_dir, "bench_module_load"))
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
# The device's modules the boot loads by name: their loading is part of the boot, not of the reference.
BOOT_MODULES = ("libTaveloCamera.so", "libConcurrenceMgr.so", "libDaxCameraEmu.so")
MARKS = [
    ("library loaded", "Process DLL Attach"),
    ("window made", "Concurrency manager started successfully"),
    ("event thread up", "[THREAD] EventManager created"),
    ("second-stage boot", "Application at second stage bootup!"),
    ("driver loaded", "[CameraDax] Loaded"),
    ("helpers done", "[Bootup] All threads have reported in"),
    ("first screen pushed", "[Bootup] First screen pushed"),
]
LIVE = "first live frame"


def mapped_libraries(pid):
    libraries = set()
    try:
        with open(f"/proc/{pid}/maps") as maps:
            for line in maps:
                at = line.find("/")
                if at >= 0 and ".so" in line[at:]:
                    libraries.add(line[at:].strip())
    except OSError:
        pass
    return libraries


def first_live_frame(journal, deadline):
    """The device time (ms) of the first live frame, polled from the journal until the deadline."""
    while time.monotonic() < deadline:
        try:
            with open(journal) as f:
                for line in f:
                    if '"kind":"screen"' in line and '"first frame"' in line:
                        return json.loads(line)["t"]
        except OSError:
            pass
        time.sleep(0.002)
    return None


def one_boot():
    root = tempfile.mkdtemp(prefix="tavelo-boot-")
    env = dict(os.environ, DEVICE_ROOT=root, DEVICE_DISPLAY="headless", TAVELO_TRACE="1")
    start = time.monotonic()
    process = subprocess.Popen([snapstart], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    reached, took = {}, {}

    def read_marks():
        for line in process.stderr:
            now = (time.monotonic() - start) * 1000
            for name, text in MARKS:
                if text in line and name not in reached:
                    reached[name] = now
            match = re.search(r"\] (\S+) took (\d+) ms", line)
            if match:
                took[match.group(1)] = int(match.group(2))

    reader = threading.Thread(target=read_marks, daemon=True)
    reader.start()
    # The journal's times are the device clock, the same monotonic clock as this script's.
    live = first_live_frame(os.path.join(root, "journal.jsonl"), time.monotonic() + 30)
    libraries = mapped_libraries(process.pid) if live is not None else set()
    if live is not None:
        reached[LIVE] = live - start * 1000
    subprocess.run([devicectl, "--device", root, "key", "press", "escape"], env=env, capture_output=True)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    reader.join(timeout=5)
    shutil.rmtree(root, ignore_errors=True)
    return reached, took, libraries


def one_bare_start(program):
    start = time.monotonic()
    subprocess.run([program], check=True)
    return (time.monotonic() - start) * 1000


def module_load_ms(name):
    root = tempfile.mkdtemp(prefix="tavelo-boot-")
    try:
        out = subprocess.run([module_load, name], env=dict(os.environ, DEVICE_ROOT=root), capture_output=True,
                             text=True, check=True).stdout.split()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return float(out[1]) if len(out) == 2 and out[1] != "failed" else None


def describe(values):
    return f"median {statistics.median(values):6.1f} ms (min {min(values):.1f}, max {max(values):.1f})"


boots, bare, bare_media = [], [], []
for _ in range(RUNS):
    boots.append(one_boot())
    bare.append(one_bare_start(bare_start))
    bare_media.append(one_bare_start(bare_start_media))
boots = [b for b in boots if LIVE in b[0]]
if not boots:
    print("boot: no run reached the first live frame")
    sys.exit(0)
boots.sort(key=lambda b: b[0][LIVE])
median_run = boots[len(boots) // 2]
live = statistics.median(b[0][LIVE] for b in boots)
reference = statistics.median(bare)
reference_media = statistics.median(bare_media)
print(f"boot to first live frame:                  {describe([b[0][LIVE] for b in boots])} over {len(boots)} runs")
print(f"bare start, the boot's libraries:          {describe(bare)} over {len(bare)} runs")
print(f"bare start, with the media module's too:   {describe(bare_media)} over {len(bare_media)} runs")
print(f"ratio boot / bare start (boot's libraries): {live / reference:.2f}  (target <= {TARGET_RATIO})")
print(f"ratio boot / bare start (with media's):     {live / reference_media:.2f}  (target <= {TARGET_RATIO})")

camera_libraries = median_run[2]
reference_libraries = set(subprocess.run([bare_start, "--list"], capture_output=True, text=True).stdout.split())
names = lambda paths: {os.path.basename(p) for p in paths}
only_camera = names(camera_libraries) - names(reference_libraries) - set(BOOT_MODULES)
only_reference = names(reference_libraries) - names(camera_libraries) - {os.path.basename(bare_start)}
print(f"shared libraries at the first live frame: {len(camera_libraries)} in the camera's process "
      f"(of them {len(set(BOOT_MODULES) & names(camera_libraries))} boot modules), {len(reference_libraries)} "
      "in the reference")
if only_camera:
    print(f"  only in the camera's process: {' '.join(sorted(only_camera))}")
if only_reference:
    print(f"  only in the reference: {' '.join(sorted(only_reference))}")

for module in ("DaxCameraEmu", "DaxCameraEmuMedia"):
    times = [t for t in (module_load_ms(module) for _ in range(RUNS)) if t is not None]
    if times:
        print(f"module {module:<18} loads in {describe(times)} (a fresh process each)")
    else:
        print(f"module {module:<18} could not be loaded")

previous = 0.0
print("median run:")
for name, at in sorted(median_run[0].items(), key=lambda item: item[1]):
    print(f"  {name:<22} at {at:7.1f} ms  (+{at - previous:6.1f})")
    previous = at
for step, ms in sorted(median_run[1].items()):
    print(f"  step {step:<22} took {ms} ms")
