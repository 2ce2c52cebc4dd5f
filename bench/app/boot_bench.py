"""Boot time: from starting Snapstart to the first screen pushed, headless, on a fresh device each run.

Prints the median over the runs and, for the median run, when each boot step was reached and what the boot's
own timings say. Nothing is asserted."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = int(os.environ.get("BOOT_RUNS", "7"))
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
MARKS = [
    ("library loaded", "Process DLL Attach"),
    ("window made", "Concurrency manager started successfully"),
    ("event thread up", "[THREAD] EventManager created"),
    ("second-stage boot", "Application at second stage bootup!"),
    ("helpers done", "[Bootup] All threads have reported in"),
    ("first screen pushed", "[Bootup] First screen pushed"),
]


def one_boot():
    root = tempfile.mkdtemp(prefix="tavelo-boot-")
    env = dict(os.environ, DEVICE_ROOT=root, DEVICE_DISPLAY="headless", TAVELO_TRACE="1")
    start = time.monotonic()
    process = subprocess.Popen([snapstart], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    reached, took = {}, {}
    watchdog = threading.Timer(30, process.kill)
    watchdog.start()
    for line in process.stderr:
        now = (time.monotonic() - start) * 1000
        for name, text in MARKS:
            if text in line and name not in reached:
                reached[name] = now
        match = re.search(r"\] (\S+) took (\d+) ms", line)
        if match:
            took[match.group(1)] = int(match.group(2))
        if "first screen pushed" in reached:
            break
    watchdog.cancel()
    subprocess.run([devicectl, "--device", root, "key", "press", "escape"], env=env, capture_output=True)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
    shutil.rmtree(root, ignore_errors=True)
    return reached, took


runs = [one_boot() for _ in range(RUNS)]
runs = [r for r in runs if "first screen pushed" in r[0]]
if not runs:
    print("boot: no run reached the first screen")
    sys.exit(0)
runs.sort(key=lambda r: r[0]["first screen pushed"])
median_run = runs[len(runs) // 2]
total = statistics.median(r[0]["first screen pushed"] for r in runs)
print(f"boot to first screen: median {total:.1f} ms over {len(runs)} runs "
      f"(min {runs[0][0]['first screen pushed']:.1f}, max {runs[-1][0]['first screen pushed']:.1f}); target 300 ms")
previous = 0.0
for name, _ in MARKS:
    if name in median_run[0]:
        at = median_run[0][name]
        print(f"  {name:<22} at {at:7.1f} ms  (+{at - previous:6.1f})")
        previous = at
for step, ms in sorted(median_run[1].items()):
    print(f"  step {step:<22} took {ms} ms")
