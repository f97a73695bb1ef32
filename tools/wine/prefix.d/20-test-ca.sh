#!/bin/bash
# Trusts the build tree's test root CA inside this Wine prefix (never on the
# host): the certificate goes into the machine's Root store as Wine reads it,
# a "Blob" of the little-endian words 0x20, 1, the DER length, then the DER.
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/../../pki/make_test_pki.sh" "$build/pki"
python3 - "$build/pki/ca.der" "$WINEPREFIX/lumora-test-ca.reg" <<'PY'
import hashlib, struct, sys
der = open(sys.argv[1], "rb").read()
thumb = hashlib.sha1(der).hexdigest().upper()
blob = struct.pack("<III", 0x20, 1, len(der)) + der
hexed = ",".join("%02x" % b for b in blob)
with open(sys.argv[2], "w", newline="\r\n") as f:
    f.write("REGEDIT4\n\n")
    f.write("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\%s]\n" % thumb)
    f.write('"Blob"=hex:%s\n' % hexed)
PY
"$WINE" reg import "$WINEPREFIX/lumora-test-ca.reg" >/dev/null 2>&1
if [ "${WINEARCH:-}" = win64 ]; then
  "$WINE" reg import "$WINEPREFIX/lumora-test-ca.reg" /reg:32 >/dev/null 2>&1 || true
fi
