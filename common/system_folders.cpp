/*
 * Finds machine and user folders: the executable's folder and a path under it, registry Shell
 * Folders values, and shell special folders. Each is returned as a narrow path, or as an empty
 * string when the lookup fails.
 */
#include "common/system_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "common/unique_handle.h"

namespace {

const char kDefaultInstallFolderName[] = "KAVOEM";
const char kConfigSuffix[] = "\\Config";
const char kQuickLaunchSuffix[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
const char* const kShellFolderKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
};

// Resolves a CSIDL to an item list and then to a path; once the item list is obtained,
// ScopedCoTaskMem frees it on every return.
std::string SpecialFolderPath(int csidl) {
  LPITEMIDLIST item = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &item)) || !item) return std::string();
  lumora::ScopedCoTaskMem owner(item);
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  if (!::SHGetPathFromIDListA(item, buffer)) return std::string();
  return buffer;
}

}  // namespace

std::string GetModuleDir() {
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  ::GetModuleFileNameA(::GetModuleHandleA(nullptr), buffer, MAX_PATH);
  std::string path(buffer);
  size_t slash = path.rfind('\\');
  // Cuts at the last backslash, so "C:\a\setup.exe" gives "C:\a".
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetConfigDir() { return GetModuleDir() + kConfigSuffix; }

std::string GetDefaultInstallDir() { return std::string("C:") + "\\" + kDefaultInstallFolderName; }

std::string GetShellFolderPath(const char* valueName) {
  // The first key that opens and holds the value wins; a missing key or value moves on to the next
  // key.
  for (const char* keyPath : kShellFolderKeys) {
    lumora::ScopedRegKey key;
    if (::RegOpenKeyA(HKEY_LOCAL_MACHINE, keyPath, key.put()) != ERROR_SUCCESS) continue;
    char buffer[MAX_PATH];
    std::memset(buffer, 0, sizeof(buffer));
    DWORD size = sizeof(buffer) - 1;  // keep a terminating zero even for an unterminated value
    if (::RegQueryValueExA(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
      continue;
    return buffer;
  }
  return std::string();
}

std::string GetUserDesktopFolder() { return SpecialFolderPath(CSIDL_DESKTOP); }

std::string GetQuickLaunchFolder() {
  std::string appData = SpecialFolderPath(CSIDL_APPDATA);
  // An empty application-data path stays empty rather than becoming the bare suffix.
  return appData.empty() ? appData : appData + kQuickLaunchSuffix;
}
