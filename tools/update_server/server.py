#!/usr/bin/env python3
"""Local update server: a test and demo peer for the installer's downloads.

Serves the files of ROOT under the path "/tarnwick/update/51" (the manifest
"update.ini" and the packages under "zip_packge/") on 127.0.0.1, on a port
chosen at run time. The first line on standard output is "PORT <n>".

One fault mode per run:
  --status N          answer every request with status N (404, 500, ...)
  --no-length         send no Content-Length (the body ends with the connection)
  --cut-after N       announce the full length, send N bytes, drop the connection
  --announce-length N announce a Content-Length of N, send the file, drop the
                      connection (N past 4 GiB for the size checks)
  --rate BPS          throttle bodies to BPS bytes per second
  --stall SECONDS     send the headers and half the body, then stall
  --only-agent TEXT   answer 500 to clients whose User-Agent lacks TEXT

Requests are also accepted in proxy form ("GET http://host/path"), so the
server can stand in for a user's HTTP proxy. --log FILE appends one line per
request: the request target as received, a tab, the User-Agent. The server
stops by itself after --lifetime seconds (default 120) or --max-requests.
"""
import argparse
import http.server
import os
import socket
import sys
import threading
import time
import urllib.parse

BASE = "/tarnwick/update/51"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LumoraUpdate/1.0"

    def log_message(self, fmt, *args):  # quiet
        pass

    def do_GET(self):
        opts = self.server.opts
        self.server.count_request()
        target = self.path
        if opts.log:
            with self.server.log_lock, open(opts.log, "a", encoding="utf-8") as f:
                f.write("%s\t%s\n" % (target, self.headers.get("User-Agent", "")))
        path = urllib.parse.urlsplit(target).path if "://" in target else target.split("?", 1)[0]
        path = urllib.parse.unquote(path)
        if opts.only_agent is not None and opts.only_agent not in self.headers.get("User-Agent", ""):
            return self.send_status(500)
        if opts.status:
            return self.send_status(opts.status)
        if not path.startswith(BASE + "/"):
            return self.send_status(404)
        relative = path[len(BASE) + 1:]
        parts = [p for p in relative.split("/") if p]
        if not parts or any(p in (".", "..") or "\\" in p for p in parts):
            return self.send_status(404)
        local = os.path.join(opts.root, *parts)
        if not os.path.isfile(local):
            return self.send_status(404)
        size = os.path.getsize(local)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if opts.no_length:
            self.send_header("Connection", "close")
            self.close_connection = True
        elif opts.announce_length is not None:
            self.send_header("Content-Length", str(opts.announce_length))
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(local, "rb") as f:
            self.send_body(f, size)

    def send_status(self, code):
        body = ("<html><body>error %d</body></html>" % code).encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_body(self, f, size):
        opts = self.server.opts
        limit = size
        if opts.cut_after is not None:
            limit = min(size, opts.cut_after)
        if opts.stall is not None:
            limit = size // 2
        announced = size if opts.announce_length is None else opts.announce_length
        sent = 0
        start = time.monotonic()
        chunk = 65536
        if opts.rate:
            chunk = max(1, min(chunk, opts.rate // 10))
        try:
            while sent < limit:
                data = f.read(min(chunk, limit - sent))
                if not data:
                    break
                self.wfile.write(data)
                sent += len(data)
                if opts.rate:
                    due = start + sent / opts.rate
                    delay = due - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
            self.wfile.flush()
            if opts.stall is not None:
                time.sleep(opts.stall)
        except (BrokenPipeError, ConnectionResetError):
            return
        if limit < announced:
            # Drop the connection without a proper shutdown of the body.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, opts):
        super().__init__(("127.0.0.1", opts.port), Handler)
        self.opts = opts
        self.log_lock = threading.Lock()
        self.requests = 0
        self.count_lock = threading.Lock()

    def count_request(self):
        with self.count_lock:
            self.requests += 1
            if self.opts.max_requests and self.requests >= self.opts.max_requests:
                # Let this answer finish, then stop.
                threading.Timer(1.0, self.shutdown).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", help="folder served as " + BASE)
    parser.add_argument("--port", type=int, default=0, help="0 (default): any free port")
    fault = parser.add_mutually_exclusive_group()
    fault.add_argument("--status", type=int)
    fault.add_argument("--no-length", action="store_true")
    fault.add_argument("--cut-after", type=int)
    fault.add_argument("--announce-length", type=int)
    fault.add_argument("--rate", type=int)
    fault.add_argument("--stall", type=float)
    fault.add_argument("--only-agent")
    parser.add_argument("--log")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--max-requests", type=int, default=0)
    opts = parser.parse_args()
    opts.root = os.path.abspath(opts.root)

    server = Server(opts)
    print("PORT %d" % server.server_address[1], flush=True)
    timer = threading.Timer(opts.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        timer.cancel()
        server.server_close()


if __name__ == "__main__":
    main()
