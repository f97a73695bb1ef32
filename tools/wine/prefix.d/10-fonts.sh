#!/bin/bash
# Chinese text in the skins names the face "微软雅黑" (Microsoft YaHei), which
# Wine does not have: both names are mapped to Noto Sans CJK SC. The .reg file
# is UTF-16LE, so the Chinese key name survives whatever locale runs regedit.
set -euo pipefail
python3 - "$WINEPREFIX/lumora-fonts.reg" <<'PY'
import sys
text = (
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"
    "\"\u5fae\u8f6f\u96c5\u9ed1\"=\"Noto Sans CJK SC\"\r\n"
    "\"Microsoft YaHei\"=\"Noto Sans CJK SC\"\r\n"
)
with open(sys.argv[1], "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
"$WINE" regedit /S "$WINEPREFIX/lumora-fonts.reg" >/dev/null 2>&1
