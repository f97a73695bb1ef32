#!/usr/bin/env python3
"""Writes the extraction test archives with real ZIP writers.

usage: make_zip_fixtures.py OUTDIR

  python_tree.zip      Python's zipfile, seekable output: folder entries with
                       a trailing "/" and attributes 0, a folder entry "flat"
                       with attributes 0x10 and no separator, a read-only
                       file, an empty file, stored and deflated members.
  python_stream.zip    the same tree written to a pipe: every member carries a
                       data descriptor and zeros in its local header.
  infozip_tree.zip     Info-ZIP "zip -r" of the same files on disk (Unix
                       attributes, extra fields).
  infozip_stream.zip   Info-ZIP writing to standard output: data descriptors.

The file contents are the ones unzip_test.cpp expects.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

README = b"Lumora readme\r\n" * 500
TOOL = bytes(range(256)) * 40
RO = b"read-only file\r\n"
INNER = b"inside a folder marked by attributes only\r\n"
STAMP = (2020, 5, 17, 10, 20, 30)


def add(z, name, data, attributes, method=zipfile.ZIP_DEFLATED, system=0):
    info = zipfile.ZipInfo(name, STAMP)
    info.create_system = system
    info.external_attr = attributes
    info.compress_type = method
    z.writestr(info, data)
    # writestr gives folder entries Unix permissions; the central directory
    # is written from the info list, so the attributes asked for win.
    z.infolist()[-1].external_attr = attributes


def python_tree(z):
    add(z, "docs/", b"", 0, zipfile.ZIP_STORED)
    add(z, "docs/readme.txt", README, 0x20)
    add(z, "docs/empty.txt", b"", 0x20)
    add(z, "bin/", b"", 0, zipfile.ZIP_STORED)
    add(z, "bin/tool.dat", TOOL, 0x20, zipfile.ZIP_STORED)
    add(z, "flat", b"", 0x10, zipfile.ZIP_STORED)
    add(z, "flat/inner.txt", INNER, 0x20)
    add(z, "ro.txt", RO, 0x21)


class Pipe(io.RawIOBase):
    """A write-only, non-seekable stream, as a pipe would be."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def seekable(self):
        return False

    def write(self, b):
        self.data += b
        return len(b)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(os.path.join(out, "python_tree.zip"), "w") as z:
        python_tree(z)
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w") as z:
        python_tree(z)
    with open(os.path.join(out, "python_stream.zip"), "wb") as f:
        f.write(bytes(pipe.data))

    work = tempfile.mkdtemp()
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "docs"))
        os.makedirs(os.path.join(tree, "bin"))
        os.makedirs(os.path.join(tree, "flat"))
        files = {"docs/readme.txt": README, "docs/empty.txt": b"", "bin/tool.dat": TOOL,
                 "flat/inner.txt": INNER, "ro.txt": RO}
        for name, data in files.items():
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        os.chmod(os.path.join(tree, "ro.txt"), 0o444)
        names = ["docs/", "docs/readme.txt", "docs/empty.txt", "bin/", "bin/tool.dat", "flat/",
                 "flat/inner.txt", "ro.txt"]
        for target in ("infozip_tree.zip", "infozip_stream.zip"):
            path = os.path.join(out, target)
            if os.path.exists(path):
                os.remove(path)
        subprocess.run(["zip", "-q", "-X", os.path.join(out, "infozip_tree.zip")] + names, cwd=tree, check=True)
        with open(os.path.join(out, "infozip_stream.zip"), "wb") as f:
            # Writing to a pipe makes zip use data descriptors; -fz- keeps it
            # from adding ZIP64 fields for the unknown sizes.
            zipper = subprocess.Popen(["zip", "-q", "-fz-", "-", "-@"] , cwd=tree, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)
            data, _ = zipper.communicate("\n".join(names).encode())
            if zipper.returncode != 0:
                sys.exit("zip failed")
            f.write(data)
    finally:
        for root, dirs, _ in os.walk(work):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        for root, _, fs in os.walk(work):
            for name in fs:
                os.chmod(os.path.join(root, name), 0o644)
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
