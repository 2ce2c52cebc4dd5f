"""Clip recording timed on a fresh headless phone: the camera key to the first chunk of the clip (start
latency), and the camera's CPU per second of recording at 640 x 480 beside the same program idling in its
viewfinder and beside ffmpeg encoding the recorded frames to the same video codec and bit rate. Prints figures
and ratios; nothing is asserted."""

import json
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

image = os.environ["TAVELO_IMAGE_ROOT"]
bin_dir = os.environ["TAVELO_BIN_DIR"]
snapstart = os.path.join(image, "Program Files", "TaveloCamera", "Snapstart")
devicectl = os.path.join(bin_dir, "devicectl")
SETTINGS_KEY = r"HKLM\Software\Pelmora\Camera"
FULL_PRESS = 0xC1
TICK = os.sysconf("SC_CLK_TCK")


class Phone:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavelo-bench-")
        self.env = dict(os.environ, DEVICE_ROOT=self.root, DEVICE_DISPLAY="headless")
        self.ctl("reg", "set", SETTINGS_KEY, "RegistryVersion", "dword", 2)
        self.ctl("reg", "set", SETTINGS_KEY, "PROPERTY_MODE", "dword", 1)
        self.ctl("reg", "set", SETTINGS_KEY, "PROPERTY_VIDEO_RESOLUTION", "dword", 0)
        self.process = subprocess.Popen([snapstart], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.ctl("wait", "window", "TaveloCamera", "--timeout", 20)
        time.sleep(3.0)  # the movie screen and its viewfinder

    def ctl(self, *args):
        return subprocess.run([devicectl, "--device", self.root, *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def journal(self):
        with open(os.path.join(self.root, "journal.jsonl")) as f:
            return [json.loads(line) for line in f if line.strip()]

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def wait_journal(self, kind, state, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            hits = [e for e in self.journal() if e.get("kind") == kind and e.get("state") == state]
            if len(hits) >= count:
                return hits[count - 1]
            time.sleep(0.02)
        return None

    def clips(self):
        found = []
        for folder, _, names in os.walk(self.root):
            found += [os.path.join(folder, n) for n in names if n.startswith("MOV_") and n.endswith(".3gp")]
        return sorted(found)

    def close(self):
        self.ctl("key", "press", "escape")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def describe(values):
    return f"median {statistics.median(values):.0f} ms (min {min(values):.0f}, max {max(values):.0f}, n={len(values)})"


def main():
    phone = Phone()
    try:
        latencies = []
        for n in range(1, 6):
            mark = len(phone.journal())
            phone.ctl("key", "press", "camera-full")
            started = phone.wait_journal("recording", "started", n)
            press = [e for e in phone.journal()[mark:] if e.get("kind") == "key" and e.get("vk") == FULL_PRESS
                     and e.get("down")]
            if started and press:
                latencies.append(started["t"] - press[0]["t"])
            time.sleep(1.0)
            phone.ctl("key", "press", "camera-full")
            phone.wait_journal("recording", "stopped", n)
            time.sleep(4.0)  # the frozen last frame, then the live view again
        print(f"camera key to the first chunk of the clip: {describe(latencies)}")

        # CPU of the camera idling in its viewfinder, then while recording 10 s at 640 x 480.
        before = phone.cpu_seconds()
        time.sleep(10.0)
        idle = (phone.cpu_seconds() - before) / 10.0
        count = len(phone.clips())
        phone.ctl("key", "press", "camera-full")
        phone.wait_journal("recording", "started", 6)
        before = phone.cpu_seconds()
        start = time.monotonic()
        time.sleep(10.0)
        recording = (phone.cpu_seconds() - before) / (time.monotonic() - start)
        phone.ctl("key", "press", "camera-full")
        phone.wait_journal("recording", "stopped", 6)
        deadline = time.monotonic() + 30
        while len(phone.clips()) <= count and time.monotonic() < deadline:
            time.sleep(0.1)
        clip = phone.clips()[-1]
        info = json.loads(subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams", clip],
                                         capture_output=True, text=True).stdout)
        video = [s for s in info["streams"] if s["codec_type"] == "video"][0]
        rate = video.get("avg_frame_rate", "15/1")
        # The same frames, decoded from the clip, encoded by ffmpeg to MPEG-4 Part 2 at the same bit rate.
        raw = os.path.join(phone.root, "frames.yuv")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", clip, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw],
                       check=True)
        frames = os.path.getsize(raw) / (640 * 480 * 3 / 2)
        num, den = (int(x) for x in rate.split("/"))
        seconds = frames * den / num
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "640x480",
                        "-r", rate, "-i", raw, "-c:v", "mpeg4", "-b:v", "512k", "-g", str(num // den), "-threads", "1",
                        "-f", "3gp", os.path.join(phone.root, "ffmpeg.3gp")], check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        ffmpeg = (after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime) / seconds
        print(f"camera CPU while recording 640 x 480: {recording * 1000:.0f} ms per second "
              f"(idle viewfinder {idle * 1000:.0f} ms per second; recording adds {(recording - idle) * 1000:.0f})")
        print(f"ffmpeg, the same {frames:.0f} frames to MPEG-4 Part 2 at 512 kbit/s: {ffmpeg * 1000:.0f} ms per "
              f"second of clip (no sound: this ffmpeg has no AMR-NB encoder)")
        if ffmpeg > 0:
            print(f"ratio camera (recording - idle) / ffmpeg: {(recording - idle) / ffmpeg:.2f}")
    finally:
        phone.close()


if __name__ == "__main__":
    main()
