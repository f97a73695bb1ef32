#!/usr/bin/env python3
"""Writes the seed corpus of zip_reader_fuzzer: small archives from several
real ZIP writers, so that mutation starts from every path the reader has
(stored and deflated members with fixed and dynamic Huffman blocks, data
descriptors, extra fields, ZIP64 records, encrypted and unknown-method
entries, comments, folder entries, a skin-like tree).

usage: make_fuzz_seeds.py OUTDIR

Python's zipfile, Info-ZIP's zip and the JDK's jar write them. The output is
checked in (tests/acquire/corpus); run this again only to refresh it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_zip_fixtures import Pipe  # noqa: E402

STAMP = (2021, 3, 4, 5, 6, 8)
# Varied text, so that deflate picks dynamic Huffman blocks.
TEXT = b"".join(b"<Control name=\"c%d\" pos=\"%d,%d,%d,%d\"/>\r\n" % (i, i, i * 3, i * 7, i * 11)
                for i in range(12))
SHORT = b"Lumora"  # small enough for a fixed Huffman block


def python_seeds(out):
    def member(z, name, data, method, attributes=0x20, system=0):
        info = zipfile.ZipInfo(name, STAMP)
        info.compress_type = method
        info.create_system = system
        info.external_attr = attributes
        z.writestr(info, data)

    with zipfile.ZipFile(os.path.join(out, "python_methods.zip"), "w") as z:
        member(z, "skin/", b"", zipfile.ZIP_STORED, 0x10)
        member(z, "skin/main.xml", TEXT, zipfile.ZIP_DEFLATED)
        member(z, "skin/short.txt", SHORT, zipfile.ZIP_DEFLATED)
        member(z, "skin/raw.bin", bytes(range(64)), zipfile.ZIP_STORED)
        member(z, "empty.txt", b"", zipfile.ZIP_DEFLATED)
        z.comment = b"seed"
    with zipfile.ZipFile(os.path.join(out, "python_unknown_methods.zip"), "w") as z:
        member(z, "b.txt", SHORT * 4, zipfile.ZIP_BZIP2)
        member(z, "l.txt", SHORT * 4, zipfile.ZIP_LZMA)
        member(z, "s.txt", SHORT, zipfile.ZIP_STORED)
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w") as z:
        member(z, "stream/a.xml", TEXT, zipfile.ZIP_DEFLATED)
        member(z, "stream/b.txt", SHORT, zipfile.ZIP_STORED)
    with open(os.path.join(out, "python_stream.zip"), "wb") as f:
        f.write(bytes(pipe.data))
    with zipfile.ZipFile(os.path.join(out, "python_zip64.zip"), "w") as z:
        info = zipfile.ZipInfo("big.txt", STAMP)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as f:
            f.write(TEXT)


def tool_seeds(out, work):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "skin", "img"))
    files = {"skin/main.xml": TEXT, "skin/img/dot.bin": bytes(range(48)), "readme.txt": SHORT}
    for name, data in files.items():
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    os.utime(os.path.join(tree, "readme.txt"), (1600000000, 1600000000))
    names = ["skin/", "skin/main.xml", "skin/img/", "skin/img/dot.bin", "readme.txt"]

    def zip_to(target, *args, stdin=None):
        path = os.path.join(out, target)
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["zip", "-q"] + list(args), cwd=tree, check=True, input=stdin)
        return path

    # Info-ZIP with its Unix extra fields, and without any (-X).
    zip_to("infozip_extra.zip", os.path.join(out, "infozip_extra.zip"), *names)
    zip_to("infozip_plain.zip", "-X", "-0", os.path.join(out, "infozip_plain.zip"), "readme.txt", "skin/main.xml")
    # ZIP64 end records and extra fields forced on a small archive.
    zip_to("infozip_zip64.zip", "-X", "-fz", os.path.join(out, "infozip_zip64.zip"), "skin/main.xml", "readme.txt")
    # Traditional encryption: the reader must refuse the data.
    zip_to("infozip_encrypted.zip", "-X", "-P", "pw", os.path.join(out, "infozip_encrypted.zip"), "readme.txt")
    # Written to a pipe: data descriptors after each member.
    with open(os.path.join(out, "infozip_stream.zip"), "wb") as f:
        run = subprocess.run(["zip", "-q", "-X", "-fz-", "-", "-@"], cwd=tree, check=True,
                             input="\n".join(names).encode(), stdout=subprocess.PIPE)
        f.write(run.stdout)
    # The JDK's writer: descriptors, the 0xCAFE extra field, a manifest.
    jar = shutil.which("jar")
    if jar:
        path = os.path.join(out, "jar_tree.zip")
        if os.path.exists(path):
            os.remove(path)
        subprocess.run([jar, "cfM", path, "skin", "readme.txt"], cwd=tree, check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    python_seeds(out)
    work = tempfile.mkdtemp()
    try:
        tool_seeds(out, work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
