// Reads a window's accessible children through IAccessible (in any process).
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

namespace uidriver {

struct ChildInfo {
  LONG id = 0;
  std::wstring controlName;  // the skin's control name (accHelp)
  std::wstring name;         // accName
  std::wstring value;        // accValue
  LONG role = 0;
  LONG state = 0;
  RECT location = {0, 0, 0, 0};  // left, top, width, height in screen pixels
};

// The visible top-level window of that class (nullptr when none).
HWND FindTopWindow(const std::wstring& className);
// The client object of a window; null on failure.
IAccessible* OpenClient(HWND hwnd);
std::vector<ChildInfo> ReadChildren(IAccessible* client);
// The first child whose control name, or else accessible name, is `name`;
// children in the invisible state are skipped unless nothing else matches.
bool FindChild(const std::vector<ChildInfo>& children, const std::wstring& name, ChildInfo* out);

std::wstring RoleText(LONG role);
std::wstring StateText(LONG state);
// One line: name, role, state, location, text and value, tab-separated.
std::wstring Describe(const ChildInfo& child);

}  // namespace uidriver
