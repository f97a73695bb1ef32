// The name rules of package extraction. Windows-free.
#pragma once

#include <string>

namespace lumora {

// True when appending `name` to a destination folder keeps the result inside
// it: the name is not absolute (no leading "/" or "\\", no drive letter such
// as "C:") and no component separated by "/" or "\\" is "..".
bool IsEntryNameInsideFolder(const std::string& name);

// True when `name` is a DOS device name that Windows opens as the device
// rather than as a file: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0..COM9 or
// LPT0..LPT9, in any letter case, with or without an extension ("aux.txt",
// "nul.tar.gz") and with trailing spaces before the extension ("NUL .txt").
bool IsDeviceName(const std::string& component);

// The rule every extracted entry must pass: inside the folder, no component
// that names a device, and no ":" anywhere (past the drive position a colon
// names an alternate data stream, "main.exe:evil").
bool IsSafeEntryName(const std::string& name);

}  // namespace lumora
