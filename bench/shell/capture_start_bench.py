"""Start latency of the capture service: from starting another program that asks for a picture (tavelo-capture)
to the camera's first screen with its live view, beside the same for the camera's own launcher (Snapstart) in the
same run. Headless, a fresh device each run; prints medians and their ratio. Nothing is asserted."""

import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

RUNS = int(os.environ.get("CAPTURE_START_RUNS", "7"))
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
programs = {
    "capture client": [os.path.join(image, "Windows", "tavelo-capture"), "--mode", "still"],
    "launcher": [os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")],
}
devicectl = os.path.join(bin_dir, "devicectl")
FIRST_SCREEN = "[Bootup] First screen pushed"


def one_start(command):
    """Milliseconds from starting the program to the camera's first screen, or None."""
    root = tempfile.mkdtemp(prefix="tavelo-capture-start-")
    env = dict(os.environ, DEVICE_ROOT=root, DEVICE_DISPLAY="headless", TAVELO_TRACE="1")
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    watchdog = threading.Timer(30, process.kill)
    watchdog.start()
    reached = None
    for line in process.stderr:
        if FIRST_SCREEN in line:
            reached = (time.monotonic() - start) * 1000
            break
    watchdog.cancel()
    subprocess.run([devicectl, "--device", root, "key", "press", "escape"], env=env, capture_output=True)
    try:
        process.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
    shutil.rmtree(root, ignore_errors=True)
    return reached


figures = {}
for _ in range(RUNS):
    # Alternate the two, so both see the same machine load.
    for name, command in programs.items():
        ms = one_start(command)
        if ms is not None:
            figures.setdefault(name, []).append(ms)
for name in programs:
    values = sorted(figures.get(name, []))
    if not values:
        print(f"{name}: no run reached the first screen")
        continue
    print(f"{name:<15} start to first screen: median {statistics.median(values):7.1f} ms over {len(values)} runs "
          f"(min {values[0]:.1f}, max {values[-1]:.1f})")
if all(figures.get(name) for name in programs):
    ratio = statistics.median(figures["capture client"]) / statistics.median(figures["launcher"])
    print(f"capture service / launcher: {ratio:.2f}")
