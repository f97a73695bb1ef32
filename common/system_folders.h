// Where things are on this machine. Every answer is a narrow path without a
// trailing backslash, or an empty string when it cannot be found.
#pragma once

#include <string>

// Folder of the running executable; empty when its path has no backslash.
std::string GetModuleDir();
// GetModuleDir() + "\\Config".
std::string GetConfigDir();
// Always C:\KAVOEM, whatever the system drive.
std::string GetDefaultInstallDir();
// The value `valueName` of the machine's "Shell Folders" key, plain path
// first, then the Wow6432Node path.
std::string GetShellFolderPath(const char* valueName);
// The current user's desktop folder.
std::string GetUserDesktopFolder();
// The current user's application-data folder + the Quick Launch suffix.
std::string GetQuickLaunchFolder();
