"""The running live view: the camera booted headless on a fresh device, its viewfinder left running, and the CPU
time of the camera's processes (the run time of all their threads, from /proc/PID/task/*/schedstat, in
nanoseconds; /proc/PID/stat's utime + stime counts only whole ticks) per frame the host presented beside the yardstick
bench_liveview_reference (libyuv NV21ToARGB + bilinear ARGBScale of a 1024 x 768 frame into the same 640 x 480
rectangle of an 800 x 480 screen, 30 frames a second), run at the same time. Then the CPU while idle: with
another program's window over the whole screen, and suspended. Prints figures and ratios; nothing is asserted.

LIVEVIEW_RUNS (default 5) runs of LIVEVIEW_SECONDS (default 15) each."""

import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

RUNS = int(os.environ.get("LIVEVIEW_RUNS", "5"))
SECONDS = float(os.environ.get("LIVEVIEW_SECONDS", "15"))
IDLE_SECONDS = float(os.environ.get("LIVEVIEW_IDLE_SECONDS", "10"))
image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
reference = os.environ.get("LIVEVIEW_REFERENCE", os.path.join(bin_dir, "bench_liveview_reference"))
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    # The command name may hold spaces: the fields after it follow its closing parenthesis.
    return text[text.rindex(")") + 2:].split()


def run_ms(pid):
    """The time the process's threads ran on a processor, in ms."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # the thread ended
    return total / 1e6


def ticks_ms(pid):
    """User + system CPU of the process, threads that ended included, in ms (whole ticks)."""
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def tree_cpu_ms(root_pid, measure=run_ms):
    """CPU time of the process and every live process below it, in ms."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields(entry)[1]), []).append(int(entry))
            except (OSError, ValueError):
                pass
    total, pending = 0.0, [root_pid]
    while pending:
        pid = pending.pop()
        try:
            total += measure(pid)
        except OSError:
            continue
        pending.extend(children.get(pid, []))
    return total


class Phone:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavelo-liveview-")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless")
        self.process = subprocess.Popen([snapstart], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.ctl("wait", "window", "TaveloCamera", "--timeout", 30)
        self.ctl("wait", "journal", "camera.viewfinder", "--match", "on", "--timeout", 30)
        time.sleep(3.0)  # the photo screen settles: the boot's work is done, only the live view runs

    def ctl(self, *args):
        return subprocess.run([devicectl, "--device", self.root, *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def frames(self):
        match = re.search(r"frames (\d+)", self.ctl("screen").stdout)
        return int(match.group(1)) if match else 0

    def sample(self, measure=run_ms):
        return time.monotonic(), tree_cpu_ms(self.process.pid, measure), self.frames()

    def close(self):
        self.ctl("power", "on")
        self.ctl("key", "press", "escape")
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def idle_rate(phone):
    """CPU ms per second and frames per second over IDLE_SECONDS, after a second to settle. Threads end when the
    camera steps aside: counted in ticks, which keep the time of threads that ended."""
    time.sleep(1.0)
    t0, cpu0, frames0 = phone.sample(ticks_ms)
    time.sleep(IDLE_SECONDS)
    t1, cpu1, frames1 = phone.sample(ticks_ms)
    return (cpu1 - cpu0) / (t1 - t0), (frames1 - frames0) / (t1 - t0)


def one_run():
    phone = Phone()
    try:
        yardstick = subprocess.Popen([reference, str(SECONDS)], stdout=subprocess.PIPE, text=True)
        t0, cpu0, frames0 = phone.sample()
        time.sleep(SECONDS)
        t1, cpu1, frames1 = phone.sample()
        out, _ = yardstick.communicate(timeout=SECONDS + 30)
        match = re.search(r"frames (\d+) cpu_ms ([\d.]+)", out)
        reference_ms = float(match.group(2)) / int(match.group(1))
        presented = frames1 - frames0
        live = {
            "cpu_per_frame": (cpu1 - cpu0) / max(presented, 1),
            "fps": presented / (t1 - t0),
            "cpu_per_second": (cpu1 - cpu0) / (t1 - t0),
            "reference": reference_ms,
        }
        # Another program's window over the whole screen: the camera steps aside.
        phone.ctl("notify", "open", "LiveViewCover", 800, 480, 0, 0)
        covered = idle_rate(phone)
        phone.ctl("notify", "close", "LiveViewCover")
        phone.ctl("power", "suspend")
        suspended = idle_rate(phone)
        return live, covered, suspended
    finally:
        phone.close()


results = [one_run() for _ in range(RUNS)]
print(f"live view, {RUNS} runs of {SECONDS:.0f} s (1024x768 NV21 frames into the 640x480 viewfinder, headless):")
for i, (live, covered, suspended) in enumerate(results, 1):
    print(f"  run {i}: {live['cpu_per_frame']:.3f} ms CPU per presented frame at {live['fps']:.1f} fps "
          f"({live['cpu_per_second'] / 10:.1f} % of a core); reference {live['reference']:.3f} ms per frame; "
          f"ratio {live['cpu_per_frame'] / live['reference']:.2f}")
ratios = [live["cpu_per_frame"] / live["reference"] for live, _, _ in results]
print(f"ratio live view / reference: median {statistics.median(ratios):.2f} "
      f"(min {min(ratios):.2f}, max {max(ratios):.2f}); target <= 1.3")
for name, index in (("covered by another window", 1), ("suspended", 2)):
    rates = [r[index] for r in results]
    print(f"idle, {name}: median {statistics.median(c for c, _ in rates) / 10:.2f} % of a core, "
          f"{statistics.median(f for _, f in rates):.1f} frames presented per second")
