// The client's desktop and start-menu shortcuts.
#pragma once

#include <string>

// Saves folder + "\\" + fileName as a shell link to `targetPath` with the
// show command SW_SHOWNORMAL and, when `iconPath` names an existing file, that
// icon. Returns true when the file was saved (an existing one is replaced).
bool CreateShortcut(const std::string& folder, const std::string& fileName, const std::string& targetPath,
                    const std::string& iconPath, int iconIndex);

// The all-users desktop ("Common Desktop" of the machine's Shell Folders),
// or the user's desktop when that is empty or missing.
std::string GetDesktopShortcutFolder();
// The all-users start menu ("Common Start Menu"), or the user's quick-launch
// folder when that is empty or missing.
std::string GetStartMenuShortcutFolder();

// "Lumora.lnk" to installDir + "\\Corvel.exe" in the desktop shortcut folder.
void CreateDesktopShortcut(const std::string& installDir);
// "Lumora.lnk" and "完全卸载.lnk" (to installDir + "\\uninstal.exe") in the
// folder "Lumora" of the start-menu shortcut folder.
void CreateStartMenuShortcuts(const std::string& installDir);

namespace lumora {
// "Lumora" + ".lnk".
std::string ClientShortcutFileName();
// "完全卸载" + ".lnk".
std::string UninstallShortcutFileName();
}  // namespace lumora
