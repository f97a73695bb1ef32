#!/usr/bin/env python3
"""Runs thread_procs_test.exe: the *Unreachable* tests with no update server,
the others with the sample package served (throttled to 100 KB/s) on the port
the build's update host names, holding the machine-wide lock on that port."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.environ["LUMORA_SOURCE_DIR"], "tests", "e2e"))
from harness import PACKAGE_WWW, UpdateServer, take_ports_lock  # noqa: E402

BUILD = os.environ["LUMORA_BUILD_DIR"]
WINE_RUN = os.environ["LUMORA_WINE_RUN"]
PROGRAM = os.path.join(BUILD, "tests", "acquire", "thread_procs_test.exe")


def run(gtest_filter):
    return subprocess.run([WINE_RUN, PROGRAM, "--gtest_filter=" + gtest_filter], timeout=240).returncode


def main():
    lock = take_ports_lock()
    try:
        status = run("*Unreachable*")
        with tempfile.TemporaryDirectory() as scratch:
            with UpdateServer(PACKAGE_WWW, log=os.path.join(scratch, "requests.log")) as server:
                server.set_fault(rate=100000)
                status |= run("-*Unreachable*")
    finally:
        lock.close()
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main())
