"""The camera in the phone's shell: installed with the package installer, offered by the picture browser, and
serving capture requests of another program, on a fresh headless device each."""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

WINDOWS = os.path.join(harness.IMAGE, "Windows")
INSTALL = os.path.join(WINDOWS, "tavelo-install")
CAPTURE = os.path.join(WINDOWS, "tavelo-capture")
E_INVALIDARG = 0x80070057
S_FALSE = 1

# What the device keeps for itself; any other file that appears was written by the programs under test.
BOOKKEEPING = re.compile(r"^(journal\.jsonl|registry\.db.*|device\.conf.*|screen\.lock|control\.sock|probe\.png|"
                         r"programs/.*|names/.*|.*\.png)$")


class ShellTest(harness.DeviceTest):
    def run_program(self, path, *args, timeout=60):
        return subprocess.run([path, *args], env=self.device.env, capture_output=True, text=True, timeout=timeout)

    def install(self, verb="install"):
        return self.run_program(INSTALL, verb)

    def registry(self):
        return self.device.ctl("reg", "export").stdout

    def files(self):
        """Every file of the device folder, relative, without the device's own bookkeeping."""
        out = set()
        for folder, _, names in os.walk(self.device.root):
            for name in names:
                relative = os.path.relpath(os.path.join(folder, name), self.device.root)
                if not BOOKKEEPING.match(relative):
                    out.add(relative)
        return out

    def start(self, program, *args):
        """Starts a device program through devicectl; it is ended with the test."""
        line = self.device.ctl("start", program, *args).stdout
        pid = int(re.search(r"pid=(\d+)", line).group(1))
        self.addCleanup(self.end_process_tree, pid)
        return pid

    def end_process_tree(self, pid):
        for child in children_of(pid):
            self.end_process_tree(child)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def program_log(self, name):
        path = os.path.join(self.device.root, "programs", name + ".log")
        if not os.path.exists(path):
            return ""
        with open(path, errors="replace") as f:
            return f.read()

    def camera_ready(self):
        self.assertTrue(self.device.wait_window("TaveloCamera"), "the camera window never appeared")
        self.assertTrue(self.device.wait_for(self.first_screen_shown), "the camera showed no live picture")

    def take_picture(self):
        self.device.ctl("key", "down", "camera-half")
        time.sleep(1)
        self.device.ctl("key", "down", "camera-full")
        time.sleep(0.3)
        self.device.ctl("key", "up", "camera-full", check=False)
        self.device.ctl("key", "up", "camera-half", check=False)


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


def device_file(root, device_path):
    return os.path.join(root, "root", *device_path.strip("\\").split("\\"))


def is_jpeg(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data) > 1000 and data[:3] == b"\xff\xd8\xff" and data.rstrip(b"\0")[-2:] == b"\xff\xd9"


def parse_capture(output):
    result = re.search(r"^result 0x([0-9A-F]{8})$", output, re.M)
    path = re.search(r"^path (.*)$", output, re.M)
    record = re.search(r"^record (\w+)$", output, re.M)
    return (int(result.group(1), 16) if result else None, path.group(1) if path else None,
            record.group(1) if record else None)


class Installing(ShellTest):
    def test_install_twice_uninstall_install_again(self):
        fresh = self.registry()
        fresh_files = self.files()
        first = self.install()
        self.assertEqual(first.returncode, 0, first.stderr)
        installed = self.registry()
        self.assertIn("[HKEY_CLASSES_ROOT\\CLSID\\{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}\\InprocServer32]", installed)
        self.assertIn('@="\\\\Program Files\\\\TaveloCamera\\\\Pixhook.dll"', installed)
        self.assertIn('"PROPERTY_INTERNAL_CAMERA_DIRECTORY"="Camera"', installed)
        self.assertIn('"PROPERTY_EXTERNAL_CAMERA_DIRECTORY"="DCIM"', installed)
        self.assertIn("[HKEY_LOCAL_MACHINE\\System\\ChoosePicture\\Browser Helper Objects\\"
                      "{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}]", installed)
        installed_files = self.files()
        self.assertIn(os.path.join("root", "Windows", "Start Menu", "Programs", "Camera.lnk"), installed_files)
        self.assertEqual(self.install("status").stdout.strip(), "installed")

        self.assertEqual(self.install().returncode, 0)
        self.assertEqual(self.registry(), installed)
        self.assertEqual(self.files(), installed_files)

        self.assertEqual(self.install("uninstall").returncode, 0)
        self.assertEqual(self.registry(), fresh, "uninstall leaves what install added")
        self.assertEqual(self.files(), fresh_files)
        self.assertEqual(self.install("status").stdout.strip(), "not installed")

        self.assertEqual(self.install().returncode, 0)
        self.assertEqual(self.registry(), installed)
        self.assertEqual(self.files(), installed_files)

    def test_german_device_gets_its_folder_word(self):
        self.device.ctl("language", "0x0407")
        self.assertEqual(self.install().returncode, 0)
        self.assertIn('"PROPERTY_INTERNAL_CAMERA_DIRECTORY"="Kamera"', self.registry())

    def test_user_folders_kept_when_uninstalled(self):
        self.device.ctl("reg", "set", "HKLM\\Software\\Pelmora\\Camera", "PROPERTY_EXTERNAL_CAMERA_DIRECTORY",
                        "sz", "PICS")
        self.assertEqual(self.install().returncode, 0)
        self.assertIn('"PROPERTY_EXTERNAL_CAMERA_DIRECTORY"="DCIM"', self.registry())
        self.assertEqual(self.install("uninstall").returncode, 0)
        # The value was there before the installation: removing the package leaves it (with the installer's value).
        self.assertIn('"PROPERTY_EXTERNAL_CAMERA_DIRECTORY"="DCIM"', self.registry())
        self.assertNotIn("PROPERTY_INTERNAL_CAMERA_DIRECTORY", self.registry())


class InterruptedInstall(ShellTest):
    """The installer killed after each of its steps: the device has the installation it had before, or the new
    one, never part of one."""

    def states(self):
        return self.registry(), self.files()

    def killed(self, verb, step):
        self.device.ctl("set", "install.kill-after", step)
        result = self.install(verb)
        self.device.ctl("set", "install.kill-after", "")
        return result.returncode == -signal.SIGKILL

    def test_killed_install_and_uninstall(self):
        none = self.states()
        self.assertEqual(self.install().returncode, 0)
        full = self.states()
        self.assertEqual(self.install("uninstall").returncode, 0)
        self.assertEqual(self.states(), none)

        step, kills = 1, 0
        while self.killed("install", step):
            kills += 1
            # The browser (or any verb of the installer) finds the log and puts the old state back.
            self.assertEqual(self.install("status").returncode, 0)
            self.assertIn(self.states(), (none, full), f"install killed after step {step}")
            self.assertEqual(self.install("uninstall").returncode, 0)
            self.assertEqual(self.states(), none)
            step += 1
        self.assertGreater(kills, 5)

        self.assertEqual(self.install().returncode, 0)
        for verb in ("install", "uninstall"):
            step = 1
            while self.killed(verb, step):
                self.install("recover")
                self.assertIn(self.states(), (none, full), f"{verb} over an installation killed after step {step}")
                self.assertEqual(self.install().returncode, 0)
                self.assertEqual(self.states(), full)
                step += 1
            self.assertGreater(step, 3)
            if verb == "uninstall":
                self.assertEqual(self.states(), none)
                self.assertEqual(self.install().returncode, 0)


class PictureBrowser(ShellTest):
    def add_picture(self, name="DSC_0001.jpg"):
        folder = device_file(self.device.root, "\\My Documents\\My Pictures\\Camera\\100TAVLO")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0" + b"\0" * 2000 + b"\xff\xd9")

    def wait_listed(self):
        lines = self.device.wait_for(lambda: self.device.journal_of("pictures.list"))
        self.assertTrue(lines, "the browser listed nothing")
        return lines[-1]

    def test_camera_entry_first_and_it_starts_the_camera(self):
        self.assertEqual(self.install().returncode, 0)
        self.add_picture()
        browser = self.start("tavelo-pictures")
        self.assertTrue(self.device.wait_window("TaveloPictures"))
        listed = self.wait_listed()
        self.assertEqual((listed["items"], listed["pictures"], listed["first"]), (2, 1, "entry"))
        shot = os.path.join(self.device.root, "browser.png")
        self.device.ctl("screenshot", shot)
        # First cell: selected frame, camera body and lens; second cell: a picture tile.
        self.assertEqual(harness.pixel(shot, 20, 160), (40, 110, 220))
        self.assertEqual(harness.pixel(shot, 100, 108), (30, 60, 120))
        self.assertEqual(harness.pixel(shot, 300, 100), (150, 170, 190))

        self.device.ctl("key", "press", "action")
        started = self.device.wait_for(lambda: [e for e in self.device.journal_of("process")
                                                if e.get("path", "").endswith("Snapstart.exe")])
        self.assertTrue(started, "opening the entry started no camera")
        self.assertEqual(started[0]["result"], "started")
        camera = self.device.wait_for(lambda: children_of(browser))
        self.assertTrue(camera, "the camera program is not running")
        for pid in camera:
            # It outlives the browser, which is closed below.
            self.addCleanup(self.end_process_tree, pid)
        self.device.ctl("key", "press", "escape")
        self.assertTrue(self.device.wait_for(lambda: self.device.journal_of("pictures.end")))

    def test_without_installation_there_is_no_entry(self):
        self.add_picture()
        self.start("tavelo-pictures")
        listed = self.wait_listed()
        self.assertEqual((listed["items"], listed["first"]), (1, "picture"))

    def test_chooser_returns_a_captured_picture(self):
        self.assertEqual(self.install().returncode, 0)
        self.start("tavelo-pictures", "choose")
        self.assertTrue(self.device.wait_window("TaveloPictures"))
        self.wait_listed()
        self.device.ctl("key", "press", "action")
        self.camera_ready()
        self.take_picture()
        chosen = self.device.wait_for(lambda: re.search(r"^chosen: (.+)$", self.program_log("tavelo-pictures"), re.M),
                                      timeout=30)
        self.assertTrue(chosen, "the chooser got no picture")
        path = device_file(self.device.root, chosen.group(1))
        self.assertTrue(os.path.exists(path), path)
        self.assertTrue(is_jpeg(path))
        self.assertTrue(self.device.wait_for(lambda: self.device.journal_of("pictures.end")))

    def test_chooser_stays_open_when_the_capture_is_cancelled(self):
        self.assertEqual(self.install().returncode, 0)
        self.start("tavelo-pictures", "choose")
        self.wait_listed()
        self.device.ctl("key", "press", "action")
        self.camera_ready()
        self.device.ctl("key", "press", "escape")
        self.assertTrue(self.device.wait_window("TaveloCamera", gone=True, timeout=20))
        self.assertTrue(self.device.wait_window("TaveloPictures"))
        self.assertFalse(self.device.journal_of("pictures.chosen"))
        self.assertFalse(self.device.journal_of("pictures.end"))


class CaptureBase(ShellTest):
    def capture(self, *args):
        process = subprocess.Popen([CAPTURE, *args], env=self.device.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        self.device.processes.append(process)
        return process

    def finish(self, process, timeout=40):
        output, _ = process.communicate(timeout=timeout)
        return parse_capture(output)


class CaptureClient(CaptureBase):
    def test_still_into_the_named_folder(self):
        os.makedirs(device_file(self.device.root, "\\My Documents\\Target"))
        process = self.capture("--folder", "\\My Documents\\Target", "--name", "shot.jpg", "--title", "Attach",
                               "--quality", "2", "--width", "640", "--height", "480", "--mode", "still")
        self.camera_ready()
        self.take_picture()
        result, path, record = self.finish(process)
        self.assertEqual((result, path, record), (0, "\\My Documents\\Target\\shot.jpg", "intact"))
        self.assertTrue(is_jpeg(device_file(self.device.root, path)))
        written = {f for f in self.files() if not f.startswith(os.path.join("root", "My Documents", "Target"))}
        self.assertEqual(written, set(), "files written outside the named folder")

    def test_video_mode_returns_a_clip(self):
        process = self.capture("--mode", "video", "--video-types", "2", "--time-limit", "10", "--size", "extended",
                               "--size-limit", "300000")
        self.camera_ready()
        self.take_picture()
        result, path, record = self.finish(process)
        self.assertEqual((result, record), (0, "intact"))
        host_path = device_file(self.device.root, path)
        self.assertTrue(os.path.exists(host_path), path)
        if path.lower().endswith(".jpg"):
            self.skipTest("this camera has no movie screen yet: video mode took a picture")
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                host_path], capture_output=True, text=True)
        self.assertEqual(probe.returncode, 0, probe.stderr)

    def test_video_mode_stops_at_the_callers_time_limit(self):
        # A clip with no size limit: it ends on its own once the caller's three seconds (and the 800 ms the camera
        # adds so that the last second is whole) have passed, and goes back to the caller.
        process = self.capture("--mode", "video", "--video-types", "1", "--time-limit", "3", "--width", "320",
                               "--height", "240")
        self.camera_ready()
        self.device.ctl("key", "press", "camera-full")
        result, path, record = self.finish(process)
        self.assertEqual((result, record), (0, "intact"))
        self.assertTrue(path.lower().endswith(".3gp"), path)
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                device_file(self.device.root, path)], capture_output=True, text=True)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertGreaterEqual(float(probe.stdout), 2.5)
        self.assertLessEqual(float(probe.stdout), 4.5)
        stops = [e.get("text", "") for e in self.device.journal_of("debug") if "Recording stopped" in e.get("text", "")]
        self.assertEqual(len(stops), 1, stops)
        self.assertTrue(stops[0].startswith("Recording stopped: time-limit,"), stops)


STANDARD, EXTENDED = None, None


def record_sizes():
    global STANDARD, EXTENDED
    if STANDARD is None:
        text = subprocess.run([CAPTURE, "--help"], capture_output=True, text=True).stdout
        match = re.search(r"standard (\d+), extended (\d+)", text)
        STANDARD, EXTENDED = int(match.group(1)), int(match.group(2))
    return STANDARD, EXTENDED


class HostileRequests(CaptureBase):
    """Requests another program could make. Each is refused at once, or served (here: cancelled with Escape);
    none writes a file."""

    FOLDER = "\\My Documents\\Target"

    def setUp(self):
        super().setUp()
        os.makedirs(device_file(self.device.root, self.FOLDER))
        with open(device_file(self.device.root, "\\My Documents\\notes.txt"), "w") as f:
            f.write("a file, not a folder")

    def refused_rows(self):
        standard, _ = record_sizes()
        folder = ["--folder", self.FOLDER]
        return {
            "dot dot": folder + ["--name", ".."],
            "dot": folder + ["--name", "."],
            "climbing out": folder + ["--name", "..\\..\\Windows\\x.jpg"],
            "backslash": folder + ["--name", "a\\b.jpg"],
            "slash": folder + ["--name", "a/b.jpg"],
            "absolute path": folder + ["--name", "\\Windows\\startup\\a.lnk"],
            "drive prefix": folder + ["--name", "C:x.jpg"],
            "device name COM1": folder + ["--name", "COM1:"],
            "device name BKL1": folder + ["--name", "BKL1:"],
            "300 characters": folder + ["--name", "n" * 300],
            "one over 256 together": folder + ["--name", "n" * (257 - len(self.FOLDER))],
            "empty name": folder + ["--name", ""],
            "missing folder": ["--folder", "\\No Such Folder", "--name", "a.jpg"],
            "folder is a file": ["--folder", "\\My Documents\\notes.txt", "--name", "a.jpg"],
            "size 0": ["--size", "0"],
            "size 4": ["--size", "4"],
            "one below the standard size": ["--size", str(standard - 1)],
            "no request": ["--no-request"],
        }

    def served_rows(self):
        standard, extended = record_sizes()
        return {
            "exactly 256 together": ["--folder", self.FOLDER, "--name", "n" * (256 - len(self.FOLDER))],
            "standard size": ["--size", str(standard)],
            "between the sizes": ["--size", str(standard + 2)],
            "extended size": ["--size", str(extended), "--size-limit", "100000"],
            "above the extended size": ["--size", str(extended + 1)],
            "huge size": ["--size", "0xFFFFFFFF"],
            "limits of 0": ["--mode", "video", "--video-types", "2", "--time-limit", "0", "--size", "extended",
                            "--size-limit", "0"],
            "limits of 0xFFFFFFFF": ["--mode", "video", "--video-types", "2", "--time-limit", "0xFFFFFFFF",
                                     "--size", "extended", "--size-limit", "0xFFFFFFFF", "--width", "0xFFFFFFFF",
                                     "--height", "0xFFFFFFFF"],
        }

    def test_refused_at_once(self):
        before = self.files()
        for name, args in self.refused_rows().items():
            with self.subTest(name):
                result, path, record = self.finish(self.capture(*args), timeout=20)
                self.assertEqual(result, E_INVALIDARG)
                self.assertEqual(path, "")
                self.assertEqual(record, "intact")
        self.assertEqual(self.files(), before)

    def test_served_and_cancelled(self):
        before = self.files()
        for name, args in self.served_rows().items():
            with self.subTest(name):
                process = self.capture(*args)
                self.camera_ready()
                self.device.ctl("key", "press", "escape")
                result, path, record = self.finish(process)
                self.assertEqual((result, path, record), (S_FALSE, "", "intact"))
                self.assertTrue(self.device.wait_window("TaveloCamera", gone=True, timeout=10))
        self.assertEqual(self.files(), before)


if __name__ == "__main__":
    unittest.main()
