"""End-to-end harness: the real Install.exe under Wine and Xvfb against the
local update server and the local HTTPS collector.

The test build's Install.exe has its peers compiled in (update server
127.0.0.1:18651, statistics service localhost:18652), so while a run holds
those ports it holds the machine-wide lock PORTS_LOCK. The suite has a Wine
state of its own (prefix, Xvfb, wineserver) inside the build tree, so the
registry, C:\\KAVOEM, shortcuts and the day log it checks belong to it alone.

The update server runs in this process (tools/update_server/server.py as a
module) so that a case can change its fault mode or its files between two
clicks without rebinding the port. The collector is the Node program of
tools/collector, started per case.
"""
import contextlib
import fcntl
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

SOURCE = os.environ.get("LUMORA_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ["LUMORA_BUILD_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "update_server"))
import server as update_server  # noqa: E402

MAIN = "Lumora安装程序"
POPUP = "PopUpWnd"
CLIENT = "LumoraSampleClient"
UPDATE_PORT = 18651
STAT_PORT = 18652
PORTS_LOCK = "/tmp/lumora-install-ports.lock"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
PACKAGE_WWW = os.path.join(BUILD, "client", "www", "tarnwick", "update", "51")


class CaseFailed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise CaseFailed(what)


def wait_until(predicate, seconds, what, step=0.2):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CaseFailed("timed out after %gs waiting for %s" % (seconds, what))
        time.sleep(step)


def _default_arch():
    with open(os.path.join(BUILD, "wine-run"), encoding="utf-8") as f:
        match = re.search(r"LUMORA_WINE_PREFIX:=(win32|win64)", f.read())
    return match.group(1) if match else "win32"


def take_ports_lock(seconds=900):
    """Waits (bounded) for the machine-wide lock on the two fixed ports and
    returns the open lock file; closing it releases the lock."""
    lock = open(PORTS_LOCK, "a+")
    with contextlib.suppress(OSError):
        os.chmod(PORTS_LOCK, 0o666)
    deadline = time.monotonic() + seconds
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                lock.close()
                raise CaseFailed("another run holds %s for too long" % PORTS_LOCK)
            time.sleep(1)


class UpdateServer:
    """tools/update_server in a thread on 127.0.0.1:18651; `opts` may be
    changed between requests (fault mode) and so may the files of `root`."""

    def __init__(self, root, lifetime=300, log=None):
        class Reusable(update_server.Server):
            allow_reuse_address = True  # the fixed port is bound again case after case

        self.root = root
        self.log = log or os.path.join(root, "..", "requests.log")
        self.opts = self._opts()
        self.server = Reusable(self.opts)
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        self.timer = threading.Timer(lifetime, self.server.shutdown)
        self.timer.daemon = True

    def _opts(self, **fault):
        opts = type("Opts", (), {})()
        for name in ("status", "cut_after", "announce_length", "rate", "stall", "only_agent"):
            setattr(opts, name, None)
        opts.no_length = False
        opts.port = UPDATE_PORT
        opts.root = self.root
        opts.log = self.log
        opts.max_requests = 0
        for name, value in fault.items():
            setattr(opts, name, value)
        return opts

    def set_fault(self, **fault):
        fresh = self._opts(**fault)
        for name, value in vars(fresh).items():
            setattr(self.opts, name, value)

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [line.split("\t")[0] for line in f]

    def __enter__(self):
        self.thread.start()
        self.timer.start()
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        self.server.shutdown()
        self.server.server_close()


class Collector:
    """tools/collector on localhost:18652; `fault` None means not started
    (the statistics service is down)."""

    def __init__(self, suite, fault="ok", lifetime=300):
        self.suite = suite
        self.fault = fault
        self.lifetime = lifetime
        self.out = os.path.join(suite.case_dir, "collector.out")
        self.proc = None

    def __enter__(self):
        if self.fault is None:
            return self
        pki = os.path.join(BUILD, "pki")
        with open(self.out, "w") as out:
            self.proc = subprocess.Popen(
                ["node", os.path.join(SOURCE, "tools", "collector", "collector.js"), "--cert",
                 os.path.join(pki, "server.pem"), "--key", os.path.join(pki, "server.key"), "--fault", self.fault,
                 "--lifetime", str(self.lifetime), "--port", str(STAT_PORT)],
                stdout=out, stderr=subprocess.STDOUT)
        wait_until(lambda: '"listening"' in self._text() or self.proc.poll() is not None, 20, "the collector")
        check(self.proc.poll() is None, "collector did not start: " + self._text())
        return self

    def _text(self):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def reports(self):
        return [r for r in (json.loads(line) for line in self._text().splitlines() if line.startswith("{"))
                if r.get("event") == "request"]

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def report_items(report, event):
    """{code: value} of one event of a decoded report (value None when the
    item carries none)."""
    events = report["data"]["events"]["oemstockpc"]
    items = events[event]["items"] or []
    return {item["code"]: item["value"] for item in items}


class Suite:
    def __init__(self, name="e2e"):
        self.arch = os.environ.get("LUMORA_E2E_PREFIX") or _default_arch()
        self.name = name
        self.state = os.path.join(BUILD, name, "wine")
        self.artifacts = os.path.join(BUILD, "artifacts", name)
        self.env = dict(os.environ, LUMORA_WINE_STATE=self.state, LUMORA_BUILD_DIR=BUILD,
                        LUMORA_WINE_PREFIX=self.arch)
        self.wine_run = os.path.join(SOURCE, "tools", "wine", "wine-run")
        self.lock = None
        self.case_dir = None
        self.procs = []

    # ------------------------------------------------------------ run set-up

    def __enter__(self):
        os.makedirs(self.artifacts, exist_ok=True)
        self.lock = take_ports_lock()
        subprocess.run([self.wine_run, "--start"], env=self.env, check=True, timeout=600)
        self.prefix = subprocess.run([self.wine_run, "--prefix-path"], env=self.env, check=True, timeout=600,
                                     stdout=subprocess.PIPE, text=True).stdout.strip()
        with open(os.path.join(self.state, "xvfb-%s.display" % self.arch)) as f:
            self.display = ":" + f.read().strip()
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.bin = os.path.join(self.drive_c, "e2e")
        os.makedirs(self.bin, exist_ok=True)
        for name in ("Install.exe", "uidriver.exe"):
            shutil.copy2(os.path.join(BUILD, "bin", name), os.path.join(self.bin, name))
        return self

    def __exit__(self, *exc):
        self.end_programs()
        subprocess.run([self.wine_run, "--stop"], env=self.env, timeout=120)
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()

    # ------------------------------------------------------------ Wine

    def wine(self, *args, timeout=60):
        run = subprocess.run([self.wine_run] + list(args), env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=timeout)
        return run.returncode, run.stdout.decode("utf-8", "replace")

    def host_path(self, windows_path):
        check(windows_path[:3].upper() == "C:\\", "not on C: " + windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def wine_processes(self, name):
        """Linux pids of this prefix's Wine processes whose command line
        mentions `name`."""
        found = []
        for proc in glob.glob("/proc/[0-9]*"):
            try:
                with open(proc + "/environ", "rb") as f:
                    if ("WINEPREFIX=" + self.prefix).encode() not in f.read().split(b"\0"):
                        continue
                with open(proc + "/cmdline", "rb") as f:
                    cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if name.lower() in cmdline.lower():
                found.append((int(os.path.basename(proc)), cmdline))
        return found

    def loader_pids(self, name):
        """Linux pids of the Wine loader processes of this prefix that run the
        program `name` (the wine-run shell script before its exec is not one)."""
        pids = set()
        for pid, _ in self.wine_processes(name):
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % pid)).startswith("wine"):
                    pids.add(pid)
            except OSError:
                continue
        return pids

    def mapped_dlls(self, name):
        """Lower-case file names of the DLLs mapped into the Wine loader
        processes of this prefix that run the program `name`."""
        dlls = set()
        for pid in self.loader_pids(name):
            try:
                with open("/proc/%d/maps" % pid) as f:
                    for line in f:
                        fields = line.split(None, 5)
                        path = fields[5].strip() if len(fields) > 5 else ""
                        if path.lower().endswith(".dll"):
                            dlls.add(os.path.basename(path).lower())
            except OSError:
                continue
        return dlls

    def end_programs(self):
        """Ends the installers and clients of this prefix left by a case."""
        for name in ("Install.exe", "main.exe", "uidriver.exe"):
            for pid, _ in self.wine_processes(name):
                with contextlib.suppress(OSError):
                    os.kill(pid, signal.SIGKILL)
        for proc in self.procs:
            with contextlib.suppress(Exception):
                proc.wait(5)
        self.procs = []

    # ------------------------------------------------------------ a case

    def begin_case(self, name):
        """A clean machine: no installation, no shortcuts, no log, no
        manifest in the temp folder, nothing of the last case running."""
        self.end_programs()
        self.case_name = name
        self.case_dir = os.path.join(BUILD, self.name, "cases", name)
        shutil.rmtree(self.case_dir, ignore_errors=True)
        os.makedirs(self.case_dir)
        self.shots = 0
        for path in [os.path.join(self.drive_c, "KAVOEM"), os.path.join(self.drive_c, "Lumora")]:
            shutil.rmtree(path, ignore_errors=True)
        for pattern in ["users/*/Temp/kavlmr", "users/*/Temp/update.ini"]:
            for path in glob.glob(os.path.join(self.drive_c, pattern)):
                if os.path.isdir(path):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.remove(path)
        for path in self.shortcuts():
            os.remove(os.path.join(self.drive_c, path))
        for path in glob.glob(os.path.join(self.drive_c, "users", "*", "AppData", "Roaming", "Microsoft",
                                           "Internet Explorer", "Quick Launch", "Lumora")):
            shutil.rmtree(path, ignore_errors=True)
        reg = os.path.join(self.case_dir, "reset.reg")
        with open(reg, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n")
            # A 32-bit system has no Wow6432Node; writing a value line would
            # create one.
            for view in ("", "Wow6432Node\\") if self.arch == "win64" else ("",):
                key = UNINSTALL_KEY.replace("HKLM\\Software\\", "HKEY_LOCAL_MACHINE\\Software\\" + view)
                f.write("[-%s]\r\n\r\n" % key)
                run = RUN_KEY.replace("HKLM\\Software\\", "HKEY_LOCAL_MACHINE\\Software\\" + view)
                f.write("[%s]\r\n\"KAV_Starter\"=-\r\n\r\n" % run)
        self.wine("regedit", "/s", "Z:" + reg.replace("/", "\\"))

    def www(self, manifest=None, package=True):
        """A server folder for this case: the sample manifest (or `manifest`)
        and, unless `package` is False, the sample package."""
        root = os.path.join(self.case_dir, "www")
        os.makedirs(os.path.join(root, "zip_packge"))
        if manifest is None:
            shutil.copy2(os.path.join(PACKAGE_WWW, "update.ini"), os.path.join(root, "update.ini"))
        else:
            with open(os.path.join(root, "update.ini"), "w", newline="\r\n") as f:
                f.write(manifest)
        if package:
            self.add_package(root)
        return root

    @staticmethod
    def add_package(root):
        shutil.copy2(os.path.join(PACKAGE_WWW, "zip_packge", "KAVOEM_PACKGE.zip"),
                     os.path.join(root, "zip_packge", "KAVOEM_PACKGE.zip"))

    @staticmethod
    def package_size():
        return os.path.getsize(os.path.join(PACKAGE_WWW, "zip_packge", "KAVOEM_PACKGE.zip"))

    def start_installer(self):
        out = open(os.path.join(self.case_dir, "install.out"), "w")
        proc = subprocess.Popen([self.wine_run, "C:\\e2e\\Install.exe"], env=self.env, stdout=out,
                                stderr=subprocess.STDOUT, cwd=self.case_dir)
        self.procs.append(proc)
        return proc

    def ui(self, *args, timeout=60):
        rc, out = self.wine("C:\\e2e\\uidriver.exe", *args, timeout=timeout)
        return rc, out.strip()

    def ui_ok(self, *args, timeout=60):
        rc, out = self.ui(*args, timeout=timeout)
        check(rc == 0, "uidriver %s: %s" % (" ".join(args), out))
        return out

    def wait_control(self, window, name, condition, ms=20000):
        return self.ui_ok("wait", window, name, condition, str(ms), timeout=ms / 1000 + 30)

    def control(self, window, name):
        """The fields of one control (name, role, state, loc, text, value)."""
        rc, out = self.ui("get", window, name)
        if rc != 0:
            return None
        return dict(part.split("=", 1) for part in out.splitlines()[-1].split("\t") if "=" in part)

    def wait_popup(self, seconds=60):
        """Waits for the popup and returns its message."""
        self.ui_ok("wait-window", POPUP, str(int(seconds * 1000)), timeout=seconds + 30)
        info = wait_until(lambda: self.control(POPUP, "tipContent"), 10, "the popup's text")
        return info.get("text", "")

    def answer(self, button, expect=None, next_popup=False):
        """Checks the popup's text, clicks `button` and waits until it goes
        (or, with `next_popup`, for the popup that follows at once)."""
        text = self.wait_popup()
        if expect is not None:
            check(text == expect, "popup says %r, expected %r" % (text, expect))
        # A real pointer click: an accessibility click on a popup whose thread
        # goes on to show the next popup at once can leave the driver waiting.
        self.pointer_click(POPUP, button)
        if next_popup:
            time.sleep(1.5)
        else:
            self.ui_ok("wait-gone", POPUP, "10000", timeout=40)
        return text

    def pointer_click(self, window, name):
        """A real pointer click on the control's centre."""
        info = self.control(window, name)
        check(info is not None, "no control %s" % name)
        left, top, width, height = (int(v) for v in info["loc"].split(","))
        subprocess.run(["xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "1"],
                       env=dict(os.environ, DISPLAY=self.display), check=True, timeout=20)

    def wait_ready(self):
        """Page 0 once the manifest is there: the install button enabled."""
        self.ui_ok("wait-window", MAIN, "30000", timeout=60)
        self.wait_control(MAIN, "installBtn", "enabled", 30000)

    def wait_exit(self, proc, seconds):
        try:
            return proc.wait(seconds)
        except subprocess.TimeoutExpired:
            raise CaseFailed("Install.exe still running after %gs" % seconds)

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.artifacts, "%s-%d-%s.png" % (self.case_name, self.shots, label))
        subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=self.display),
                       timeout=30, check=False)
        return path

    # ------------------------------------------------------------ outcome

    def day_log(self):
        text = ""
        for path in sorted(glob.glob(os.path.join(self.drive_c, "users", "*", "Temp", "kavlmr", "logs", "*.log"))):
            with open(path, "rb") as f:
                text += f.read().decode("gbk", "replace")
        return text

    def reg_view(self):
        """reg.exe's switch for the view a 32-bit program sees (a 32-bit
        prefix has only that one)."""
        return ["/reg:32"] if self.arch == "win64" else []

    def reg_values(self, key):
        """{name: (type, data)} of a key in the view a 32-bit program sees;
        None when the key does not exist."""
        run = subprocess.run([self.wine_run, "reg", "query", key] + self.reg_view(), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        if run.returncode != 0:
            return None
        try:
            text = run.stdout.decode("utf-8")
        except UnicodeDecodeError:
            text = run.stdout.decode("gbk", "replace")
        values = {}
        for line in text.splitlines():
            match = re.match(r"^\s{4}(.*?)\s{4}(REG_\w+)\s{4}(.*?)\s*$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3))
        return values

    def shortcuts(self):
        """{path under C:: bytes} of every shortcut in the users' and the
        machine's folders that points into an installation of the client."""
        found = {}
        for top in ("users", "ProgramData"):
            for folder, _, files in os.walk(os.path.join(self.drive_c, top)):
                for name in files:
                    if not name.lower().endswith(".lnk"):
                        continue
                    path = os.path.join(folder, name)
                    with open(path, "rb") as f:
                        data = f.read()
                    if b"KAVOEM" in data or "KAVOEM".encode("utf-16-le") in data:
                        found[os.path.relpath(path, self.drive_c)] = data
        return found

    def client_command_lines(self):
        return [cmd for _, cmd in self.wine_processes("main.exe")]

    def wait_client_started(self, seconds=30):
        """The installed client's window and its command line."""
        self.ui_ok("wait-window", CLIENT, str(seconds * 1000), timeout=seconds + 30)
        return wait_until(self.client_command_lines, 10, "the client's process")


def run_cases(cases):
    """Runs the named cases (all when none are named on the command line),
    one after the other, each within its bound; exit status 1 on a failure."""
    wanted = sys.argv[1:] or [name for name, _, _ in cases]
    failures = []
    started = time.monotonic()
    with Suite() as suite:
        for name, bound, body in cases:
            if name not in wanted:
                continue
            print("== %s (bound %d s)" % (name, bound), flush=True)
            t0 = time.monotonic()
            suite.begin_case(name)
            outcome = [None]

            def run():
                try:
                    body(suite)
                except CaseFailed as error:
                    outcome[0] = str(error)
                except Exception as error:  # noqa: BLE001
                    outcome[0] = "%s: %s" % (type(error).__name__, error)

            worker = threading.Thread(target=run, daemon=True)
            worker.start()
            worker.join(bound)
            if worker.is_alive():
                outcome[0] = "did not finish within %d s" % bound
                suite.end_programs()
                worker.join(30)
            if outcome[0]:
                failures.append(name)
                print("  FAILED: %s" % outcome[0], flush=True)
                print("  log:\n" + suite.day_log()[-3000:], flush=True)
            else:
                print("  ok (%.1f s)" % (time.monotonic() - t0), flush=True)
        suite.end_programs()
    print("e2e: %d case(s) failed%s; %.1f s in all" % (len(failures), (": " + ", ".join(failures)) if failures else "",
                                                      time.monotonic() - started), flush=True)
    return 1 if failures else 0
