#!/usr/bin/env python3
"""Downloader cases through pkgtool.exe against the local update server.

Each case starts tools/update_server/server.py with one fault mode, runs
"pkgtool download" under Wine and checks the printed result, the file, the
requests the server saw and the day log.
"""
import glob
import os
import shutil
import subprocess
import sys
import time

BUILD = os.environ["LUMORA_BUILD_DIR"]
SOURCE = os.environ["LUMORA_SOURCE_DIR"]
WINE_RUN = os.environ["LUMORA_WINE_RUN"]
PKGTOOL = os.path.join(BUILD, "bin", "pkgtool.exe")
SERVER = os.path.join(SOURCE, "tools", "update_server", "server.py")
WORK = os.path.join(BUILD, "tests", "acquire", "downloader_work_%d" % os.getpid())
BASE = "/tarnwick/update/51"
WINHTTP_AGENT = "A WinHTTP Example Program/1.0"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("  FAILED:", what)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Server:
    def __init__(self, *fault):
        self.log = os.path.join(WORK, "requests_%d.log" % time.monotonic_ns())
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, os.path.join(WORK, "www"), "--lifetime", "90", "--log", self.log] + list(fault),
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        self.port = int(line.split()[1])

    def url(self, name, query=""):
        return "http://127.0.0.1:%d%s/zip_packge/%s%s" % (self.port, BASE, name, query)

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


def pkgtool(*args, timeout=120):
    started = time.monotonic()
    run = subprocess.run([WINE_RUN, PKGTOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=timeout)
    out = run.stdout.decode("gbk", "replace").strip()
    stats = {}
    for line in run.stderr.decode("gbk", "replace").splitlines():
        if line.startswith("progress="):
            stats = dict(item.split("=", 1) for item in line.split())
    return out, stats, run.returncode, time.monotonic() - started


def day_log():
    prefix = subprocess.run([WINE_RUN, "--prefix-path"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    text = ""
    for path in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "kavlmr", "logs", "*.log")):
        with open(path, "rb") as f:
            text += f.read().decode("gbk", "replace")
    return text


def payload(name, size):
    data = os.urandom(size)
    with open(os.path.join(WORK, "www", "zip_packge", name), "wb") as f:
        f.write(data)
    return data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def target(name):
    return os.path.join(WORK, "out", name)


def case(title):
    """True when the case runs: every case, or those whose title contains the
    text given on the command line."""
    if len(sys.argv) > 1 and sys.argv[1] not in title:
        return False
    print("==", title, flush=True)
    return True


def main():
    os.makedirs(os.path.join(WORK, "www", "zip_packge"))
    os.makedirs(os.path.join(WORK, "out"))
    small = payload("pkg.zip", 300000)
    big = payload("big.zip", 3000000)

    if case("moniker path: ok, progress reaches 1, package size stays 0"):
        with Server() as s:
            out, stats, rc, _ = pkgtool("download", "--stats", s.url("pkg.zip"), windows_path(target("a.zip")))
            check(out == "ok" and rc == 0, "moniker download ok: %r" % out)
            check(read(target("a.zip")) == small, "moniker file content")
            check(stats.get("progress") == "1.000" and stats.get("package_size") == "0", "moniker stats %r" % stats)
            check(len(s.requests()) == 1 and WINHTTP_AGENT not in s.requests()[0][1], "one moniker request")

    if case("fallback after a moniker failure sends only the path, not the query"):
        with Server("--only-agent", "WinHTTP") as s:
            url = s.url("pkg.zip", "?channel=beta&x=1")
            out, stats, rc, _ = pkgtool("download", "--stats", url, windows_path(target("b.zip")))
            check(out == "ok" and rc == 0, "fallback ok: %r" % out)
            check(read(target("b.zip")) == small, "fallback file content")
            reqs = s.requests()
            check(len(reqs) == 2, "moniker then WinHTTP: %r" % reqs)
            if len(reqs) == 2:
                check(reqs[0][0].endswith("?channel=beta&x=1") and WINHTTP_AGENT not in reqs[0][1], "moniker request")
                check(reqs[1] == [BASE + "/zip_packge/pkg.zip", WINHTTP_AGENT], "WinHTTP request path only: %r" % reqs[1])
            check(stats.get("package_size") == str(len(small)), "package size recorded: %r" % stats)
            log = day_log()
            check("下载文件 %s 失败,lasterror=" % url in log, "moniker failure logged")
            check("URLDownloadToFile 下载失败，改为WINHTTP下载方式" in log, "fallback logged")

    for status in (404, 500):
        if not case("HTTP %d: the error text is the status" % status):
            continue
        with Server("--status", str(status)) as s:
            url = s.url("pkg.zip")
            out, _, rc, _ = pkgtool("download", url, windows_path(target("c%d.zip" % status)))
            check(out == "failed: %d" % status and rc == 1, "status %d: %r" % (status, out))
            agents = [r[1] for r in s.requests()]
            check(len(agents) == 2 and agents[1] == WINHTTP_AGENT, "fell back to WinHTTP: %r" % agents)
            check("下载文件 %s 失败,getLastError()=" % url in day_log(), "WinHTTP failure logged")

    if case("no Content-Length: moniker works without progress, WinHTTP with progress fails before the file"):
        with Server("--no-length") as s:
            out, stats, rc, _ = pkgtool("download", "--stats", s.url("pkg.zip"), windows_path(target("d1.zip")))
            check(out == "ok" and read(target("d1.zip")) == small, "moniker without length: %r" % out)
            check(stats.get("progress") == "0.000", "progress unchanged: %r" % stats)
            out, _, rc, _ = pkgtool("download", "--winhttp", s.url("pkg.zip"), windows_path(target("d2.zip")))
            check(out == "failed: 12150" and rc == 1, "WinHTTP without length: %r" % out)
            check(not os.path.exists(target("d2.zip")), "no file created")
            out, _, rc, _ = pkgtool("download", "--winhttp", "--no-progress", s.url("pkg.zip"),
                                    windows_path(target("d3.zip")))
            check(out == "ok" and read(target("d3.zip")) == small, "WinHTTP without progress target: %r" % out)

    if case("connection dropped after 100000 bytes: a failure on both paths"):
        with Server("--cut-after", "100000") as s:
            url = s.url("pkg.zip")
            out, _, rc, _ = pkgtool("download", url, windows_path(target("e1.zip")))
            check(out.startswith("failed: ") and rc == 1, "dropped, default path: %r" % out)
            check(len(s.requests()) == 2, "the moniker's short body led to the fallback: %r" % s.requests())
            check("下载文件 %s 失败,lasterror=0,HRESULT=0x800c0008" % url in day_log(), "short moniker body logged")
            out, _, rc, _ = pkgtool("download", "--winhttp", s.url("pkg.zip"), windows_path(target("e2.zip")))
            check(out.startswith("failed: ") and rc == 1, "dropped, WinHTTP: %r" % out)

    if case("dropped after 100000 bytes without a progress target: a failure on both paths"):
        with Server("--cut-after", "100000") as s:
            for name, flags in (("e3.zip", ()), ("e4.zip", ("--winhttp",))):
                out, stats, rc, _ = pkgtool("download", "--no-progress", "--stats", *flags, s.url("pkg.zip"),
                                            windows_path(target(name)))
                check(out.startswith("failed: ") and rc == 1, "dropped, no progress %r: %r" % (flags, out))
                check(stats.get("package_size") == "0", "no package size without a progress target: %r" % stats)

    if case("disk full while writing: the system's error"):
        # Wine maps Z: to the root of the host: Z:\dev\full refuses every
        # write with ENOSPC, which Windows code sees as ERROR_DISK_FULL (112).
        with Server() as s:
            for flags in ((), ("--winhttp",), ("--winhttp", "--no-progress")):
                out, _, rc, _ = pkgtool("download", *flags, s.url("pkg.zip"), "Z:\\dev\\full")
                check(out == "failed: 112" and rc == 1, "disk full %r: %r" % (flags, out))

    if case("announced length past 4 GiB: refused, not wrapped"):
        # 2^32 + 300000 wraps to exactly the 300000 bytes that are sent.
        with Server("--announce-length", str((1 << 32) + len(small))) as s:
            url = s.url("pkg.zip")
            for name, flags in (("i1.zip", ()), ("i2.zip", ("--winhttp",)), ("i3.zip", ("--winhttp", "--no-progress"))):
                out, stats, rc, _ = pkgtool("download", "--stats", *flags, url, windows_path(target(name)))
                check(out == "failed: 223" and rc == 1, "past 4 GiB %r: %r" % (flags, out))
                check(stats.get("package_size") == "0", "no wrapped package size %r: %r" % (flags, stats))
            check("下载文件 %s 失败,Content-Length=%d 超过4GB" % (url, (1 << 32) + len(small)) in day_log(),
                  "size refusal logged")

    if case("stall past the time-outs (WinHTTP, 2 s time-outs)"):
        with Server("--stall", "60") as s:
            out, _, rc, took = pkgtool("download", "--winhttp", "--timeout-ms", "2000", s.url("pkg.zip"),
                                       windows_path(target("f.zip")))
            # Windows reports ERROR_WINHTTP_TIMEOUT (12002); Wine passes on the
            # socket's WSAETIMEDOUT (10060).
            check(out in ("failed: 12002", "failed: 10060") and rc == 1, "stalled: %r" % out)
            check(took < 30, "ended by the time-out (%.1f s)" % took)

    if case("cancellation on the moniker path: the cancel text, no fallback"):
        with Server("--rate", "300000") as s:
            url = s.url("big.zip")
            out, _, rc, took = pkgtool("download", "--cancel-after-ms", "1500", url, windows_path(target("g.zip")))
            check(out == "failed: 下载文件 %s 被取消" % url and rc == 1, "cancelled: %r" % out)
            check(len(s.requests()) == 1, "no WinHTTP attempt: %r" % s.requests())
            check(took < 9, "stopped early (%.1f s)" % took)
            check("下载文件 %s 被取消" % url in day_log(), "cancel logged")

    if case("cancellation on the WinHTTP path: failure, partial file kept"):
        with Server("--rate", "300000") as s:
            out, _, rc, took = pkgtool("download", "--winhttp", "--cancel-after-ms", "1500", s.url("big.zip"),
                                       windows_path(target("h.zip")))
            check(out.startswith("failed: ") and rc == 1, "WinHTTP cancelled: %r" % out)
            size = os.path.getsize(target("h.zip")) if os.path.exists(target("h.zip")) else -1
            check(0 < size < len(big), "partial file stays (%d bytes)" % size)
            check(took < 9, "stopped early (%.1f s)" % took)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all downloader cases passed")
    shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
