#!/usr/bin/env python3
"""Helpers of the sample client package.

  make_client_files.py icon OUT.ico
      the client icon qelt.ico (a rising chart on a green tile)
  make_client_files.py package --unsigned DIR --pki DIR --out DIR
      signs main.exe, Corvel.exe and uninstal.exe from DIR with the test
      code-signing certificate into OUT/package/, adds qelt.ico, md5.txt and
      data/build_info.ini, zips the folder into OUT/KAVOEM_PACKGE.zip (folder
      entries before their contents) and lays out the served folder
      OUT/www/tarnwick/update/51/ with update.ini and zip_packge/.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "art"))

PROGRAMS = ("main.exe", "Corvel.exe", "uninstal.exe")
PACKAGE = "KAVOEM_PACKGE.zip"
BUILD_INFO = "[build]\r\nVerRev=V2.9\r\nBuildRev=5\r\nSrcRev=1207\r\n"
MANIFEST = "[Update]\r\nAppSize=%d\r\n[Version]\r\nVersion=121\r\nzip_packge=%s\r\n"
# Entries carry the time the package is made. Wine's signature check takes
# the verification time from the file's time, which the extraction sets from
# the entry: an older stamp would predate the test certificates made for this
# build and the installed client would be refused.
STAMP = time.localtime()[:6]


def make_icon(path):
    import raster
    canvases = []
    for size in (48, 32, 16):
        c = raster.Canvas(size, size)
        s = size / 48.0
        c.paint(raster.sd_round_rect(2 * s, 2 * s, size - 2 * s, size - 2 * s, 8 * s),
                raster.vertical_gradient((46, 160, 90, 255), (20, 110, 60, 255), 2 * s, size - 2 * s))
        c.paint(raster.sd_polyline([(10 * s, 34 * s), (20 * s, 24 * s), (27 * s, 29 * s), (38 * s, 14 * s)],
                                   max(0.9, 3 * s)), (255, 255, 255, 255))
        canvases.append(c)
    with open(path, "wb") as f:
        f.write(raster.ico_bytes(canvases))


def add(z, name, data):
    info = zipfile.ZipInfo(name, STAMP)
    info.create_system = 0
    if name.endswith("/"):
        info.external_attr = 0x10
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = 0x20
        info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, data)
    z.infolist()[-1].external_attr = info.external_attr


def make_package(args):
    out = os.path.abspath(args.out)
    package = os.path.join(out, "package")
    shutil.rmtree(package, ignore_errors=True)
    os.makedirs(os.path.join(package, "data"))
    for program in PROGRAMS:
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(args.pki, "signer.pem"),
                        "-key", os.path.join(args.pki, "signer.key"), "-ac", os.path.join(args.pki, "ca.pem"),
                        "-n", "Lumora", "-in", os.path.join(args.unsigned, program),
                        "-out", os.path.join(package, program)], check=True, stdout=subprocess.DEVNULL)
    shutil.copyfile(os.path.join(args.unsigned, "qelt.ico"), os.path.join(package, "qelt.ico"))
    with open(os.path.join(package, "data", "build_info.ini"), "w", newline="") as f:
        f.write(BUILD_INFO)
    lines = []
    for name in PROGRAMS + ("qelt.ico",):
        with open(os.path.join(package, name), "rb") as f:
            lines.append("%s %s\r\n" % (hashlib.md5(f.read()).hexdigest(), name))
    with open(os.path.join(package, "md5.txt"), "w", newline="") as f:
        f.write("".join(lines))

    order = list(PROGRAMS) + ["qelt.ico", "md5.txt", "data/", "data/build_info.ini"]
    archive = os.path.join(out, PACKAGE)
    with zipfile.ZipFile(archive + ".tmp", "w") as z:
        for name in order:
            data = b"" if name.endswith("/") else open(os.path.join(package, *name.split("/")), "rb").read()
            add(z, name, data)
    os.replace(archive + ".tmp", archive)

    served = os.path.join(out, "www", "tarnwick", "update", "51")
    os.makedirs(os.path.join(served, "zip_packge"), exist_ok=True)
    shutil.copyfile(archive, os.path.join(served, "zip_packge", PACKAGE))
    size_mb = max(1, sum(os.path.getsize(os.path.join(r, n)) for r, _, ns in os.walk(package) for n in ns) >> 20)
    with open(os.path.join(served, "update.ini"), "w", newline="") as f:
        f.write(MANIFEST % (size_mb, PACKAGE))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    icon = sub.add_parser("icon")
    icon.add_argument("out")
    pkg = sub.add_parser("package")
    pkg.add_argument("--unsigned", required=True)
    pkg.add_argument("--pki", required=True)
    pkg.add_argument("--out", required=True)
    args = parser.parse_args()
    if args.command == "icon":
        make_icon(args.out)
    else:
        make_package(args)


if __name__ == "__main__":
    main()
