/*
 * Builds the client's shell-link shortcuts. The desktop and start-menu functions pick a folder
 * (the all-users shell folder when usable, else a per-user fallback), make sure it exists, delete
 * the old shortcut files and call CreateShortcut, which saves a link through the COM ShellLink
 * object. Callers ignore its result, so a failed save leaves the old shortcut deleted and no new
 * one.
 */
#include "register/shortcuts.h"

#include <windows.h>
#include <io.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>

#include "common/make_dirs.h"
#include "common/system_folders.h"
#include "common/unique_handle.h"
#include "register/product_names.h"

namespace {

const char kShortcutExtension[] = ".lnk";
const char kUninstallShortcutName[] = "完全卸载";
const char kClientTarget[] = "\\Corvel.exe";
const char kShortcutIcon[] = "\\qelt.ico";

// The first choice when it names an existing folder, else the fallback.
std::string ExistingFolderOr(const std::string& firstChoice, std::string (*fallback)()) {
  // _access mode 2 succeeds only when the path exists and write permission is granted, so a
  // read-only all-users folder also falls back.
  if (!firstChoice.empty() && _access(firstChoice.c_str(), 2) == 0) return firstChoice;
  return fallback();
}

void DeleteIfExists(const std::string& path) {
  if (::PathFileExistsA(path.c_str())) ::DeleteFileA(path.c_str());
}

}  // namespace

namespace lumora {
std::string ClientShortcutFileName() { return std::string(kProductName) + kShortcutExtension; }
std::string UninstallShortcutFileName() { return std::string(kUninstallShortcutName) + kShortcutExtension; }
}  // namespace lumora

bool CreateShortcut(const std::string& folder, const std::string& fileName, const std::string& targetPath,
                    const std::string& iconPath, int iconIndex) {
  // COM is initialised for this call alone; the interface pointers are declared after it, so they
  // are released before ScopedCoInit's destructor runs.
  lumora::ScopedCoInit com;
  lumora::ComPtr<IShellLinkA> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())))
    return false;
  lumora::ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;

  // The setter results are not checked; only the final Save decides the return value.
  link->SetPath(targetPath.c_str());
  if (!iconPath.empty() && ::PathFileExistsA(iconPath.c_str())) link->SetIconLocation(iconPath.c_str(), iconIndex);
  link->SetShowCmd(SW_SHOWNORMAL);

  char path[MAX_PATH];
  int length = std::snprintf(path, sizeof(path), "%s\\%s", folder.c_str(), fileName.c_str());
  // A joined path of MAX_PATH characters or more returns false before anything is saved.
  if (length < 0 || length >= static_cast<int>(sizeof(path))) return false;
  wchar_t widePath[MAX_PATH];
  // Save takes a wide path, so the ANSI text is converted with the active code page.
  if (::MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) return false;
  return SUCCEEDED(file->Save(widePath, TRUE));
}

std::string GetDesktopShortcutFolder() {
  return ExistingFolderOr(GetShellFolderPath("Common Desktop"), GetUserDesktopFolder);
}

std::string GetStartMenuShortcutFolder() {
  return ExistingFolderOr(GetShellFolderPath("Common Start Menu"), GetQuickLaunchFolder);
}

void CreateDesktopShortcut(const std::string& installDir) {
  const std::string folder = GetDesktopShortcutFolder();
  // The trailing backslash makes the last folder of the path part of what is created.
  if (!MakeSureDirectoryPathExists((folder + "\\").c_str())) return;
  const std::string clientShortcut = lumora::ClientShortcutFileName();
  DeleteIfExists(folder + "\\" + clientShortcut);
  CreateShortcut(folder, clientShortcut, installDir + kClientTarget, installDir + kShortcutIcon, 0);
}

void CreateStartMenuShortcuts(const std::string& installDir) {
  const std::string folder = GetStartMenuShortcutFolder() + "\\" + lumora::kProductName;
  if (!MakeSureDirectoryPathExists((folder + "\\").c_str())) return;
  const std::string clientShortcut = lumora::ClientShortcutFileName();
  const std::string uninstallShortcut = lumora::UninstallShortcutFileName();
  DeleteIfExists(folder + "\\" + clientShortcut);
  DeleteIfExists(folder + "\\" + uninstallShortcut);
  const std::string icon = installDir + kShortcutIcon;
  CreateShortcut(folder, clientShortcut, installDir + kClientTarget, icon, 0);
  CreateShortcut(folder, uninstallShortcut, installDir + lumora::kUninstallerFile, icon, 0);
}
