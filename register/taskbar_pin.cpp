/*
 * Pins the client's desktop shortcut to the taskbar through the shell verbs taskbarpin and
 * taskbarunpin, run by ShellExecuteA. PinToTaskbar removes a quick-launch shortcut, unpins the
 * desktop one, then pins it again when IsTaskbarPinVersion accepts the NT version; each outcome is
 * logged.
 */
#include "register/taskbar_pin.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "common/log.h"
#include "common/os_version.h"
#include "common/strings.h"
#include "common/system_folders.h"
#include "register/shortcuts.h"

namespace {

// ShellExecute reports success with a value above 32.
bool RunShellVerb(const char* verb, const std::string& path, int showCommand) {
  HINSTANCE result = ::ShellExecuteA(nullptr, verb, path.c_str(), nullptr, nullptr, showCommand);
  // ShellExecuteA returns an HINSTANCE only for compatibility; values of 32 or below are error
  // codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

bool TaskbarUnpin(const std::string& shortcutPath, bool deleteAfterwards) {
  bool unpinned = RunShellVerb("taskbarunpin", shortcutPath, SW_HIDE);
  WriteLog(lumora::StringPrintf(unpinned ? "快捷方式【%s】unpin成功！" : "快捷方式【%s】unpin失败！",
                                shortcutPath.c_str()));
  if (deleteAfterwards) ::DeleteFileA(shortcutPath.c_str());
  return unpinned;
}

bool TaskbarPin(const std::string& shortcutPath) {
  // The existence check comes first, so a missing file is logged apart from a failed verb.
  if (!::PathFileExistsA(shortcutPath.c_str())) {
    WriteLog(lumora::StringPrintf("快捷方式【%s】不存在，pin失败！", shortcutPath.c_str()));
    return false;
  }
  bool pinned = RunShellVerb("taskbarpin", shortcutPath, SW_SHOW);
  // A failed pin writes a stamped line without text.
  WriteLog(pinned ? lumora::StringPrintf("快捷方式【%s】pin成功！", shortcutPath.c_str()) : std::string());
  return pinned;
}

void PinToTaskbar() {
  const std::string clientShortcut = lumora::ClientShortcutFileName();
  // The installer creates no quick-launch shortcut; one of an earlier version
  // is unpinned and removed.
  TaskbarUnpin(GetQuickLaunchFolder() + "\\" + clientShortcut, true);
  const std::string desktopShortcut = GetDesktopShortcutFolder() + "\\" + clientShortcut;
  // The unpin runs on every Windows version, so where pinning is not offered the shortcut is left
  // unpinned.
  TaskbarUnpin(desktopShortcut, false);
  unsigned long major = 0, minor = 0, build = 0;
  GetNtVersion(&major, &minor, &build);
  if (IsTaskbarPinVersion(major, minor)) TaskbarPin(desktopShortcut);
}
