#!/usr/bin/env python3
"""Checks a built Install.exe: a PE32 i386 GUI program that imports only
Windows system DLLs and carries the version information, application
manifest and icon groups the product relies on. Prints one line per check
and exits non-zero when any fails.

usage: check_product.py Install.exe"""
import io
import struct
import sys
import zipfile

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll", "gdi32.dll",
    "gdiplus.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll",
    "ole32.dll", "oleacc.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "urlmon.dll", "uxtheme.dll", "version.dll", "wininet.dll", "winhttp.dll", "wintrust.dll",
    "ws2_32.dll", "bcrypt.dll", "ntdll.dll", "psapi.dll", "rpcrt4.dll", "secur32.dll",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "no PE signature"
        self.machine, nsections = struct.unpack_from("<HH", data, pe + 4)
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if self.magic == 0x10B else 112)
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, rawsize), raw))

    def off(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA %#x outside every section" % rva)

    def cstr(self, rva):
        o = self.off(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def imports(self):
        rva = self.dirs[1][0]
        names = []
        while rva:
            fields = struct.unpack_from("<IIIII", self.data, self.off(rva))
            if not any(fields):
                break
            names.append(self.cstr(fields[3]))
            rva += 20
        return names

    def resources(self):
        """{(type, name): [(lang, bytes)]} with integer ids or strings."""
        base_rva = self.dirs[2][0]
        base = self.off(base_rva)

        def entries(off):
            named, ids = struct.unpack_from("<HH", self.data, off + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, off + 16 + 8 * i)
                if name & 0x80000000:
                    so = base + (name & 0x7FFFFFFF)
                    n = struct.unpack_from("<H", self.data, so)[0]
                    name = self.data[so + 2:so + 2 + 2 * n].decode("utf-16-le")
                yield name, target

        out = {}
        for rtype, t in entries(base):
            for rname, n in entries(base + (t & 0x7FFFFFFF)):
                for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    o = self.off(rva)
                    out.setdefault((rtype, rname), []).append((lang, self.data[o:o + size]))
        return out


def version_strings(blob):
    """Fixed file version and the StringFileInfo tables of a VS_VERSIONINFO."""
    def node(off):
        length, value_len, vtype = struct.unpack_from("<HHH", blob, off)
        end = off + length
        k = off + 6
        kend = k
        while blob[kend:kend + 2] != b"\0\0":
            kend += 2
        key = blob[k:kend].decode("utf-16-le")
        v = (kend + 2 + 3) & ~3
        vbytes = value_len * 2 if vtype == 1 else value_len
        value = blob[v:v + vbytes]
        children = []
        c = (v + vbytes + 3) & ~3
        while c < end:
            child, clen = node(c)
            children.append(child)
            c = (c + clen + 3) & ~3
        return (key, vtype, value, children), length

    (key, _, fixed, children), _ = node(0)
    sig, _, fms, fls, pms, pls = struct.unpack_from("<IIIIII", fixed)
    assert sig == 0xFEEF04BD
    ver = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    tables = {}
    translations = []
    for ckey, _, _, sub in children:
        if ckey == "StringFileInfo":
            for tkey, _, _, strings in sub:
                tables[tkey] = {s[0]: s[2].decode("utf-16-le").rstrip("\0") for s in strings}
        elif ckey == "VarFileInfo":
            for _, _, value, _ in sub:
                translations += [struct.unpack_from("<HH", value, i) for i in range(0, len(value), 4)]
    return ver(fms, fls), ver(pms, pls), tables, translations


def main(path):
    failures = []
    passed = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        (passed if ok else failures).append(what)

    pe = Pe(open(path, "rb").read())
    check(pe.machine == 0x14C and pe.magic == 0x10B, "PE32 for i386")
    check(pe.subsystem == 2, "Windows GUI subsystem")
    imports = pe.imports()
    foreign = [d for d in imports if d.lower() not in SYSTEM_DLLS]
    check(not foreign, "imports only system DLLs (%s)" % ", ".join(imports))

    res = pe.resources()
    versions = res.get((RT_VERSION, 1), [])
    check(len(versions) == 1 and versions[0][0] == 2052, "version information in language 2052")
    if versions:
        fixed, product, tables, translations = version_strings(versions[0][1])
        check(fixed == "2.9.5.0" and product == "2.9.5.0", "numeric version 2.9.5.0")
        table = next(iter(tables.values()), {})
        expected = {
            "FileDescription": "Lumora安装程序", "ProductName": "Lumora安装程序",
            "FileVersion": "2.9.5.0", "ProductVersion": "2.9.5.0",
            "InternalName": "Install.exe", "OriginalFilename": "Install.exe",
            "CompanyName": "Kavren Advisory Co., Ltd.",
        }
        for k, v in expected.items():
            check(table.get(k) == v, "%s is %r (found %r)" % (k, v, table.get(k)))
        check(translations == [(0x0804, 1200)] and list(tables) == ["080404b0"], "one translation, 0x0804")

    manifests = res.get((RT_MANIFEST, 1), [])
    text = manifests[0][1].decode("utf-8") if manifests else ""
    check('level="requireAdministrator"' in text and 'uiAccess="false"' in text,
          "manifest asks for administrator rights without UI access")
    check('name="Microsoft.Windows.Common-Controls"' in text and 'version="6.0.0.0"' in text
          and 'processorArchitecture="x86"' in text, "manifest depends on Common-Controls 6.0.0.0 for x86")
    check("supportedOS" not in text and "compatibility" not in text, "manifest lists no supported OS")
    check(len([k for k in res if k[0] == RT_MANIFEST]) == 1, "exactly one manifest")

    skins = res.get(("ZIPRES", 129), [])
    skin = skins[0][1] if skins else b""
    check(len(skins) == 1 and skins[0][0] == 2052 and skin.startswith(b"PK\x03\x04"),
          "skin package: resource ZIPRES 129 in language 2052 holding a ZIP archive")
    if skin:
        names = set(zipfile.ZipFile(io.BytesIO(skin)).namelist())
        layouts = {"main.xml", "sysbar.xml", "progressLayout.xml", "popup.xml", "license.xml"}
        check(layouts <= names, "skin package holds the five layouts at its root")

    for group in (107, 108):
        entries = res.get((RT_GROUP_ICON, group), [])
        sizes = []
        png256 = False
        if entries:
            blob = entries[0][1]
            count = struct.unpack_from("<H", blob, 4)[0]
            for i in range(count):
                w, h, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", blob, 6 + 14 * i)
                size = w or 256
                sizes.append(size)
                image = res.get((RT_ICON, icon_id), [(0, b"")])[0][1]
                if size == 256:
                    png256 = image.startswith(b"\x89PNG")
        check(sorted(sizes) == [16, 32, 48, 96, 256] and png256,
              "icon group %d has 256 (PNG), 96, 48, 32 and 16 pixel images (found %s)" % (group, sizes))

    print("product checks: %d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
