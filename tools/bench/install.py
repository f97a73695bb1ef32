#!/usr/bin/env python3
"""Whole-installation figures of Install.exe (a benchmark: it prints figures).

Run through tools/bench/install.sh, which sets LUMORA_BUILD_DIR and
LUMORA_SOURCE_DIR. Uses the end-to-end harness (tests/e2e/harness.py): a Wine
state of its own inside the build tree ("bench-install"), the update server
in this process and the collector on the ports compiled into the test build,
under the machine-wide ports lock.

  install.py ROUNDS_200 ROUNDS_500

Packages: the sample client package (signed main.exe, Corvel.exe,
uninstal.exe, qelt.ico, md5.txt, data/build_info.ini) plus filler files of
100 KiB in folders filler/dirNN/, half random and half text-like, as the
extraction package of bench.sh: 2,000 filler files for the 200 MB package and
5,000 for the 500 MB one. The manifest's AppSize is the unpacked size.

Install time: from the real pointer click on "installBtn" (the window is on
page 0 with the manifest loaded) to the installed client's window being
visible on the X display (the visible window of main.exe), polled with
xdotool every 10 ms. The installer is driven through X alone (window found by
its X class and size, the button by its place in the layout, the click known
to have landed when the package is requested): asking its window through the
accessibility interface, as the tests do, would load oleacc into Install.exe
and start COM's marshalling thread, which a user's run never does.

Floors of the same package, timed in the same round, as bench.sh times them
(whole Wine runs, start-up included):
  winhttp_floor   the plainest WinHTTP read loop downloading the package
  moniker_floor   a bare URLDownloadToFileA downloading the package
  unzip           Info-ZIP unzip of the package into an empty folder
The installer takes the moniker path when the server accepts it (as the
real server does) and WinHTTP only when the moniker fails; both are run:
"as served" against the moniker floor, "WinHTTP only" (the server refuses
every other user agent) against the WinHTTP floor.

Peak working set: VmHWM of the Wine process that runs Install.exe, read from
/proc every 20 ms while it runs (the last reading before the process ends).
Wine's GetProcessMemoryInfo reports the same counter as PeakWorkingSetSize
(pkgtool --stats and /proc agree within 0.1 MB). Beside it: the high-water
mark on page 0 before the click (so the growth during the installation shows),
the resident set on page 0 split into anonymous and file-backed pages, and the
peak working set of the sample client main.exe, a program with one plain
window, as what the same Wine costs any windowed program.
"""
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
import zipfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "client"))
import harness  # noqa: E402
from harness import Collector, Suite, UpdateServer, check, wait_until  # noqa: E402
import make_client_files  # noqa: E402

BUILD = harness.BUILD
PACKAGE = make_client_files.PACKAGE
FILE_SIZE = 102400
URL = "http://127.0.0.1:%d/tarnwick/update/51/zip_packge/%s" % (harness.UPDATE_PORT, PACKAGE)
WORDS = [b"lumora", b"quote", b"stock", b"advisory", b"chart", b"index", b"\r\n"]


def make_package(path, files):
    """The sample package with `files` filler files appended (made once and
    kept until the sample package is rebuilt)."""
    sample = os.path.join(harness.PACKAGE_WWW, "zip_packge", PACKAGE)
    if os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(sample):
        return
    import random
    rng = random.Random(7)
    shutil.copyfile(sample, path + ".tmp")
    with zipfile.ZipFile(path + ".tmp", "a") as z:
        make_client_files.add(z, "filler/", b"")
        for i in range(files):
            folder = "filler/dir%02d/" % (i // 100)
            if i % 100 == 0:
                make_client_files.add(z, folder, b"")
            if i % 2:
                data = os.urandom(FILE_SIZE)
            else:
                data = b" ".join(rng.choice(WORDS) for _ in range(20000))[:FILE_SIZE]
            make_client_files.add(z, folder + "file%03d.dat" % (i % 100), data)
    os.replace(path + ".tmp", path)


def unpacked_size(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist()), len(z.infolist())


def status_kb(pids, field):
    """The largest value of a /proc/PID/status field (in KiB) over `pids`."""
    value = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith(field + ":"):
                        value = max(value, int(line.split()[1]))
        except OSError:
            pass
    return value


class PeakWatch:
    """Polls VmHWM of the Wine processes of this prefix that run Install.exe."""

    def __init__(self, suite):
        self.suite = suite
        self.peak_kb = 0
        self.start_kb = 0
        self.pids = set()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def find(self):
        self.pids |= self.suite.loader_pids("Install.exe")

    def read_hwm(self):
        return status_kb(self.pids, "VmHWM")

    def run(self):
        while not self.stop.is_set():
            if not self.pids:
                self.find()
            self.peak_kb = max(self.peak_kb, self.read_hwm())
            time.sleep(0.02)

    def __enter__(self):
        self.find()
        # The high-water mark the window reached on page 0, before the click.
        self.start_kb = self.read_hwm()
        self.start_anon_kb = status_kb(self.pids, "RssAnon")
        self.start_file_kb = status_kb(self.pids, "RssFile")
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(5)


def client_visible(display):
    # The installed client's window: a visible window of main.exe (Wine
    # names the X window's class after the program).
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^main\\.exe$"],
                         env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=20)
    return run.returncode == 0 and run.stdout.strip() != b""


# Centre of "installBtn" (183,183 to 345,229 in main.xml) from the corner of
# the 530 x 360 main window.
INSTALL_BUTTON = (264, 206)


def installer_window(display):
    """Left and top of Install.exe's visible 530 x 360 window on the X
    display, or None. Found through X alone: asking the window through its
    accessibility interface would load oleacc and start COM's marshalling
    thread in Install.exe, which no user's run does."""
    env = dict(os.environ, DISPLAY=display)
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^install\\.exe$"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
    for window in run.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        if values.get("WIDTH") == "530" and values.get("HEIGHT") == "360":
            return int(values["X"]), int(values["Y"])
    return None


def click_install(s, server, origin):
    """Clicks the install button of the window at `origin` (page 0 with the
    manifest read) with the pointer and returns the moment of the click that
    started the download (a click that came before the button was enabled is
    repeated)."""
    x, y = origin[0] + INSTALL_BUTTON[0], origin[1] + INSTALL_BUTTON[1]
    for _ in range(20):
        start = time.monotonic()
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"],
                       env=dict(os.environ, DISPLAY=s.display), check=True, timeout=20)
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            if any(r.endswith("/" + PACKAGE) for r in server.requests()):
                return start
            time.sleep(0.01)
    raise harness.CaseFailed("the install click did not start the download")


def install_once(s, name, package, app_size_mb, fillers, winhttp_only):
    """One installation driven as a user would; returns its figures: seconds
    from the install click to the client's window, peak working set of
    Install.exe, its high-water mark and resident set (anonymous and file
    pages) on page 0 before the click, and the client's peak working set
    (all in KiB)."""
    s.begin_case(name)
    manifest = make_client_files.MANIFEST % (app_size_mb, PACKAGE)
    root = s.www(manifest=manifest.replace("\r\n", "\n"), package=False)
    os.link(package, os.path.join(root, "zip_packge", PACKAGE))
    with UpdateServer(root, lifetime=600) as server, Collector(s, lifetime=600):
        if winhttp_only:
            server.set_fault(only_agent="WinHTTP")
        proc = s.start_installer()
        origin = wait_until(lambda: installer_window(s.display), 60, "the installer's window")
        # Page 0 settles (the manifest read, the disk line drawn) before the
        # high-water mark of page 0 is taken.
        wait_until(lambda: any(r.endswith("/update.ini") for r in server.requests()), 60, "the manifest request")
        time.sleep(1.0)
        with PeakWatch(s) as watch:
            check(watch.pids, "no Wine process runs Install.exe: %r" % s.wine_processes("Install.exe"))
            start = click_install(s, server, origin)
            wait_until(lambda: client_visible(s.display), 900, "the client's window", step=0.01)
            seconds = time.monotonic() - start
            s.wait_exit(proc, 300)
        client_kb = status_kb(s.loader_pids("main.exe"), "VmHWM")
    installed = os.path.join(s.host_path("C:\\KAVOEM"), "filler")
    count = sum(len(files) for _, _, files in os.walk(installed))
    check(count == fillers, "%d filler files installed, expected %d" % (count, fillers))
    check(s.client_command_lines(), "the client is not running")
    s.end_programs()
    return {"seconds": seconds, "peak": watch.peak_kb, "page0": watch.start_kb, "page0_anon": watch.start_anon_kb,
            "page0_file": watch.start_file_kb, "client": client_kb}


def timed(fn):
    start = time.monotonic()
    fn()
    return time.monotonic() - start


def floors(s, package, results):
    """One round of the floor programs on the same package and server."""
    target = os.path.join(s.drive_c, "bench", "got.zip")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    win_target = "C:\\bench\\got.zip"
    root = os.path.join(BUILD, "bench-install", "floor-www")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "zip_packge"))
    os.link(package, os.path.join(root, "zip_packge", PACKAGE))

    def download(program):
        rc, out = s.wine("C:\\e2e\\%s" % program, URL, win_target, timeout=600)
        check(rc == 0 and out.strip() == "ok", "%s: %r" % (program, out))
        check(os.path.getsize(target) == os.path.getsize(package), program + " size")
        os.remove(target)

    with UpdateServer(root, lifetime=600):
        results.setdefault("wine", []).append(timed(lambda: s.wine("C:\\e2e\\winhttp_floor.exe")))
        results.setdefault("winhttp_floor", []).append(timed(lambda: download("winhttp_floor.exe")))
        results.setdefault("moniker_floor", []).append(timed(lambda: download("moniker_floor.exe")))
    out = os.path.join(BUILD, "bench-install", "unzip-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    results.setdefault("unzip", []).append(
        timed(lambda: subprocess.run(["unzip", "-q", "-o", package, "-d", out], check=True, timeout=600)))
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)


def med(values):
    return statistics.median(values)


def span(values):
    return "[%.2f..%.2f]" % (min(values), max(values))


def main():
    rounds200 = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    rounds500 = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = os.path.join(BUILD, "bench-install")
    os.makedirs(work, exist_ok=True)
    pkg200 = os.path.join(work, "package-200.zip")
    pkg500 = os.path.join(work, "package-500.zip")
    make_package(pkg200, 2000)
    make_package(pkg500, 5000)

    with Suite("bench-install") as s:
        for program in ("winhttp_floor.exe", "moniker_floor.exe"):
            shutil.copy2(os.path.join(BUILD, "bin", program), os.path.join(s.bin, program))
        if os.environ.get("LUMORA_BENCH_INSTALL_EXE"):
            # Another Install.exe built for the same local servers (an older
            # revision, say) in place of the build's own.
            shutil.copy2(os.environ["LUMORA_BENCH_INSTALL_EXE"], os.path.join(s.bin, "Install.exe"))

        size200, entries200 = unpacked_size(pkg200)
        mb200 = size200 >> 20
        r = {}
        for i in range(rounds200):
            # Alternate the order so that neither path always follows the floors.
            order = [False, True] if i % 2 == 0 else [True, False]
            for winhttp_only in order:
                key = "install_winhttp" if winhttp_only else "install_served"
                got = install_once(s, "i200-%d-%s" % (i, key), pkg200, mb200, 2000, winhttp_only)
                r.setdefault(key, []).append(got["seconds"])
                r.setdefault(key + "_kb", []).append(got["peak"])
                r.setdefault(key + "_page0", []).append(got["page0"])
            floors(s, pkg200, r)

        print("install a package of %d bytes (%d entries, %d bytes unpacked), %d rounds:"
              % (os.path.getsize(pkg200), entries200, size200, rounds200))
        print("  wine start-up   %6.2f s %s  (winhttp_floor with no arguments)" % (med(r["wine"]), span(r["wine"])))
        for key, label in (("winhttp_floor", "winhttp floor"), ("moniker_floor", "moniker floor"),
                           ("unzip", "unzip")):
            print("  %-15s %6.2f s %s" % (label, med(r[key]), span(r[key])))
        for key, floor, label in (("install_served", "moniker_floor", "as served"),
                                  ("install_winhttp", "winhttp_floor", "WinHTTP only")):
            total = med(r[floor]) + med(r["unzip"])
            bare = total - med(r["wine"])
            print("  install %-12s %6.2f s %s  click to client window; ratio to %s + unzip (%.2f s) %.2f,"
                  " to the floors without wine start-up (%.2f s) %.2f  peak working set %d KiB"
                  % (label, med(r[key]), span(r[key]), floor.replace("_", " "), total, med(r[key]) / total, bare,
                     med(r[key]) / bare, max(r[key + "_kb"])))

        size500, entries500 = unpacked_size(pkg500)
        peaks = {}
        page0s = {}
        times = {}
        others = {}
        for i in range(rounds500):
            for winhttp_only in ([False, True] if i % 2 == 0 else [True, False]):
                key = "WinHTTP only" if winhttp_only else "as served"
                got = install_once(s, "i500-%d-%d" % (i, winhttp_only), pkg500, size500 >> 20, 5000, winhttp_only)
                peaks.setdefault(key, []).append(got["peak"])
                page0s.setdefault(key, []).append(got["page0"])
                times.setdefault(key, []).append(got["seconds"])
                for item in ("page0_anon", "page0_file", "client"):
                    others.setdefault(item, []).append(got[item])
        print("install a package of %d bytes (%d entries, %d bytes unpacked), %d rounds:"
              % (os.path.getsize(pkg500), entries500, size500, rounds500))
        for key in ("as served", "WinHTTP only"):
            kb = peaks[key]
            grow = [a - b for a, b in zip(kb, page0s[key])]
            print("  install %-12s %6.2f s %s  peak working set median %d KiB (%.1f MiB) [%d..%d KiB];"
                  " on page 0 before the click %d KiB; growth during the installation %d KiB [%d..%d]"
                  % (key, med(times[key]), span(times[key]), med(kb), med(kb) / 1024, min(kb), max(kb),
                     med(page0s[key]), med(grow), min(grow), max(grow)))
        print("  Install.exe on page 0 before the click: resident %d KiB anonymous + %d KiB file-backed (medians);"
              " the sample client main.exe (one plain window) under the same Wine: peak working set %d KiB"
              % (med(others["page0_anon"]), med(others["page0_file"]), med(others["client"])))
        print("(peak working set: VmHWM of the Wine process running Install.exe, which Wine's"
              " GetProcessMemoryInfo reports as PeakWorkingSetSize; last reading before it ended, 20 ms polling)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
