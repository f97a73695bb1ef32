// Reads back what a saved shell link holds.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "common/strings.h"
#include "common/unique_handle.h"

namespace lumora {
namespace testing {

// Every field starts at a default that ReadShortcut only replaces when the link loads and the
// matching getter answers. Icon index and show command start at -1 and the hot key at 0xffff, so a
// value the link never reported cannot pass for a real 0.
struct ShortcutContent {
  bool loaded = false;
  std::string target;
  std::string iconPath;
  int iconIndex = -1;
  int showCommand = -1;
  std::string arguments;
  std::string workingDir;
  std::string description;
  WORD hotKey = 0xffff;
};

// Creates an in-process shell link, loads the file through its IPersistFile interface and copies
// out each property. If creation, the interface query or Load fails, it returns content with
// loaded false and every default untouched. The path is widened before Load, so non-ASCII names
// are read.
inline ShortcutContent ReadShortcut(const std::string& path) {
  ShortcutContent content;
  ScopedCoInit com;
  ComPtr<IShellLinkA> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())))
    return content;
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return content;
  if (FAILED(file->Load(ToWide(path).c_str(), STGM_READ))) return content;
  content.loaded = true;
  // One buffer serves every string getter. Its first byte is reset before each call, so an earlier
  // property's text is never read back under a later one.
  char buffer[MAX_PATH * 2] = {};
  // SLGP_RAWPATH returns the target as stored, without expanding environment variables, so tests
  // can compare it with the exact path they wrote.
  if (SUCCEEDED(link->GetPath(buffer, sizeof(buffer), nullptr, SLGP_RAWPATH))) content.target = buffer;
  buffer[0] = 0;
  if (SUCCEEDED(link->GetIconLocation(buffer, sizeof(buffer), &content.iconIndex))) content.iconPath = buffer;
  link->GetShowCmd(&content.showCommand);
  buffer[0] = 0;
  if (SUCCEEDED(link->GetArguments(buffer, sizeof(buffer)))) content.arguments = buffer;
  buffer[0] = 0;
  if (SUCCEEDED(link->GetWorkingDirectory(buffer, sizeof(buffer)))) content.workingDir = buffer;
  buffer[0] = 0;
  if (SUCCEEDED(link->GetDescription(buffer, sizeof(buffer)))) content.description = buffer;
  link->GetHotkey(&content.hotKey);
  return content;
}

}  // namespace testing
}  // namespace lumora
