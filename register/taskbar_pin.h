// Taskbar pinning of the client's desktop shortcut.
#pragma once

#include <string>

// Unpins and deletes the quick-launch "Lumora.lnk", unpins the desktop
// "Lumora.lnk" and, on the Windows versions that offer pinning, pins it.
void PinToTaskbar();
// Runs the shell verb "taskbarpin" on `shortcutPath` and logs the outcome;
// a missing file is logged and not pinned. True when the verb succeeded.
bool TaskbarPin(const std::string& shortcutPath);
// Runs the shell verb "taskbarunpin" on `shortcutPath`, logs the outcome and
// then deletes the file when `deleteAfterwards` is set, whatever the verb's
// result. True when the verb succeeded.
bool TaskbarUnpin(const std::string& shortcutPath, bool deleteAfterwards);
