#!/usr/bin/env python3
"""The installer's window through real windows under Xvfb.

Runs the seam harness (shell_harness.exe: the installer's window with the
background threads replaced and the manifest step's result given) and the
real Install.exe under the test run's Wine, drives them with uidriver through
accessibility and with real pointer clicks (xdotool) where a disabled window
matters, and checks the controls, the harness's report of the shutdown
(statistics codes, run flag), the day log and the process exit.

Drives of known free space: two tmpfs file systems (1536 MiB and 1000 MiB)
given to Wine as the fixed drives D: and E: through its mount manager, and a
folder given as the removable drive F:.

Screenshots of page 0, the popup and the licence go to artifacts/app/.
"""
import fcntl
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.environ["LUMORA_BUILD_DIR"]
RUN = os.environ["LUMORA_WINE_RUN"]
STATE = os.environ.get("LUMORA_WINE_STATE", os.path.join(BUILD, "wine"))
KIND = os.environ.get("LUMORA_WINE_PREFIX", "win32")
DISPLAY = ":" + open(os.path.join(STATE, f"xvfb-{KIND}.display")).read().strip()
ART = os.path.join(BUILD, "artifacts", "app")
MAIN = "Lumora安装程序"
CLIENT = "LumoraSampleClient"
# Held by every test that lets Install.exe or its report reach the local
# update server and collector ports; the report of the harness goes there.
PORT_LOCK = "/tmp/lumora-install-ports.lock"

ONDESTROY_LINES = [
    "[CMainFrame::OnDestroy] m_publicFun.ExitInstance begin",
    "[CMainFrame::OnDestroy] m_publicFun.ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance end",
]
SLIDES = ["bk_local\\1.png", "bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png", "bk_local\\7.png"]

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


class Session:
    def __init__(self):
        os.makedirs(os.path.join(BUILD, "tmp"), exist_ok=True)
        os.makedirs(ART, exist_ok=True)
        self.work = tempfile.mkdtemp(dir=os.path.join(BUILD, "tmp"), prefix="shell-ui.")
        for exe in ["shell_harness.exe", "uidriver.exe", "wine_drive.exe", "Install.exe"]:
            shutil.copy(os.path.join(BUILD, "bin", exe), self.work)
        shutil.copy(os.path.join(BUILD, "client", "package", "main.exe"), self.work)
        self.prefix = subprocess.check_output([RUN, "--prefix-path"], text=True).strip()
        self.done = False
        self.watcher = threading.Thread(target=self.serve, daemon=True)
        self.watcher.start()
        self.mounts = []
        self.scripts = 0
        self.started = []

    # Screenshots and real pointer clicks asked for by uidriver's script.
    def serve(self):
        env = dict(os.environ, DISPLAY=DISPLAY)
        while not self.done:
            for req in glob.glob(os.path.join(self.work, "*.req")):
                name = os.path.basename(req)[:-4]
                png = os.path.join(ART, name + ".png")
                subprocess.run(["import", "-window", "root", png], env=env, check=False)
                shutil.copy(png, os.path.join(self.work, name + ".tmp"))
                os.replace(os.path.join(self.work, name + ".tmp"), os.path.join(self.work, name + ".png"))
                os.remove(req)
            for req in glob.glob(os.path.join(self.work, "*.click")):
                x, y = open(req).read().split()
                subprocess.run(["xdotool", "mousemove", x, y, "click", "1"], env=env, check=False)
                time.sleep(0.3)
                os.remove(req)
                open(req[:-6] + ".done", "w").close()
            time.sleep(0.1)

    def wine(self, *args, timeout=120):
        """Runs a program to its end. Output goes through a file: Wine helper
        processes started along the way inherit a pipe and keep it open."""
        out_path = os.path.join(self.work, "wine-output.txt")
        with open(out_path, "w") as out:
            proc = subprocess.Popen([RUN, *args], cwd=self.work, stdout=out, stderr=subprocess.STDOUT)
            try:
                code = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                code = proc.wait()
        text = open(out_path, encoding="utf-8", errors="replace").read()
        return subprocess.CompletedProcess(args, code, text, "")

    def script(self, steps, expect_ok=True):
        """Runs uidriver steps (one process; programs it started end with it)."""
        self.scripts += 1
        path = os.path.join(self.work, f"steps{self.scripts}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(steps)
        result = self.wine("uidriver.exe", "script", os.path.basename(path), timeout=240)
        self.last_out = result.stdout
        if (result.returncode == 0) != expect_ok:
            print(result.stdout[-4000:])
        return result.returncode == 0

    def keys_to_window(self, title, keys):
        """Real key presses (xdotool) into the top-level window named `title`."""
        env = dict(os.environ, DISPLAY=DISPLAY)
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                break
            time.sleep(0.2)
        else:
            print(f"no window named {title}")
            return False
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], env=env, check=False)
        for key in keys:
            subprocess.run(["xdotool", "key", key], env=env, check=False)
            time.sleep(0.3)
        return True

    def script_async(self, steps):
        """Starts uidriver steps without waiting; output goes to async.txt."""
        path = os.path.join(self.work, "async-steps.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(steps)
        return self.start("async.txt", "uidriver.exe", "script", "async-steps.txt")

    def start(self, log, *args):
        """Starts a program outside uidriver, so that its exit code is seen."""
        out = open(os.path.join(self.work, log), "w")
        proc = subprocess.Popen([RUN, *args], cwd=self.work, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.started.append(proc)
        return proc

    def read(self, log):
        try:
            return open(os.path.join(self.work, log), encoding="utf-8", errors="replace").read()
        except FileNotFoundError:
            return ""

    # The day log (GBK) of the prefix: remember where it ends, read what follows.
    def log_files(self):
        return glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Temp", "kavlmr", "logs", "*.log"))

    def log_mark(self):
        return {f: os.path.getsize(f) for f in self.log_files()}

    def log_since(self, mark):
        lines = []
        for f in sorted(self.log_files()):
            with open(f, "rb") as fh:
                fh.seek(mark.get(f, 0))
                lines += fh.read().decode("gbk", errors="replace").split("\r\n")
        return [line.split("\t", 1)[1] for line in lines if "\t" in line]

    def define_drives(self):
        mnt = os.path.join(self.work, "mnt")
        for letter, size in [("d", "1536m"), ("e", "1000m")]:
            path = os.path.join(mnt, letter)
            os.makedirs(path)
            r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", path], capture_output=True)
            if r.returncode != 0:
                print("cannot mount a tmpfs (needs root): " + r.stderr.decode().strip())
                return False
            self.mounts.append(path)
        os.makedirs(os.path.join(mnt, "f"))
        for letter, kind in [("d", "fixed"), ("e", "fixed"), ("f", "removable")]:
            r = self.wine("wine_drive.exe", letter, kind, os.path.join(mnt, letter))
            print(r.stdout.strip())
            if r.returncode != 0:
                return False
        return True

    def close(self):
        for proc in self.started:  # whatever a failed case left running
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, 9)
                except ProcessLookupError:
                    pass
                proc.wait()
        for letter in "def":
            self.wine("wine_drive.exe", letter, "remove")
        for path in self.mounts:
            subprocess.run(["umount", "-l", path], check=False)
        self.done = True
        self.watcher.join(timeout=5)
        shutil.rmtree(self.work, ignore_errors=True)


def ended(proc, timeout):
    """The exit code, or None when the process is still running after `timeout` s."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def in_order(lines, wanted):
    """Whether `wanted` occur in `lines` in this order (other lines between)."""
    at = 0
    for line in lines:
        if at < len(wanted) and line == wanted[at]:
            at += 1
    return at == len(wanted)


def index_of(lines, text):
    return next((i for i, line in enumerate(lines) if text in line), -1)


CLOSE_CONFIRMED = f"""click {MAIN} closebtn
wait-window PopUpWnd 10000
wait PopUpWnd tipContent text=您真的要放弃”Lumora“的安装吗？ 3000
click PopUpWnd continueUp
"""

CLOSE_CANCELLED_WITH_SHOT = CLOSE_CONFIRMED.replace("click PopUpWnd continueUp", "sleep 800\nshot popup\nclick PopUpWnd cancelUp")


def test_folder_page(s):
    """Disk line, typed paths, licence rule, a disabled owner, dialogs."""
    ok = s.script(f"""
start fp.log shell_harness.exe --manifest 1000 D:\\KAVOEM
wait-window {MAIN} 20000
expect-log fp.log "manifest applied" 10000
wait {MAIN} pathEdit value=D:\\KAVOEM 3000
wait {MAIN} diskText "text=所需空间：1000MB （可用空间：1.50G）" 3000
wait {MAIN} diskTextError invisible 3000
wait {MAIN} installBtn enabled 3000
sleep 500
shot page0
# Typed paths in the real edit.
type {MAIN} pathEdit F:\\x
wait {MAIN} diskTextError text=当前路径不合法！ 3000
wait {MAIN} diskText "text=所需空间：1000MB （可用空间：---）" 3000
wait {MAIN} installBtn disabled 3000
type {MAIN} pathEdit E:\\x
wait {MAIN} diskText "text=所需空间：1000MB （可用空间：1000.00MB）" 3000
wait {MAIN} diskTextError invisible 3000
wait {MAIN} installBtn enabled 3000
type {MAIN} pathEdit C:/Apps
wait {MAIN} diskTextError text=当前路径不合法！ 3000
type {MAIN} pathEdit c:\\apps
wait {MAIN} diskTextError invisible 3000
key {MAIN} tab
wait {MAIN} pathEdit value=c:\\apps\\KAVOEM 3000
type {MAIN} pathEdit D:\\a,b
wait {MAIN} diskTextError text=当前路径不合法！ 3000
key {MAIN} tab
wait {MAIN} pathEdit value=D:\\a,b 3000
type {MAIN} pathEdit C:
wait {MAIN} diskTextError invisible 3000
key {MAIN} tab
wait {MAIN} pathEdit value=C:\\KAVOEM 3000
# The licence option in STEP_READY, valid path, then invalid path.
click {MAIN} OptLicense
wait {MAIN} OptLicense unchecked 3000
wait {MAIN} installBtn disabled 3000
click {MAIN} OptLicense
wait {MAIN} installBtn enabled 3000
type {MAIN} pathEdit F:\\x
click {MAIN} OptLicense
wait {MAIN} installBtn disabled 3000
click {MAIN} OptLicense
wait {MAIN} OptLicense checked 3000
wait {MAIN} installBtn disabled 3000
# A real click on a disabled button does nothing.
xclick {MAIN} installBtn
sleep 500
wait {MAIN} stepTabLayout value=0 1000
# The licence dialog disables the window against real clicks.
click {MAIN} btnLicense
wait-window LicenseDlg 10000
wait-window-state {MAIN} disabled 5000
sleep 800
shot license
xclick {MAIN} OptLicense
sleep 500
wait {MAIN} OptLicense checked 1000
click LicenseDlg bigOkBtn
wait-gone LicenseDlg 5000
wait-window-state {MAIN} enabled 5000
type {MAIN} pathEdit D:\\x
{CLOSE_CANCELLED_WITH_SHOT}
wait-gone PopUpWnd 5000
wait {MAIN} pathEdit value=D:\\x\\KAVOEM 3000
{CLOSE_CONFIRMED}
expect-log fp.log "harness exit" 15000
""")
    check(ok, "folder page: disk line, typed paths, killfocus, licence rule, disabled owner, dialogs")
    check("shutdown codes=9100 running=1" in s.read("fp.log"), "closing in STEP_READY records 9100")
    check("running=1 pictures=0" in s.read("fp.log"), "the window's pictures are let go before the report")


def test_browse(s):
    """The real folder browser, worked with real key presses: the drive root
    C:\\ gives C:\\KAVOEM, a folder below it gets KAVOEM appended."""
    proc = s.start("br.log", "shell_harness.exe", "--manifest", "1000", "D:\\KAVOEM")
    # The browser's tree: 桌面, /, 回收站, 文档, 我的电脑 (expand), its first drive C:.
    to_drive_c = ["Down", "Down", "Down", "Down", "Right", "Down"]
    ok = s.script(f"""
wait-window {MAIN} 20000
expect-log br.log "manifest applied" 10000
click {MAIN} browseBtn
""")
    ok = ok and s.keys_to_window("选择文件夹", to_drive_c + ["Return"])
    ok = ok and s.script(f"""
wait {MAIN} pathEdit value=C:\\KAVOEM 10000
wait {MAIN} diskTextError invisible 3000
click {MAIN} browseBtn
""")
    ok = ok and s.keys_to_window("选择文件夹", to_drive_c + ["Right", "Down", "Return"])
    ok = ok and s.script(f"""
sleep 1000
get {MAIN} pathEdit
""")
    value = next((l.split("value=", 1)[1] for l in s.last_out.splitlines() if l.startswith("name=pathEdit")), "")
    parts = value.split("\\")
    check(ok and len(parts) == 3 and parts[0] == "C:" and parts[1] not in ("", "KAVOEM") and parts[2] == "KAVOEM",
          f"folder browser: drive root and a folder ({value})")
    ok = s.script(CLOSE_CONFIRMED + 'expect-log br.log "harness exit" 15000\n')
    check(ok and ended(proc, 60) == 0, "folder browser: the installer closes normally afterwards")


def test_proposed_folder(s):
    """Strict comparison, relocation, removable default, size 0, no room."""
    ok = s.script(f"""
start r1.log shell_harness.exe --manifest 1000 E:\\KAVOEM
wait-window {MAIN} 20000
expect-log r1.log "manifest applied" 10000
wait {MAIN} pathEdit value=C:\\KAVOEM 3000
wait {MAIN} diskTextError invisible 3000
wait {MAIN} installBtn enabled 3000
get {MAIN} diskText
{CLOSE_CONFIRMED}
expect-log r1.log "harness exit" 15000
start r2.log shell_harness.exe --manifest 1000 F:\\KAVOEM
wait-window {MAIN} 20000
expect-log r2.log "manifest applied" 10000
wait {MAIN} pathEdit value=F:\\KAVOEM 3000
wait {MAIN} diskText "text=所需空间：1000MB （可用空间：）" 3000
wait {MAIN} diskTextError text=可用空间不足！ 3000
wait {MAIN} installBtn disabled 3000
wait {MAIN} browseBtn enabled 3000
{CLOSE_CONFIRMED}
expect-log r2.log "harness exit" 15000
start r3.log shell_harness.exe --manifest 0 D:\\KAVOEM
wait-window {MAIN} 20000
expect-log r3.log "manifest applied" 10000
wait {MAIN} diskText "text=所需空间：--- （可用空间：1.50G）" 3000
type {MAIN} pathEdit D:\\x
wait {MAIN} diskText "text=所需空间：0MB （可用空间：1.50G）" 3000
{CLOSE_CONFIRMED}
expect-log r3.log "harness exit" 15000
start r4.log shell_harness.exe --manifest 100000000 C:\\KAVOEM
wait-window {MAIN} 20000
expect-log r4.log "manifest applied" 10000
wait {MAIN} pathEdit value=C:\\KAVOEM 3000
wait {MAIN} diskTextError text=可用空间不足！ 3000
wait {MAIN} installBtn disabled 3000
{CLOSE_CONFIRMED}
expect-log r4.log "harness exit" 15000
""")
    shown = [l for l in s.last_out.splitlines() if l.startswith("name=diskText\t")]
    check(ok, "proposed folder: E: with exactly 1000 MB is refused and C: proposed, removable default, size 0, no room")
    check(len(shown) == 1 and "1.50G" not in shown[0] and "1000.00MB" not in shown[0] and "（可用空间：---）" not in shown[0],
          "the free space shown is that of C:, the drive the proposed folder is on")


def test_steps(s):
    """The licence option and the close guard in the other steps."""
    mark = s.log_mark()
    ok = s.script(f"""
start p.log shell_harness.exe --slides
wait-window {MAIN} 20000
wait {MAIN} installBtn disabled 3000
wait {MAIN} pathEdit disabled 3000
wait {MAIN} browseBtn disabled 3000
click {MAIN} OptLicense
wait {MAIN} OptLicense unchecked 3000
wait {MAIN} installBtn disabled 3000
{CLOSE_CONFIRMED}
expect-log p.log "harness exit" 15000
start d.log shell_harness.exe --manifest 1000 D:\\KAVOEM --step 2
wait-window {MAIN} 20000
expect-log d.log "manifest applied" 10000
wait {MAIN} installBtn enabled 3000
click {MAIN} OptLicense
wait {MAIN} OptLicense unchecked 3000
wait {MAIN} installBtn enabled 3000
{CLOSE_CONFIRMED}
expect-log d.log "harness exit" 15000
start x.log shell_harness.exe --manifest 1000 D:\\KAVOEM --step 4
wait-window {MAIN} 20000
expect-log x.log "manifest applied" 10000
click {MAIN} closebtn
key {MAIN} alt+f4
sleep 1500
wait-gone PopUpWnd 100
wait-window {MAIN} 1000
""")
    check(ok, "licence option outside STEP_READY changes only itself; no question in STEP_EXTRACT")
    check("shutdown codes=9100 running=1" in s.read("p.log"), "closing in STEP_PREPARE records 9100")
    check("shutdown codes=9100 running=0" in s.read("d.log"), "closing in STEP_DOWNLOAD clears the run flag and records 9100")
    check("shutdown" not in s.read("x.log"), "closing in STEP_EXTRACT is refused")
    lines = s.log_since(mark)
    first = lines[: index_of(lines, ONDESTROY_LINES[-1]) + 1 + len(SLIDES)]
    check(in_order(first, ONDESTROY_LINES), "a shutdown logs the eight bracket lines in order")
    check(all(f"图片文件：{p}删除失败" in first for p in SLIDES) and sum("删除失败" in l for l in first) == len(SLIDES),
          "one 删除失败 line per missing slideshow picture")

    install_dir = "C:\\shellfinish"
    folder = os.path.join(s.prefix, "drive_c", "shellfinish")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    proc = s.start("f.log", "shell_harness.exe", "--manifest", "1000", "D:\\KAVOEM", "--step", "5",
                   "--install-dir", install_dir)
    ok = s.script(f"""
wait-window {MAIN} 20000
expect-log f.log "manifest applied" 10000
click {MAIN} closebtn
wait-gone {MAIN} 15000
""")
    check(ok and ended(proc, 60) == 0, "closing in STEP_FINISH finishes and closes without a question")
    check(os.path.exists(os.path.join(folder, "custom.ini")), "the finish action ran (custom.ini written)")
    shutil.rmtree(folder, ignore_errors=True)


def test_single_instance(s):
    ok = s.script(f"""
start a.log shell_harness.exe
wait-window {MAIN} 20000
start b.log shell_harness.exe
wait-window PopUpWnd 20000
wait PopUpWnd tipContent text=已有一个安装程序正在运行！ 3000
wait PopUpWnd onlyOkBtn visible 3000
wait PopUpWnd continueUp invisible 3000
wait PopUpWnd cancelUp invisible 3000
click PopUpWnd onlyOkBtn
expect-log b.log "harness exit" 15000
wait-window {MAIN} 3000
wait {MAIN} closebtn visible 3000
{CLOSE_CONFIRMED}
expect-log a.log "harness exit" 15000
""")
    check(ok, "a second installer says so and ends; the first goes on")
    check("shutdown codes= running" in s.read("b.log") and "shutdown codes=9100" in s.read("a.log"),
          "the second one ends with no code, the first is untouched")


def test_running_client(s):
    # The installer and the first client are started by uidriver: under Wine
    # 8 a client restarted while an installer started from outside uidriver
    # waits after ending the first one was not seen by that installer's next
    # probe. The restarted client is started from here once the installer
    # reports that it has ended the running clients.
    script = s.script_async(f"""
start c1.log main.exe
wait-window {CLIENT} 20000
start h.log shell_harness.exe --kill-wait 8000
wait-window PopUpWnd 20000
wait PopUpWnd tipContent text=检测到主程序正在运行，是否需要强制关闭? 3000
wait PopUpWnd continueUp visible 3000
click PopUpWnd continueUp
sleep 10000
wait-window PopUpWnd 30000
wait PopUpWnd tipContent text=检测到主程序正在运行，是否需要强制关闭? 3000
click PopUpWnd cancelUp
expect-log h.log "harness exit" 15000
wait-window {CLIENT} 1000
""")
    for _ in range(600):
        if "clients ended" in s.read("h.log"):
            break
        time.sleep(0.1)
    c2 = s.start("c2.log", "main.exe")
    ok = script.wait(timeout=240) == 0
    if not ok:
        print(s.read("async.txt")[-3000:])
    check(ok, "running client: continue ends it, and the question comes back while it restarts; cancel closes")
    check("shutdown codes= running=1" in s.read("h.log"), "cancel closes the installer with an empty code list")
    check("clients ended" in s.read("h.log"), "continue ended the running client")
    g = s.start("g.log", "shell_harness.exe")
    ok = s.script(f"""
wait-window PopUpWnd 20000
click PopUpWnd continueUp
wait-gone {CLIENT} 10000
wait-window {MAIN} 20000
wait {MAIN} closebtn visible 3000
{CLOSE_CONFIRMED}
expect-log g.log "harness exit" 15000
""")
    check(ok and ended(g, 60) == 0 and ended(c2, 30) is not None,
          "running client: continue ends it and the installer goes on")


def test_alt_f4_on_popup(s):
    mark = s.log_mark()
    client = s.start("c3.log", "main.exe")
    ok = s.script(f"""
wait-window {CLIENT} 20000
""")
    proc = s.start("alt.log", "shell_harness.exe")
    ok = ok and s.script(f"""
wait-window PopUpWnd 20000
key PopUpWnd alt+f4
wait-gone {CLIENT} 15000
""")
    code = ended(proc, 60)
    ended(client, 30)
    out = s.read("alt.log")
    check(ok and code == 0 and "harness exit" in out,
          "Alt+F4 on a popup: its caller gets 1 (the client is ended) and the installer ends")
    check("shutdown" not in out and not any(ONDESTROY_LINES[0] in l for l in s.log_since(mark)),
          "... without the window's shutdown")


def test_taskbar_option(s):
    key = "HKCU\\Software\\Wine\\AppDefaults\\shell_harness.exe"
    results = {}
    for version, shown in [("win7", "visible"), ("win10", "invisible")]:
        s.wine("reg", "add", key, "/v", "Version", "/d", version, "/f")
        results[version] = s.script(f"""
start t.log shell_harness.exe --page 2
wait-window {MAIN} 20000
wait {MAIN} OptDesktop visible 3000
wait {MAIN} OptTaskBar {shown} 3000
wait {MAIN} OptTaskBarStatic {shown} 3000
""")
    s.wine("reg", "delete", key, "/f")
    check(results["win7"], "the taskbar option is shown on 6.1")
    check(results["win10"], "the taskbar option is hidden on 10.0")


def test_late_prepare_thread(s):
    """No thread is killed: a prepare thread that outlives the wait keeps
    taking the statistics, slideshow and log locks; shutdown still logs,
    reports and starts the client, and the process exits."""
    mark = s.log_mark()
    proc = s.start("late.log", "shell_harness.exe", "--prepare", "hammer", "--launch", "--install-dir", "C:\\shelllate")
    ok = s.script(f"""
wait-window {MAIN} 20000
sleep 500
{CLOSE_CONFIRMED}
wait-gone {MAIN} 20000
""")
    code = ended(proc, 60)
    lines = s.log_since(mark)
    check(ok and code == 0 and "harness exit" in s.read("late.log"), "late prepare thread: the process exits with 0")
    check(in_order(lines, ONDESTROY_LINES), "late prepare thread: the eight lines in order")
    end = index_of(lines, ONDESTROY_LINES[3])
    late = index_of(lines, "[harness] late prepare thread still running")
    check(end >= 0 and late > end, "the late thread was left running, not killed, after the 2000 ms wait")
    check(index_of(lines, "[INSTALL] taf post") > end, "the report was still sent")
    check(index_of(lines, "[LaunchClient]") > end, "the client start still ran")


def test_worker_popup_at_shutdown(s):
    """A worker inside its popup when the window closes: the wait lets the
    popup's messages to the window through, so the worker ends within it."""
    mark = s.log_mark()
    proc = s.start("wp.log", "shell_harness.exe", "--manifest", "1000", "D:\\KAVOEM", "--worker", "popup")
    ok = s.script(f"""
wait-window {MAIN} 20000
expect-log wp.log "manifest applied" 10000
click {MAIN} installBtn
expect-log wp.log "worker popup shown" 20000
wait-gone {MAIN} 20000
""")
    code = ended(proc, 60)
    lines = s.log_since(mark)
    worker = index_of(lines, "[harness] worker popup answered")
    end = index_of(lines, ONDESTROY_LINES[-1])
    check(ok and code == 0, "worker popup at shutdown: the process exits with 0")
    check(0 <= worker < end, "the worker ended inside the shutdown's wait (its popup's messages got through)")
    check("running=0" in s.read("wp.log"), "the shutdown cleared the run flag for the worker")


def test_install_exe(s):
    """The real Install.exe: with no update server the prepare thread asks to
    retry; declining closes the installer, which logs its shutdown and exits."""
    mark = s.log_mark()
    proc = s.start("inst.log", "Install.exe")
    ok = s.script(f"""
wait-window {MAIN} 20000
wait-window PopUpWnd 30000
wait PopUpWnd tipContent text=客户端版本信息获取失败,是否重试！ 3000
click PopUpWnd cancelUp
wait-gone {MAIN} 20000
""")
    code = ended(proc, 60)
    check(ok and code == 0, "Install.exe: declining the retry closes it and it exits with 0")
    check(in_order(s.log_since(mark), ONDESTROY_LINES), "Install.exe: the eight shutdown lines")


def test_no_thread_is_killed(s):
    objdump = next((t for t in ["i686-w64-mingw32-objdump", "x86_64-w64-mingw32-objdump", "objdump"] if shutil.which(t)))
    imports = subprocess.run([objdump, "-p", os.path.join(BUILD, "bin", "Install.exe")], capture_output=True,
                             text=True).stdout
    check("GetTickCount" in imports and "TerminateThread" not in imports,
          "Install.exe does not import TerminateThread")


def main():
    only = os.environ.get("SHELL_UI_ONLY")  # for a developer: run the tests whose names contain this
    if only:
        for name, fn in list(globals().items()):
            if name.startswith("test_") and only not in name:
                globals()[name] = lambda s: None
    lock = open(PORT_LOCK, "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    s = Session()
    try:
        test_no_thread_is_killed(s)
        drives = s.define_drives()
        check(drives, "drives D: (1536 MiB), E: (1000 MiB) fixed and F: removable defined")
        if drives:
            test_folder_page(s)
            test_browse(s)
            test_proposed_folder(s)
            test_steps(s)
            test_worker_popup_at_shutdown(s)
        test_single_instance(s)
        test_running_client(s)
        test_alt_f4_on_popup(s)
        test_taskbar_option(s)
        test_late_prepare_thread(s)
        test_install_exe(s)
    finally:
        s.close()
    print("screenshots: " + " ".join(sorted(os.listdir(ART))))
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
