/*
 * Tests the folder and string helpers. It checks the module and Config folders against the test
 * program's own location, a fixed default install folder, and the user's desktop and Quick Launch
 * folders. It also covers the registry lookup behind shell-folder paths,
 * MakeSureDirectoryPathExists, and ANSI conversions under code page 936. ShellFolderLookupOrder
 * writes and then deletes values under HKEY_LOCAL_MACHINE, so it needs write access there.
 */
#include "common/system_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/make_dirs.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"

namespace {

TEST(SystemFoldersTest, ModuleAndConfigFolders) {
  EXPECT_EQ(lumora::testing::TestProgramDir(), GetModuleDir());
  EXPECT_EQ(lumora::testing::TestProgramDir() + "\\Config", GetConfigDir());
}

TEST(SystemFoldersTest, DefaultInstallFolderIsFixed) {
  ::SetEnvironmentVariableA("SystemDrive", "D:");
  EXPECT_EQ("C:\\KAVOEM", GetDefaultInstallDir());
}

TEST(SystemFoldersTest, UserFolders) {
  std::string desktop = GetUserDesktopFolder();
  ASSERT_FALSE(desktop.empty());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(desktop.c_str()));
  std::string quickLaunch = GetQuickLaunchFolder();
  const char kSuffix[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
  ASSERT_GT(quickLaunch.size(), strlen(kSuffix));
  EXPECT_EQ(kSuffix, quickLaunch.substr(quickLaunch.size() - strlen(kSuffix)));
}

// Shell-folder values come from the plain key first, then the Wow6432Node one.
TEST(SystemFoldersTest, ShellFolderLookupOrder) {
  const char kPlain[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const char kWow[] = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // The process id in the value name keeps concurrent runs from sharing a value.
  const std::string name = "Lumora Test " + std::to_string(::GetCurrentProcessId());
  auto set = [&](const char* keyPath, const char* value) {
    lumora::ScopedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyA(HKEY_LOCAL_MACHINE, keyPath, key.put()));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(value), strlen(value) + 1));
  };
  auto remove = [&](const char* keyPath) {
    lumora::ScopedRegKey key;
    if (::RegOpenKeyA(HKEY_LOCAL_MACHINE, keyPath, key.put()) == ERROR_SUCCESS)
      ::RegDeleteValueA(key.get(), name.c_str());
  };

  // Empty when neither key holds the value. Next, the Wow6432Node value alone is used, and once
  // the plain key has one, the plain value wins.
  EXPECT_EQ("", GetShellFolderPath(name.c_str()));
  set(kWow, "C:\\wow");
  EXPECT_EQ("C:\\wow", GetShellFolderPath(name.c_str()));
  set(kPlain, "C:\\\xb9\xab\xb9\xb2");  // GBK text comes back as written
  EXPECT_EQ("C:\\\xb9\xab\xb9\xb2", GetShellFolderPath(name.c_str()));
  remove(kPlain);
  remove(kWow);
  EXPECT_EQ("", GetShellFolderPath(name.c_str()));
}

TEST(MakeSureDirectoryPathExistsTest, CreatesEveryFolderBeforeTheLastSeparator) {
  lumora::testing::TempFolder temp;
  // The doubled backslash gives an empty segment that must be skipped. Only folders before the
  // last separator are made, so file.txt is not created.
  std::string file = temp.path() + "\\a\\\xd6\xd0\xce\xc4\\\\c\\file.txt";
  EXPECT_EQ(1, MakeSureDirectoryPathExists(file.c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((temp.path() + "\\a\\\xd6\xd0\xce\xc4\\c").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(file.c_str()));
  // A trailing backslash makes the last segment, y, a folder to create.
  EXPECT_EQ(1, MakeSureDirectoryPathExists((temp.path() + "\\x\\y\\").c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((temp.path() + "\\x\\y").c_str()));
  // A file in the way.
  std::string blocker = temp.path() + "\\blocked";
  // The unnamed handle closes at the end of this statement, leaving a file named blocked that the
  // path must pass through.
  lumora::ScopedFileHandle(::CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  EXPECT_EQ(0, MakeSureDirectoryPathExists((blocker + "\\z\\f").c_str()));
}

TEST(StringsTest, AnsiCodePage936RoundTrip) {
  // The expected byte strings only hold for code page 936, so that is checked first.
  EXPECT_EQ(936u, ::GetACP());
  EXPECT_EQ(L"\x4e2d\x6587 ok", lumora::ToWide("\xd6\xd0\xce\xc4 ok"));
  EXPECT_EQ("\xd6\xd0\xce\xc4 ok", lumora::ToNarrow(L"\x4e2d\x6587 ok"));
  EXPECT_EQ("", lumora::ToWide("").empty() ? "" : "x");
  EXPECT_EQ("n=42 s=abc", lumora::StringPrintf("n=%d s=%s", 42, "abc"));
  // 5000 characters checks that a long result comes back whole.
  std::string big(5000, 'x');
  EXPECT_EQ(big + "!", lumora::StringPrintf("%s!", big.c_str()));
}

}  // namespace
