#!/usr/bin/env python3
"""The proxy table of the WinHTTP path through a real user proxy setting.

The user's manual proxy is stored the way WinHttpGetIEProxyConfigForCurrentUser
reads it: the binary value "DefaultConnectionSettings" under
HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections.
Changing it would disturb other tests, so this test runs in a Wine prefix of
its own, and tests/acquire/proxy_probe.exe writes the value and queries in one
process. The socks-only case also downloads, and the local update server's
log shows that the request went direct.
"""
import os
import shutil
import subprocess
import sys
import time

BUILD = os.environ["LUMORA_BUILD_DIR"]
SOURCE = os.environ["LUMORA_SOURCE_DIR"]
WINE_RUN = os.environ["LUMORA_WINE_RUN"]
PROBE = os.path.join(BUILD, "tests", "acquire", "proxy_probe.exe")
SERVER = os.path.join(SOURCE, "tools", "update_server", "server.py")
WORK = os.path.join(BUILD, "tests", "acquire", "proxy_work")
CONNECTIONS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
BASE = "/tarnwick/update/51"

ENV = dict(os.environ, LUMORA_WINE_STATE=os.path.join(WORK, "wine"))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("  FAILED:", what)


def wine(*args):
    run = subprocess.run([WINE_RUN] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV,
                         timeout=120)
    return run.stdout.decode("gbk", "replace"), run.returncode


def probe(proxy, bypass, url, file=None, flags=3, options=()):
    """Runs proxy_probe: sets the proxy, queries, optionally downloads."""
    args = [PROBE] + list(options) + [proxy, bypass, str(flags), url]
    if file:
        args.append("Z:" + file.replace("/", "\\"))
    out, _ = wine(*args)
    values = {}
    lines = out.splitlines()
    for line in lines:
        if "=" in line and not line.startswith("failed"):
            key, value = line.split("=", 1)
            values[key] = value
    got = (int(values.get("result", "-99")), values.get("proxy", ""), values.get("bypass", ""))
    return got, (lines[-1].strip() if file and lines else "")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "www", "zip_packge"))
    payload = os.urandom(50000)
    with open(os.path.join(WORK, "www", "zip_packge", "pkg.zip"), "wb") as f:
        f.write(payload)
    log = os.path.join(WORK, "requests.log")
    server = subprocess.Popen([sys.executable, SERVER, os.path.join(WORK, "www"), "--lifetime", "200", "--log", log],
                              stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    # One persistent wineserver for the whole test: with servers coming and
    # going, a later program can start against the registry as last saved.
    subprocess.run([WINE_RUN, "--start"], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=300)
    me = "127.0.0.1:%d" % port
    direct_url = "http://%s%s/zip_packge/pkg.zip" % (me, BASE)

    def download(proxy, bypass, url, name):
        if os.path.exists(log):
            os.remove(log)
        path = os.path.join(WORK, name)
        got, out = probe(proxy, bypass, url, path)
        targets = []
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                targets = [line.split("\t")[0] for line in f]
        ok = out == "ok" and os.path.exists(path) and open(path, "rb").read() == payload
        return got, ok, targets, out

    try:
        # (proxy list, bypass list, expected result, expected proxy text)
        table = [
            ("http=p1:8080;socks=p2:1080", "", 2, "p1:8080"),
            ("socks=p2:1080", "", 5, "p2:1080"),
            ("https=p2:443;http=p1:80", "", 2, "p1:80"),
            ("https=p2:443", "", 2, "https=p2:443"),
            ("p3:3128", "<local>;*.example.test", 2, "p3:3128"),
        ]
        for proxy, bypass, result, named in table:
            print("== user proxy %r" % proxy, flush=True)
            got, _ = probe(proxy, bypass, direct_url)
            check(got == (result, named, bypass), "%r gives %r" % (proxy, got))

        print("== no manual proxy", flush=True)
        got, _ = probe("", "", direct_url, flags=1)
        check(got[0] == 0, "no proxy gives %r" % (got,))

        # A download through the named proxy is not checked here: Wine 8
        # accepts WINHTTP_OPTION_PROXY on a session handle without applying
        # it ("fixme:winhttp:session_set_option"), so it would go direct.
        print("== socks only: no proxy is set, the download goes direct", flush=True)
        got, ok, targets, out = download("socks=127.0.0.1:1", "", direct_url, "c.zip")
        check(got[0] == 5 and ok and targets == [BASE + "/zip_packge/pkg.zip"],
              "direct: %r %r %r %r" % (got, ok, targets, out))
        # An automatic configuration script whose server never finishes the
        # answer: discovery is given up when the flag clears, and within the
        # downloader's time-out without one; the download then goes direct.
        stall = subprocess.Popen([sys.executable, SERVER, os.path.join(WORK, "www"), "--lifetime", "200",
                                  "--stall", "120"], stdout=subprocess.PIPE, text=True)
        try:
            script = "http://127.0.0.1:%s%s/zip_packge/pkg.zip" % (stall.stdout.readline().split()[1], BASE)
            print("== stalled proxy script, download cancelled after 1.5 s", flush=True)
            started = time.monotonic()
            got, out = probe("", "", direct_url, os.path.join(WORK, "d.zip"), flags=5,
                             options=["--script", script, "--cancel-after-ms", "1500"])
            took = time.monotonic() - started
            print("  %r after %.1f s" % (out, took))
            check(out.startswith("failed: ") and took < 8, "cancelled during discovery: %r after %.1f s" % (out, took))
            print("== stalled proxy script, 2 s time-outs", flush=True)
            started = time.monotonic()
            got, out = probe("", "", direct_url, os.path.join(WORK, "e.zip"), flags=5,
                             options=["--script", script, "--timeout-ms", "2000"])
            took = time.monotonic() - started
            print("  %r after %.1f s" % (out, took))
            check(out == "ok" and took < 12, "discovery bounded by the time-out: %r after %.1f s" % (out, took))
        finally:
            stall.kill()
            stall.wait()
    finally:
        server.kill()
        server.wait()
        subprocess.run([WINE_RUN, "--stop"], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all proxy cases passed")
    shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
