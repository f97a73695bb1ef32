#!/usr/bin/env python3
"""One installation as a person would see it, for tools/demo.sh: starts the
local update server (package slowed down so the progress page can be seen)
and the local HTTPS collector, starts the real Install.exe of the demo build
under Wine and Xvfb, clicks through the wizard, saves a screenshot of each
page and prints what the installation left behind.

Runs in a Wine state of its own inside the build tree given by
LUMORA_BUILD_DIR; uses the end-to-end harness of tests/e2e.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import (MAIN, RUN_KEY, UNINSTALL_KEY, Collector, Suite, UpdateServer, report_items,  # noqa: E402
                     wait_until)


def summary(s, collector, client_lines):
    kavoem = s.host_path("C:\\KAVOEM")
    print("installed files (C:\\KAVOEM):")
    for folder, _, files in sorted(os.walk(kavoem)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, kavoem).replace("/", "\\")
            print("  %-28s %9d bytes" % (rel, os.path.getsize(path)))
    print("registry (view of a 32-bit installer):")
    entry = s.reg_values(UNINSTALL_KEY) or {}
    print("  " + UNINSTALL_KEY)
    for name, (kind, data) in entry.items():
        print("    %-16s %-10s %s" % (name, kind, data))
    run = s.reg_values(RUN_KEY) or {}
    print("  KAV_Starter (autostart): %s" % (run["KAV_Starter"][1] if "KAV_Starter" in run else "not set (option off)"))
    print("shortcuts:")
    for path in sorted(s.shortcuts()):
        print("  C:\\" + path.replace("/", "\\"))
    reports = collector.reports()
    if reports:
        print("statistics report decoded by the collector:")
        report = reports[0]
        print("  xua: " + report["data"]["xua"])
        for event in ("pc_vexqt_install", "pc_vexqt_install_time_report"):
            print("  %s: %s" % (event, report_items(report, event)))
    else:
        print("statistics report: none sent (no code recorded and the package came through the URL moniker)")
    print("client start line:")
    for line in client_lines:
        print("  " + re.sub(r"\s+", " ", line).strip())


def main():
    with Suite("demo") as s:
        s.begin_case("install")
        root = s.www()
        with UpdateServer(root) as server, Collector(s) as collector:
            server.set_fault(rate=30000)  # about four seconds for the sample package
            proc = s.start_installer()
            s.wait_ready()
            s.wait_control(MAIN, "pathEdit", "value=C:\\KAVOEM")
            time.sleep(0.5)
            print("page 0:  folder %s, %s" % (s.control(MAIN, "pathEdit")["value"], s.control(MAIN, "diskText")["text"]))
            print("screenshot: " + s.screenshot("page0"))
            s.pointer_click(MAIN, "installBtn")
            tip = wait_until(lambda: re.fullmatch(r"[1-9]\d?%", (s.control(MAIN, "progressTip") or {}).get("text", ""))
                             and s.control(MAIN, "progressTip")["text"], 30, "progress on page 1")
            print("page 1:  download progress %s" % tip)
            print("screenshot: " + s.screenshot("page1"))
            s.wait_exit(proc, 120)
            client_lines = s.wait_client_started()
            time.sleep(1.5)
            print("finish:  the installer closed and started the client")
            print("screenshot: " + s.screenshot("client"))
            summary(s, collector, client_lines)
        s.end_programs()


if __name__ == "__main__":
    main()
