// Desktop and start-menu shortcuts and taskbar pinning. The machine's Shell
// Folders live in a throwaway hive that points at temp folders; the user's
// quick-launch folder is the prefix's own.
#include "register/shortcuts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/os_version.h"
#include "common/system_folders.h"
#include "register/taskbar_pin.h"
#include "tests/common/temp_folder.h"
#include "tests/register/registration_test_support.h"
#include "tests/register/shortcut_reader.h"

namespace {

using lumora::testing::FileExists;
using lumora::testing::ListFiles;
using lumora::testing::MachineLayout;
using lumora::testing::ReadShortcut;
using lumora::testing::ScopedLogCapture;
using lumora::testing::ScopedMachineHive;
using lumora::testing::TempFolder;
using lumora::testing::WriteFileBytes;

// Key under the throwaway machine hive whose "Common Desktop" and "Common Start Menu" values the
// tests set to steer where shortcuts are placed.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A fresh shortcut built with only a target, an icon and index 0 is read back whole. The other
// string properties come back empty and the show command is SW_SHOWNORMAL.
TEST(CreateShortcutTest, TargetIconAndShowCommand) {
  TempFolder folder;
  const std::string icon = folder.path() + "\\qelt.ico";
  ASSERT_TRUE(WriteFileBytes(icon, "icon"));
  const std::string target = folder.path() + "\\Corvel.exe";

  ASSERT_TRUE(CreateShortcut(folder.path(), "With icon.lnk", target, icon, 0));
  auto withIcon = ReadShortcut(folder.path() + "\\With icon.lnk");
  ASSERT_TRUE(withIcon.loaded);
  EXPECT_EQ(target, withIcon.target);
  EXPECT_EQ(icon, withIcon.iconPath);
  EXPECT_EQ(0, withIcon.iconIndex);
  EXPECT_EQ(SW_SHOWNORMAL, withIcon.showCommand);
  EXPECT_EQ("", withIcon.arguments);
  EXPECT_EQ("", withIcon.workingDir);
  EXPECT_EQ("", withIcon.description);
  // 0 rather than the reader's 0xffff default shows that GetHotkey answered and the link holds no
  // hot key.
  EXPECT_EQ(0, withIcon.hotKey);

  // No icon location when the icon file is missing or not named.
  for (const std::string& missingIcon : {folder.path() + "\\missing.ico", std::string()}) {
    // Both passes write the same non-ASCII name, so the second pass overwrites the first, and the
    // name round-trips through the wide-path conversion in both directions.
    ASSERT_TRUE(CreateShortcut(folder.path(), "完全卸载.lnk", target, missingIcon, 0));
    auto noIcon = ReadShortcut(folder.path() + "\\完全卸载.lnk");
    ASSERT_TRUE(noIcon.loaded);
    EXPECT_EQ(target, noIcon.target);
    EXPECT_EQ("", noIcon.iconPath);
    EXPECT_EQ(SW_SHOWNORMAL, noIcon.showCommand);
  }
}

// An existing file that is not a shortcut is replaced. A file name that is too long, or a folder
// that does not exist, makes CreateShortcut return false.
TEST(CreateShortcutTest, OverwritesAndRejectsLongPaths) {
  TempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.path() + "\\Lumora.lnk", "not a shortcut"));
  EXPECT_TRUE(CreateShortcut(folder.path(), "Lumora.lnk", "C:\\KAVOEM\\Corvel.exe", "", 0));
  EXPECT_EQ("C:\\KAVOEM\\Corvel.exe", ReadShortcut(folder.path() + "\\Lumora.lnk").target);
  // 260 'x' characters plus ".lnk" give a 264-character name, past MAX_PATH (260) even before the
  // folder is added.
  EXPECT_FALSE(CreateShortcut(folder.path(), std::string(260, 'x') + ".lnk", "C:\\KAVOEM\\Corvel.exe", "", 0));
  EXPECT_FALSE(CreateShortcut(folder.path() + "\\missing folder", "Lumora.lnk", "C:\\KAVOEM\\Corvel.exe", "", 0));
}

// The all-users folders come from Shell Folders when they name existing folders. Otherwise the
// desktop falls back to the user's desktop, and the start menu falls back to the user's
// quick-launch folder.
TEST(ShortcutFolderTest, AllUsersFoldersFirstThenTheUsersOwn) {
  TempFolder folders;
  const std::string desktop = folders.path() + "\\Desktop";
  const std::string startMenu = folders.path() + "\\Start Menu";
  ASSERT_TRUE(::CreateDirectoryA(desktop.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(startMenu.c_str(), nullptr));
  {
    ScopedMachineHive hive(MachineLayout::kEmpty);
    hive.SetString(kShellFolders, "Common Desktop", desktop);
    hive.SetString(kShellFolders, "Common Start Menu", startMenu);
    EXPECT_EQ(desktop, GetDesktopShortcutFolder());
    EXPECT_EQ(startMenu, GetStartMenuShortcutFolder());
  }
  // These are read with no throwaway hive in place, so the expected fallbacks come from the prefix
  // itself.
  const std::string userDesktop = GetUserDesktopFolder();
  const std::string quickLaunch = GetQuickLaunchFolder();
  ASSERT_FALSE(userDesktop.empty());
  ASSERT_FALSE(quickLaunch.empty());
  {
    ScopedMachineHive hive(MachineLayout::kEmpty);  // neither value
    EXPECT_EQ(userDesktop, GetDesktopShortcutFolder());
    EXPECT_EQ(quickLaunch, GetStartMenuShortcutFolder());
  }
  {
    ScopedMachineHive hive(MachineLayout::kEmpty);  // values naming missing folders, or empty
    hive.SetString(kShellFolders, "Common Desktop", folders.path() + "\\gone");
    // An empty value is treated like a missing one, just as a path to a deleted folder is.
    hive.SetString(kShellFolders, "Common Start Menu", "");
    EXPECT_EQ(userDesktop, GetDesktopShortcutFolder());
    EXPECT_EQ(quickLaunch, GetStartMenuShortcutFolder());
  }
}

// With no Common Start Menu, a "Lumora" folder under quick launch receives the client and
// uninstaller shortcuts. Both point into the install folder and use its qelt.ico.
TEST(StartMenuShortcutsTest, ProductFolderUnderQuickLaunchWithoutCommonStartMenu) {
  TempFolder install;
  // The icon must exist, because CreateShortcut sets no icon location for a missing icon file.
  ASSERT_TRUE(WriteFileBytes(install.path() + "\\qelt.ico", "icon"));
  const std::string productFolder = GetQuickLaunchFolder() + "\\Lumora";
  // The product folder lives in the real prefix, so it is cleared first so that a leftover from an
  // earlier run cannot satisfy the checks.
  TempFolder::RemoveTree(productFolder);
  {
    ScopedMachineHive hive(MachineLayout::kEmpty);
    CreateStartMenuShortcuts(install.path());
  }
  auto client = ReadShortcut(productFolder + "\\Lumora.lnk");
  auto uninstall = ReadShortcut(productFolder + "\\完全卸载.lnk");
  // It is removed before the assertions, so a failing assertion does not leave shortcuts behind.
  TempFolder::RemoveTree(productFolder);
  ASSERT_TRUE(client.loaded);
  ASSERT_TRUE(uninstall.loaded);
  EXPECT_EQ(install.path() + "\\Corvel.exe", client.target);
  EXPECT_EQ(install.path() + "\\uninstal.exe", uninstall.target);
  EXPECT_EQ(install.path() + "\\qelt.ico", client.iconPath);
  EXPECT_EQ(install.path() + "\\qelt.ico", uninstall.iconPath);
}

// When a plain file already holds the product folder's name, no shortcut is created anywhere in
// the start menu.
TEST(StartMenuShortcutsTest, UnwritableFolderSkipsEverything) {
  TempFolder folders;
  // A file where the start menu's product folder should go.
  const std::string startMenu = folders.path() + "\\Start Menu";
  ASSERT_TRUE(::CreateDirectoryA(startMenu.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(startMenu + "\\Lumora", "a file"));
  ScopedMachineHive hive(MachineLayout::kEmpty);
  hive.SetString(kShellFolders, "Common Start Menu", startMenu);
  CreateStartMenuShortcuts("C:\\KAVOEM");
  EXPECT_EQ("a file", lumora::testing::ReadFileBytes(startMenu + "\\Lumora"));
  // The blocking file is the only entry, so no shortcut was placed directly in the start menu
  // either.
  EXPECT_EQ(1u, ListFiles(startMenu).size());
}

TEST(TaskbarPinTest, PinAndUnpinLogTheirOutcome) {
  ScopedLogCapture log;
  TempFolder folder;
  const std::string missing = folder.path() + "\\Missing.lnk";
  const std::string shortcut = folder.path() + "\\Lumora.lnk";
  ASSERT_TRUE(CreateShortcut(folder.path(), "Lumora.lnk", folder.path() + "\\Corvel.exe", "", 0));

  // A missing shortcut fails before any verb is tried and logs the "does not exist, pin failed"
  // line.
  EXPECT_FALSE(TaskbarPin(missing));
  // Wine's shell has no taskbar verbs (ShellExecute answers 31), so both
  // verbs fail here; Windows 7 would pin and unpin.
  EXPECT_FALSE(TaskbarPin(shortcut));
  EXPECT_FALSE(TaskbarUnpin(shortcut, false));
  EXPECT_TRUE(FileExists(shortcut));
  // With true the shortcut file is deleted after the unpin attempt, while false above left it in
  // place.
  EXPECT_FALSE(TaskbarUnpin(shortcut, true));
  EXPECT_FALSE(FileExists(shortcut));  // deleted whatever the verb answered

  const std::vector<std::string> expected = {
      "快捷方式【" + missing + "】不存在，pin失败！",
      "",  // a failed pin logs a line without text
      "快捷方式【" + shortcut + "】unpin失败！",
      "快捷方式【" + shortcut + "】unpin失败！",
  };
  EXPECT_EQ(expected, log.Messages());
}

// PinToTaskbar always deletes the quick-launch shortcut and tries to unpin both shortcuts, in
// quick-launch then desktop order. Only on a pin-capable version does it also try to pin the
// desktop shortcut. Both passes check the desktop shortcut absent and then present.
TEST(TaskbarPinTest, PinToTaskbarRemovesQuickLaunchShortcutAndPinsTheDesktopOne) {
  unsigned long major = 0, minor = 0, build = 0;
  GetNtVersion(&major, &minor, &build);
  // This decides whether a third log line, from the pin attempt, is expected.
  const bool pinVersion = IsTaskbarPinVersion(major, minor);
  TempFolder desktop;
  const std::string quickLaunch = GetQuickLaunchFolder();
  ASSERT_FALSE(quickLaunch.empty());
  // A fresh prefix may not have the quick-launch folder yet, so a folder that already exists is
  // accepted.
  ASSERT_TRUE(::CreateDirectoryA(quickLaunch.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string quickLaunchShortcut = quickLaunch + "\\Lumora.lnk";
  const std::string desktopShortcut = desktop.path() + "\\Lumora.lnk";

  for (bool desktopShortcutExists : {false, true}) {
    ScopedLogCapture log;
    ScopedMachineHive hive(MachineLayout::kEmpty);
    hive.SetString(kShellFolders, "Common Desktop", desktop.path());
    // The shortcut is recreated on each pass because PinToTaskbar deleted it on the previous one.
    ASSERT_TRUE(CreateShortcut(quickLaunch, "Lumora.lnk", "C:\\Old\\Corvel.exe", "", 0));
    if (desktopShortcutExists) {
      ASSERT_TRUE(CreateShortcut(desktop.path(), "Lumora.lnk", "C:\\KAVOEM\\Corvel.exe", "", 0));
    }

    PinToTaskbar();

    EXPECT_FALSE(FileExists(quickLaunchShortcut));
    // The desktop shortcut is never deleted: it exists afterwards exactly when it existed before.
    EXPECT_EQ(desktopShortcutExists, FileExists(desktopShortcut));
    auto messages = log.Messages();
    ASSERT_GE(messages.size(), 2u);
    // Under Wine the taskbar verbs fail, so both unpins are logged as failed.
    EXPECT_EQ("快捷方式【" + quickLaunchShortcut + "】unpin失败！", messages[0]);
    EXPECT_EQ("快捷方式【" + desktopShortcut + "】unpin失败！", messages[1]);
    if (!pinVersion) {
      // Without pin support, only the two unpin lines are logged.
      EXPECT_EQ(2u, messages.size());
    } else if (!desktopShortcutExists) {
      ASSERT_EQ(3u, messages.size());
      // Pinning a desktop shortcut that does not exist logs the "does not exist" line instead of
      // trying the verb.
      EXPECT_EQ("快捷方式【" + desktopShortcut + "】不存在，pin失败！", messages[2]);
    } else {
      ASSERT_EQ(3u, messages.size());
      EXPECT_EQ("", messages[2]);  // the failed pin's line has no text
    }
  }
}

}  // namespace
