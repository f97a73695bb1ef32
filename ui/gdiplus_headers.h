// GDI+ for our sources: its headers need min and max in their namespace and
// the COM basics in scope before them.
#pragma once

#include <windows.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <objidl.h>
#include <gdiplus.h>
