"""Packs the skin package: the layouts and the licence text from LAYOUT_DIR
and the pictures from ART_DIR into one ZIP archive with every file at the
archive's root level, folder entries stored and members deflated. Entry
order and time stamps are fixed, so the archive is reproducible.

usage: pack_skin.py LAYOUT_DIR ART_DIR OUTPUT_ZIP"""
import os
import sys
import zipfile

STAMP = (2024, 1, 1, 0, 0, 0)
LAYOUTS = ["main.xml", "sysbar.xml", "progressLayout.xml", "popup.xml", "license.xml", "license.txt"]
FOLDERS = ["bk", "bk_local", "icon"]


def main(layout_dir, art_dir, output):
    tmp = output + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in LAYOUTS:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(layout_dir, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
        for folder in FOLDERS:
            info = zipfile.ZipInfo(folder + "/", STAMP)
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
            for name in sorted(os.listdir(os.path.join(art_dir, folder))):
                info = zipfile.ZipInfo(folder + "/" + name, STAMP)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(os.path.join(art_dir, folder, name), "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, output)


if __name__ == "__main__":
    main(*sys.argv[1:4])
