#!/usr/bin/env python3
"""The statistics client under Wine against the local collector.

usage: collector_test.py http|report|certs|stall|bound

Each group starts tools/collector/collector.js (HTTPS on 127.0.0.1, a port
chosen at run time) once per fault mode and runs statreport.exe or
stats_probe.exe through $LUMORA_WINE_RUN. The collector decodes every request
with @tars/stream and prints one JSON line per event.
"""
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.environ["LUMORA_BUILD_DIR"]
SOURCE = os.environ["LUMORA_SOURCE_DIR"]
WINE_RUN = os.environ["LUMORA_WINE_RUN"]
COLLECTOR = os.path.join(SOURCE, "tools", "collector", "collector.js")
PKI = os.path.join(BUILD, "pki")
STATREPORT = os.path.join(BUILD, "bin", "statreport.exe")
PROBE = os.path.join(BUILD, "tests", "stats", "stats_probe.exe")
TOKEN = "5e0a9b13d7f24c68e1b05a3f9d72c4e806b1f3a59e2d7c40"
# A certificate refused by WinHTTP: Wine reports 12157, Windows 12175.
CERT_ERRORS = {12157, 12175}

failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


class Collector:
    """One collector process; its JSON lines are gathered by a thread."""

    def __init__(self, fault="ok", cert=None, key=None, extra=()):
        cmd = ["node", COLLECTOR, "--cert", cert or os.path.join(PKI, "server.pem"),
               "--key", key or os.path.join(PKI, "server.key"), "--fault", fault, "--lifetime", "150"]
        cmd += list(extra)
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        first = json.loads(self.proc.stdout.readline())
        assert first["event"] == "listening", first
        self.url = "https://localhost:%d" % first["port"]
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(json.loads(line))

    def events(self, settle=0.5):
        time.sleep(settle)
        out = []
        while not self.lines.empty():
            out.append(self.lines.get())
        return out

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def wine(*args, timeout=120):
    result = subprocess.run([WINE_RUN] + list(args), capture_output=True, text=True, timeout=timeout)
    return result.returncode, result.stdout.replace("\r\n", "\n")


def probe_post(url, timeout=120):
    _, out = wine(PROBE, "post", url, timeout=timeout)
    fields = dict(part.split("=", 1) for part in out.split())
    return {k: (v if k == "response" else int(v)) for k, v in fields.items()}


def requests_of(events):
    return [e for e in events if e["event"] == "request"]


def group_http():
    with Collector("notpacket") as c:
        r = probe_post(c.url)
        check(r["result"] == 1 and r["response"] == b"hello".hex(),
              "five-byte body returned exactly (%s)" % r["response"])
        check(len(requests_of(c.events())) == 1 and r["pauses"] == 0, "five-byte body: one call, no pause")
    with Collector("chunked") as c:
        r = probe_post(c.url)
        check(r["result"] == 0, "chunked reply without Content-Length refused")
        check(len(requests_of(c.events())) == 1 and r["pauses"] == 0, "chunked reply: no second call")
    with Collector("status500") as c:
        r = probe_post(c.url)
        check(r["result"] == 0 and r["pauses"] == 0, "status 500 refused at once, no pause")
        check(len(requests_of(c.events())) == 1, "status 500: one request only")
    with Collector("empty") as c:
        r = probe_post(c.url)
        check(r["result"] == 0 and r["pauses"] == 0, "empty body refused at once")
        check(len(requests_of(c.events())) == 1, "empty body: one request only")
    with Collector("reset", extra=["--reset-count", "1"]) as c:
        r = probe_post(c.url)
        events = c.events()
        check(r["result"] == 1, "first connection reset: delivered")
        check(r["pauses"] <= 1 and len(requests_of(events)) == 1,
              "first connection reset: one request served, pauses=%d (the next attempt of the same call)"
              % r["pauses"])
    with Collector("reset", extra=["--reset-count", "3"]) as c:
        r = probe_post(c.url)
        events = c.events()
        resets = [e for e in events if e["event"] == "reset"]
        check(r["result"] == 1 and r["pauses"] == 1, "first call's three connections reset: delivered after one pause")
        check(len(resets) == 3 and len(requests_of(events)) == 1, "three resets, then one request served")

    # statreport with the real pause: about one second between the last
    # refused connection and the request that is served.
    with Collector("reset", extra=["--reset-count", "3"]) as c:
        code, out = wine(STATREPORT, "--code", "9100", "--post", c.url)
        events = c.events()
        check(code == 0 and out.strip() == "delivered retCode=0", "statreport delivered after the resets: %r" % out)
        resets = [e["ms"] for e in events if e["event"] == "reset"]
        served = [e["ms"] for e in events if e["event"] == "request"]
        gap = (served[0] - resets[-1]) if resets and served else -1
        check(900 <= gap <= 5000, "statreport paused about one second: %d ms from the last reset to the request" % gap)


def group_report():
    # statreport: the codes counted as the report says, decoded independently.
    with Collector("ok") as c, tempfile.TemporaryDirectory() as tmp:
        out_path = os.path.join(tmp, "body.bin")
        code, out = wine(STATREPORT, "--code", "9100", "--code", "9003", "--code", "9100", "--code", "0",
                         "--code", "", "--download-ms", "5000", "--install-ms", "70000",
                         "--out", out_path, "--post", c.url)
        check(code == 0 and out.strip() == "delivered retCode=0", "statreport --post delivered: %r" % out)
        reqs = requests_of(c.events())
        check(len(reqs) == 1 and "error" not in reqs[0], "collector decoded one request")
        if reqs and "data" in reqs[0]:
            req = reqs[0]
            body = open(out_path, "rb").read()
            packet = req["packet"]
            check(req["bodyLength"] == len(body) == packet["lengthPrefix"], "length prefix counts the whole body")
            check(packet["version"] == 2 and packet["ServantName"] == "appstat" and packet["FuncName"] == "report"
                  and packet["attributes"] == ["data"], "packet fields: version 2, appstat, report, data")
            check(all(packet[k] == 0 for k in ("reservedChar2", "reservedInt3", "reservedInt4", "reservedInt5",
                                               "reservedInt9")) and packet["reservedString10"] == ""
                  and packet["reservedMap11"] is None and packet["reservedMap12"] is None,
                  "reserved packet fields absent")
            data = req["data"]
            check(data["reserved"] == "00" * 16, "reserved: 16 zero bytes")
            check(data["appToken"] == TOKEN and data["extra"] == "", "token and empty extra")
            check(data["xua"].startswith("SN=WIN_com.kavlmr.client.windows&VN=0_0_0&RL=")
                  and "&CHID=26888_26888&MN=oempc_stocktd&SDK=1.0.1&MO=&VC=&RV=" in data["xua"],
                  "xua: %s" % data["xua"])
            events = data["events"]["oemstockpc"]
            check(list(events) == ["pc_vexqt_install", "pc_vexqt_install_time_report"], "two events in key order")
            check(events["pc_vexqt_install"] == {"eventType": 4, "items": [
                {"value": 1, "mark": 1, "code": "9003"}, {"value": 2, "mark": 1, "code": "9100"}]},
                "codes counted: 9003 once, 9100 twice, '0' and '' left out")
            check(events["pc_vexqt_install_time_report"] == {"eventType": 3, "items": [
                {"value": 0, "mark": 1, "code": "9210"}, {"value": 5000, "mark": 1, "code": "9211"},
                {"value": 70000, "mark": 1, "code": "9212"}]}, "time event: size, download, install")

    with Collector("ok") as c:
        code, out = wine(STATREPORT, "--package-size", "1", "--post", c.url)
        reqs = requests_of(c.events())
        ok = code == 0 and len(reqs) == 1 and "data" in reqs[0]
        check(ok and reqs[0]["data"]["events"]["oemstockpc"]["pc_vexqt_install"] == {"eventType": 4, "items": None},
              "no codes: event-code event without items")

    with Collector("nonzero", extra=["--ret-code", "7"]) as c:
        code, out = wine(STATREPORT, "--code", "9100", "--post", c.url)
        check(code != 0 and out.strip() == "delivered retCode=7", "non-zero return code decoded: %r" % out)

    with Collector("notpacket") as c:
        code, out = wine(STATREPORT, "--code", "9100", "--post", c.url)
        check(code != 0 and out.strip() == "failed error=13", "unreadable reply: statreport %r" % out)

    # The report's log lines for each outcome.
    def report(fault, extra=()):
        with Collector(fault, extra=extra) as c:
            _, out = wine(PROBE, "report", c.url, "9100", "9003")
            lines = out.splitlines()
            logs = [line[5:] for line in lines if line.startswith("log: ")]
            check(logs[:3] and logs[0].startswith("BuildXua|SN=") and logs[1:3] == ["[INSTALL] taf post url:", c.url],
                  "%s: BuildXua line and the URL lines" % fault)
            check("codes_left=0" in out, "%s: code list emptied" % fault)
            return logs[3:], out

    tail, _ = report("ok")
    check(tail == ["[INSTALL] taf post finished,retCode=0"], "delivered: finished line %r" % tail)
    tail, _ = report("nonzero", ["--ret-code", "3"])
    check(tail == [], "non-zero return code: no line %r" % tail)
    tail, _ = report("noentry")
    check(tail == [], "reply without the empty-name entry: no line %r" % tail)
    tail, out = report("status500")
    check(tail == ["[INSTALL] taf post failed,errCode=0"] and "pauses=0" in out, "status 500: failed line %r" % tail)
    tail, out = report("empty")
    check(tail == ["[INSTALL] taf post failed,errCode=0"], "empty reply: failed line %r" % tail)


def make_cert(tmp, name, ca):
    key = os.path.join(tmp, name + ".key")
    csr = os.path.join(tmp, name + ".csr")
    pem = os.path.join(tmp, name + ".pem")
    ext = os.path.join(tmp, name + ".ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n" % name)
    subprocess.run(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                    "-subj", "/CN=" + name], check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-sha256", "-days", "2", "-in", csr, "-CA", ca + ".pem",
                    "-CAkey", ca + ".key", "-set_serial", "0x%x" % int(time.time() * 1000), "-extfile", ext,
                    "-out", pem], check=True, capture_output=True)
    return pem, key


def group_certs():
    with tempfile.TemporaryDirectory() as tmp:
        cases = [
            ("untrusted root", make_cert(tmp, "localhost", os.path.join(PKI, "untrusted_ca"))),
            ("wrong name", make_cert(tmp, "wrong.example", os.path.join(PKI, "ca"))),
        ]
        for what, (pem, key) in cases:
            with Collector("ok", cert=pem, key=key) as c:
                r = probe_post(c.url)
                check(r["result"] == 0 and r["error"] in CERT_ERRORS and r["pauses"] == 1,
                      "%s refused: error %d after one pause" % (what, r["error"]))
                code, out = wine(STATREPORT, "--code", "9100", "--post", c.url)
                check(code != 0 and out.strip() in {"failed error=%d" % e for e in CERT_ERRORS},
                      "%s: statreport %r" % (what, out))
                check(requests_of(c.events()) == [], "%s: no request reached the collector" % what)


def group_stall():
    with Collector("stall") as c:
        start = time.monotonic()
        r = probe_post(c.url)
        elapsed = time.monotonic() - start
        check(r["result"] == 0 and r["pauses"] == 1, "stalled reply: failed after one pause, error %d" % r["error"])
        check(elapsed < 100, "bounded by the receive time-out: %.0f s" % elapsed)
        check(len(requests_of(c.events())) >= 2, "stalled reply: the request was repeated")


# The longest postData may take: two calls of three attempts, each bounded by
# the connect, send and receive time-outs (5, 2 and 10 s), and the pause.
POST_BOUND_S = 2 * 3 * (5 + 2 + 10) + 1


def group_bound():
    # A reply that never completes although every byte comes in time.
    with Collector("trickle") as c:
        start = time.monotonic()
        r = probe_post(c.url, timeout=200)
        elapsed = time.monotonic() - start
        check(r["result"] == 0, "trickled reply refused, error %d" % r["error"])
        check(elapsed < POST_BOUND_S + 5, "trickle ended within the bound of %d s: %.0f s" % (POST_BOUND_S, elapsed))
    # A body that never ends is not read into memory without limit.
    with Collector("endless") as c:
        start = time.monotonic()
        r = probe_post(c.url, timeout=200)
        elapsed = time.monotonic() - start
        check(r["result"] == 0, "endless reply refused, error %d" % r["error"])
        check(elapsed < POST_BOUND_S + 5, "endless body ended within the bound: %.0f s" % elapsed)
        check(r["peak_kb"] < 64 * 1024, "endless body: peak working set %d KiB" % r["peak_kb"])


def main():
    if not os.path.isdir(os.path.join(SOURCE, "tools", "collector", "node_modules")):
        print("FAIL: tools/collector/node_modules missing; run tools/setup.sh (npm ci)")
        return 1
    groups = {"http": group_http, "report": group_report, "certs": group_certs, "stall": group_stall,
              "bound": group_bound}
    if len(sys.argv) != 2 or sys.argv[1] not in groups:
        print(__doc__)
        return 2
    groups[sys.argv[1]]()
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
