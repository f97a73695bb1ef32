// The name rule of package extraction. Windows-free.
#pragma once

#include <string>

namespace lumora {

// True when appending `name` to a destination folder keeps the result inside
// it: the name is not absolute (no leading "/" or "\\", no drive letter such
// as "C:") and no component separated by "/" or "\\" is "..".
bool IsEntryNameInsideFolder(const std::string& name);

}  // namespace lumora
