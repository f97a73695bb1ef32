#!/usr/bin/env python3
"""End-to-end installations: the real Install.exe, driven as a user would
through the UI driver (and a real pointer click on the install button),
against the local update server and HTTPS collector. Each case checks the
outcome in files, registry, shortcuts, the day's log and the collector's
decoded report, and ends within its bound.

usage: e2e_install.py [CASE...]   (all cases when none is named)
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (MAIN, POPUP, RUN_KEY, UNINSTALL_KEY, CaseFailed, Collector, UpdateServer,  # noqa: E402
                     check, report_items, run_cases, wait_until)

RETRY_MANIFEST = "客户端版本信息获取失败,是否重试！"
OLDER_INSTALLED = "已安装旧版本，是否覆盖安装？"
LATEST_INSTALLED = "已安装最新版本，是否继续安装？"
SERVER_FAULT = "服务器配置异常！"
DOWNLOAD_FAILED = "安装文件下载失败,请稍候重试！"
GIVE_UP = "您真的要放弃”Lumora“的安装吗？"
CREATE_FAILED = "请您检查客户端是否完全关闭，或者尝试更换安装目录"
INSTALL_FAILED = "安装失败！"
ON_DESTROY_LINES = [
    "[CMainFrame::OnDestroy] m_publicFun.ExitInstance begin",
    "[CMainFrame::OnDestroy] m_publicFun.ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance end",
    "[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance begin",
    "[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance end",
]
PACKAGE_FILES = ["main.exe", "Corvel.exe", "uninstal.exe", "qelt.ico", "data/build_info.ini"]


def read_ini(path):
    values, section = {}, None
    with open(path, "rb") as f:
        for line in f.read().decode("gbk").splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]")
            elif "=" in line:
                key, value = line.split("=", 1)
                values[(section, key)] = value
    return values


def codes_of(report):
    return report_items(report, "pc_vexqt_install")


def install_and_finish(s, proc, click=None, bound=120):
    """Clicks install (through the driver unless `click` does it), waits for
    the installer to finish and the client to start; returns the client's
    command lines."""
    (click or (lambda: s.ui_ok("click", MAIN, "installBtn")))()
    s.wait_exit(proc, bound)
    return s.wait_client_started()


def close_on_page0(s, proc):
    s.ui_ok("click", MAIN, "closebtn")
    s.answer("continueUp", GIVE_UP)
    s.wait_exit(proc, 30)


def back_on_page0(s):
    s.wait_control(MAIN, "installBtn", "visible", 20000)
    s.wait_control(MAIN, "installBtn", "enabled", 20000)


# ---------------------------------------------------------------- the cases


def normal_install(s):
    """Default options; the moniker is refused by the server, so the package
    comes through WinHTTP and the report carries its size as "9210"."""
    root = s.www()
    with UpdateServer(root) as server, Collector(s) as collector:
        server.set_fault(only_agent="WinHTTP")
        proc = s.start_installer()
        s.wait_ready()
        s.wait_control(MAIN, "pathEdit", "value=C:\\KAVOEM")
        disk = s.control(MAIN, "diskText")["text"]
        check("正在获取版本信息" not in disk and disk, "disk line after the manifest: %r" % disk)
        s.screenshot("page0")
        clients = install_and_finish(s, proc, click=lambda: s.pointer_click(MAIN, "installBtn"))
        check(any("main.exe" in c.lower() and re.search(r"\s-f\b", c) for c in clients),
              "client started with -f: %r" % clients)
        reports = collector.reports()

    kavoem = s.host_path("C:\\KAVOEM")
    for name in PACKAGE_FILES:
        check(os.path.isfile(os.path.join(kavoem, name)), "installed " + name)
    for name in ("KAVOEM_PACKGE.zip", "md5.txt"):
        check(not os.path.exists(os.path.join(kavoem, name)), name + " left in the install folder")
    update = os.path.join(kavoem, "data", "update")
    check(sorted(os.listdir(update)) == ["md5.txt", "update.ini", "version.ini"], "update folder %r" % os.listdir(update))
    with open(os.path.join(update, "update.ini"), "rb") as a, open(os.path.join(root, "update.ini"), "rb") as b:
        check(a.read() == b.read(), "manifest copy")
    version = read_ini(os.path.join(update, "version.ini"))
    check(version.get(("VersionInfo", "CurrentVersion")) == "121", "CurrentVersion %r" % version)
    use_time = int(version.get(("Instal", "UseTime"), "-1"))
    check(0 < use_time < 300000, "UseTime %d" % use_time)
    with open(os.path.join(kavoem, "data", "productid.xml"), "rb") as f:
        check(b"<campaignId>26888</campaignId> \r\n" in f.read(), "productid.xml")
    custom = read_ini(os.path.join(kavoem, "custom.ini"))
    # The taskbar option is offered (and selected by default) on Windows 6.0
    # to 6.3 only; the report's XUA carries the version the installer saw.
    os_version = re.search(r"&OS=(\d+)\.(\d+)\.", reports[0]["data"]["xua"]) if reports else None
    pin = "1" if os_version and os_version.group(1) == "6" and os_version.group(2) in "0123" else "0"
    check([custom.get(("QuickLink", k)) for k in ("bCreateDesktop", "bCreateStartMenu", "bCreateTaskBar")] ==
          ["1", "0", pin], "custom.ini %r" % custom)

    entry = s.reg_values(UNINSTALL_KEY)
    check(entry is not None, "no uninstall entry in the 32-bit view")
    check(entry.get("UninstallString", ("", ""))[1] == "C:\\KAVOEM\\uninstal.exe", "UninstallString %r" % entry)
    check(entry.get("DisplayName", ("", ""))[1] == "Lumora", "DisplayName %r" % entry)
    check(entry.get("EstimatedSize") == ("REG_DWORD", "0x400"), "EstimatedSize %r" % entry)
    check(entry.get("OriProductID", ("", ""))[1] in ("26888", "0x6908"), "OriProductID %r" % entry)
    run = s.reg_values(RUN_KEY) or {}
    check("KAV_Starter" not in run, "autostart written although OptStartOn is off: %r" % run)

    links = s.shortcuts()
    desktop = [p for p in links if p.replace("\\", "/").endswith("Desktop/Lumora.lnk")]
    check(len(desktop) == 1 and b"Corvel.exe" in links[desktop[0]].replace(b"\0", b""),
          "desktop shortcut: %r" % sorted(links))
    check(not any("完全卸载" in p for p in links), "start-menu shortcuts although OptStartMenu is off")

    log = s.day_log()
    positions = [log.find(line) for line in ON_DESTROY_LINES]
    check(all(p >= 0 for p in positions) and positions == sorted(positions), "OnDestroy lines in the log")
    check("[INSTALL] taf post finished,retCode=0" in log, "report delivered line")

    check(len(reports) == 1, "one report, got %d" % len(reports))
    times = report_items(reports[0], "pc_vexqt_install_time_report")
    check(times.get("9210") == s.package_size(), "9210 %r vs package %d" % (times, s.package_size()))
    check("9211" in times and "9212" in times, "time items %r" % times)
    check(codes_of(reports[0]) == {}, "codes %r" % codes_of(reports[0]))


def second_install(s):
    """An earlier installation in C:\\Lumora: equal version asks the "latest"
    question (declined: closes on page 0), older asks the "old" question
    (accepted: its folder is proposed), a version that is not a number asks
    nothing."""
    root = s.www()
    folder = s.host_path("C:\\Lumora")
    os.makedirs(os.path.join(folder, "data", "update"))
    with open(os.path.join(folder, "uninstal.exe"), "wb") as f:
        f.write(b"MZ")
    rc, _ = s.wine("reg", "add", UNINSTALL_KEY, "/v", "UninstallString", "/t", "REG_SZ", "/d",
                   "C:\\Lumora\\uninstal.exe", "/f", *s.reg_view())
    check(rc == 0, "earlier installation registered")
    with UpdateServer(root) as server, Collector(s):
        for installed, question, button in [("121", LATEST_INSTALLED, "cancelUp"),
                                            ("120", OLDER_INSTALLED, "continueUp"),
                                            ("last", None, None)]:
            with open(os.path.join(folder, "data", "update", "version.ini"), "w", newline="\r\n") as f:
                f.write("[VersionInfo]\nCurrentVersion=%s\n" % installed)
            proc = s.start_installer()
            if question:
                s.wait_popup()
                page0 = s.control(MAIN, "installBtn")
                check(page0 and "invisible" not in page0["state"], "question asked away from page 0: %r" % page0)
                s.answer(button, question)
            if button == "cancelUp":
                s.wait_exit(proc, 30)
                check(not any("zip_packge" in r for r in server.requests()), "package requested after declining")
                continue
            s.wait_ready()
            s.wait_control(MAIN, "pathEdit", "value=C:\\Lumora")
            if question is None:
                rc, _ = s.ui("wait-window", POPUP, "300")
                check(rc != 0, "a question was asked for installed version %r" % installed)
            close_on_page0(s, proc)


def manifest_unreachable(s):
    """No update server: one code per failed attempt, the retry succeeds once
    the server answers; declining closes without the manifest step."""
    root = s.www()
    with Collector(s) as collector:
        proc = s.start_installer()
        s.answer("continueUp", RETRY_MANIFEST, next_popup=True)
        with UpdateServer(root):
            s.answer("continueUp", RETRY_MANIFEST)
            s.wait_ready()
            s.wait_control(MAIN, "pathEdit", "value=C:\\KAVOEM")
            close_on_page0(s, proc)
        reports = wait_until(collector.reports, 10, "the report")
        codes = codes_of(reports[0])
        check(codes.pop("9100", None) == 1, "9100 once: %r" % codes)
        check(sum(codes.values()) == 2, "one code per failed attempt: %r" % codes)

        proc = s.start_installer()
        s.answer("cancelUp", RETRY_MANIFEST)
        s.wait_exit(proc, 30)
        reports = wait_until(lambda: collector.reports()[1:], 10, "the second report")
        codes = codes_of(reports[0])
        check("9100" not in codes and sum(codes.values()) == 1, "declined: %r" % codes)
    log = s.day_log()
    check(log.count("[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance end") == 2, "both windows destroyed")
    # The manifest step ends running clients, which logs every process it
    # looks at, the installer included: only the first run got that far.
    check(log.count("C:\\e2e\\Install.exe") == 1, "the manifest step ran after declining")


def blank_package_name(s):
    root = s.www(manifest="[Update]\nAppSize=1\n[Version]\nVersion=121\nzip_packge=   \n")
    with UpdateServer(root) as server, Collector(s):
        proc = s.start_installer()
        s.wait_ready()
        s.ui_ok("click", MAIN, "installBtn")
        s.answer("onlyOkBtn", SERVER_FAULT)
        s.wait_exit(proc, 30)
        check(not any("zip_packge" in r for r in server.requests()), "a package was requested")
    check(not os.path.exists(s.host_path("C:\\KAVOEM\\KAVOEM_PACKGE.zip")), "package file")
    check(s.client_command_lines() == [], "client started")


def package_download_fails(s):
    """404, then a body cut short: the message and page 0 each time; the
    third click succeeds."""
    root = s.www(package=False)
    with UpdateServer(root) as server, Collector(s) as collector:
        proc = s.start_installer()
        s.wait_ready()
        s.ui_ok("click", MAIN, "installBtn")
        s.answer("onlyOkBtn", DOWNLOAD_FAILED)
        back_on_page0(s)
        s.add_package(root)
        server.set_fault(cut_after=40000)
        s.ui_ok("click", MAIN, "installBtn")
        s.answer("onlyOkBtn", DOWNLOAD_FAILED)
        back_on_page0(s)
        server.set_fault()
        install_and_finish(s, proc)
        reports = wait_until(collector.reports, 10, "the report")
    codes = codes_of(reports[0])
    check(codes.get("404") == 1 and sum(codes.values()) == 2, "one code per failed download: %r" % codes)
    check(os.path.isfile(s.host_path("C:\\KAVOEM\\main.exe")), "installed after the third click")


def cancel_during_download(s):
    root = s.www()
    with UpdateServer(root) as server, Collector(s) as collector:
        server.set_fault(rate=15000)
        proc = s.start_installer()
        s.wait_ready()
        s.ui_ok("click", MAIN, "installBtn")
        wait_until(lambda: (s.control(MAIN, "progressTip") or {}).get("text", "0%") not in ("", "0%"), 30,
                   "progress on page 1")
        s.ui_ok("click", MAIN, "closebtn")
        s.answer("continueUp", GIVE_UP)
        s.wait_exit(proc, 30)
        reports = wait_until(collector.reports, 10, "the report")
    codes = codes_of(reports[0])
    check(codes.pop("9100", None) == 1 and len(codes) == 1, "9100 and the downloader's text: %r" % codes)
    check("/zip_packge/KAVOEM_PACKGE.zip" in list(codes)[0], "the package download's text: %r" % codes)
    check(s.client_command_lines() == [], "client started after a cancelled installation")


def progress_moves(s):
    """A throttled download through the moniker: the page-1 percentage moves
    and never passes 100. Nothing is recorded, so no report is sent."""
    root = s.www()
    seen = []
    with UpdateServer(root) as server, Collector(s) as collector:
        server.set_fault(rate=25000)
        proc = s.start_installer()
        s.wait_ready()
        # What only the end of a run needs (the client's signature check, the
        # report) or only the WinHTTP path is not loaded while the window waits.
        mapped = s.mapped_dlls("Install.exe")
        check("user32.dll" in mapped and "urlmon.dll" in mapped, "mapped DLLs not readable: %r" % sorted(mapped))
        late = sorted(mapped & {"crypt32.dll", "wintrust.dll", "winhttp.dll", "iphlpapi.dll"})
        check(not late, "loaded on page 0: %r" % late)
        s.ui_ok("click", MAIN, "installBtn")
        shot = False
        while proc.poll() is None:
            info = s.control(MAIN, "progressTip")
            if info and re.fullmatch(r"\d+%", info.get("text", "")):
                seen.append(int(info["text"][:-1]))
                if not shot and 0 < seen[-1] < 100:
                    s.screenshot("page1")
                    shot = True
            time.sleep(0.2)
        s.wait_client_started()
        time.sleep(1)
        check(collector.reports() == [], "a report although nothing was recorded")
    check(seen and max(seen) <= 100, "percentages %r" % seen)
    check(len({v for v in seen if 0 < v < 100}) >= 2, "the percentage moved: %r" % seen)
    check(seen == sorted(seen), "the percentage went back: %r" % seen)
    check("taf post" not in s.day_log(), "report lines in the log")


def package_file_blocked(s):
    """A broken link where the package has main.exe, so that file cannot be
    created: giving up shows the failure and deletes the package; retrying
    after the obstacle is gone succeeds, with one code per failed attempt."""
    root = s.www()
    blocker = s.host_path("C:\\KAVOEM\\main.exe")
    os.makedirs(os.path.dirname(blocker))
    with UpdateServer(root), Collector(s) as collector:
        # Unlike a read-only file or a running program, this stops a process
        # with root rights under Wine too.
        os.symlink("/nonexistent-lumora-e2e/main.exe", blocker)
        proc = s.start_installer()
        s.wait_ready()
        s.ui_ok("click", MAIN, "installBtn")
        s.answer("closebtn", CREATE_FAILED, next_popup=True)
        s.answer("onlyOkBtn", INSTALL_FAILED)
        s.wait_exit(proc, 30)
        check(not os.path.exists(s.host_path("C:\\KAVOEM\\KAVOEM_PACKGE.zip")), "package left after giving up")
        first = wait_until(collector.reports, 10, "the first report")[0]
        check(sum(codes_of(first).values()) == 1, "one code: %r" % codes_of(first))

        proc = s.start_installer()
        s.wait_ready()
        s.ui_ok("click", MAIN, "installBtn")
        s.answer("onlyOkBtn", CREATE_FAILED, next_popup=True)
        check(s.wait_popup() == CREATE_FAILED, "second attempt's message")
        os.remove(blocker)
        s.answer("onlyOkBtn", CREATE_FAILED)
        s.wait_exit(proc, 60)
        s.wait_client_started()
        second = wait_until(lambda: collector.reports()[1:], 10, "the second report")[0]
    codes = codes_of(second)
    # The code is the creation's own error (file or path not found through
    # the broken link), not one left by the log line written after it.
    check(len(codes) == 1 and list(codes.values()) == [2] and list(codes)[0] in ("2", "3"),
          "two failed attempts: %r" % codes)
    check(os.path.isfile(blocker) and not os.path.islink(blocker), "main.exe installed")


def stats_service(fault, expected_line):
    def body(s):
        root = s.www()
        with UpdateServer(root) as server, Collector(s, fault=fault):
            server.set_fault(only_agent="WinHTTP")
            proc = s.start_installer()
            s.wait_ready()
            install_and_finish(s, proc, bound=150)
        check(expected_line in s.day_log(), "log line %r" % expected_line)
    return body


CASES = [
    ("normal_install", 180, normal_install),
    ("second_install", 180, second_install),
    ("manifest_unreachable", 150, manifest_unreachable),
    ("blank_package_name", 90, blank_package_name),
    ("package_download_fails", 180, package_download_fails),
    ("cancel_during_download", 120, cancel_during_download),
    ("package_file_blocked", 180, package_file_blocked),
    ("stats_service_down", 180, stats_service(None, "[INSTALL] taf post failed,errCode=")),
    ("stats_service_500", 180, stats_service("status500", "[INSTALL] taf post failed,errCode=")),
    ("stats_service_stalls", 180, stats_service("stall", "[INSTALL] taf post failed,errCode=")),
    ("progress_moves", 150, progress_moves),
]

if __name__ == "__main__":
    sys.exit(run_cases(CASES))
