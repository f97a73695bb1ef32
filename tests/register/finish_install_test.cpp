// The finish steps as a whole, in a throwaway machine hive whose Shell
// Folders point at temp folders. Where the registrations land on 64-bit
// Windows is checked against the real WOW64 view by registry_test.cpp and
// client_signature_test.cpp.
#include "register/finish_install.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/system_folders.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"
#include "tests/register/registration_test_support.h"
#include "tests/register/shortcut_reader.h"

namespace {

using lumora::testing::DwordBytes;
using lumora::testing::FileExists;
using lumora::testing::ListFiles;
using lumora::testing::MachineLayout;
using lumora::testing::ReadFileBytes;
using lumora::testing::ReadValues;
using lumora::testing::RegValue;
using lumora::testing::ScopedLogCapture;
using lumora::testing::ScopedMachineHive;
using lumora::testing::SzBytes;
using lumora::testing::TempFolder;

// Read from the throwaway hive; SetUp points its Common Desktop and Common Start Menu values at
// temp folders.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Uninstall entry in which DisplayVersion and EstimatedSize are checked.
const char kEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}";
// The plain Run key, since the hive is laid out like 32-bit Windows.
const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A machine as on 32-bit Windows with all-users folders in a temp folder and
// an install folder holding a signed client launcher.
class FinishInstallTest : public ::testing::Test {
 protected:
  // The two folders must exist before the hive names them. main.exe is the signed client, so the
  // autostart signature check passes.
  void SetUp() override {
    m_desktop = m_folders.path() + "\\Desktop";
    m_startMenu = m_folders.path() + "\\Start Menu";
    ASSERT_TRUE(::CreateDirectoryA(m_desktop.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(m_startMenu.c_str(), nullptr));
    m_hive.SetString(kShellFolders, "Common Desktop", m_desktop);
    m_hive.SetString(kShellFolders, "Common Start Menu", m_startMenu);
    const std::string signedClient = lumora::testing::TestProgramDir() + "\\signed\\client_signed.exe";
    ASSERT_TRUE(::CopyFileA(signedClient.c_str(), (m_install.path() + "\\main.exe").c_str(), FALSE));
  }

  // Returns the first value with this exact name, or nullptr.
  const RegValue* FindValue(const std::vector<RegValue>& values, const char* name) {
    for (const RegValue& value : values)
      if (value.name == name) return &value;
    return nullptr;
  }

  TempFolder m_folders;
  TempFolder m_install;
  std::string m_desktop;
  std::string m_startMenu;
  ScopedLogCapture m_log;
  // Declared last, so it is built after the temp folders and the log capture and destroyed before
  // them.
  ScopedMachineHive m_hive{MachineLayout::kWindows32, true};
};

TEST_F(FinishInstallTest, NothingSelectedStillWritesEntryAndCustomIni) {
  FinishOptions options;
  options.fAppSizeMB = 35.0f;
  // With no option set, custom.ini still gets all three flags as 0 and the uninstall entry is
  // written. 35 MB is stored as 35 × 1024 = 35840 kB.
  EXPECT_EQ(1, RunFinishSteps(m_install.path(), options));
  EXPECT_TRUE(ListFiles(m_desktop).empty());
  EXPECT_FALSE(FileExists(m_startMenu + "\\Lumora"));
  EXPECT_TRUE(ReadValues(m_hive.root(), kRunKey).empty());
  EXPECT_TRUE(m_log.Messages().empty());  // no pin attempted
  EXPECT_EQ("[QuickLink]\r\nbCreateDesktop=0\r\nbCreateStartMenu=0\r\nbCreateTaskBar=0\r\n",
            ReadFileBytes(m_install.path() + "\\custom.ini"));
  auto entry = ReadValues(m_hive.root(), kEntry);
  const RegValue* version = FindValue(entry, "DisplayVersion");
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(SzBytes("."), version->data);  // no build_info.ini
  const RegValue* size = FindValue(entry, "EstimatedSize");
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(DwordBytes(35840), size->data);
}

TEST_F(FinishInstallTest, CustomIniForTheOptionCombinations) {
  // startOn never appears in custom.ini. bCreateTaskBar is 1 only when taskBar and pinSupported
  // are both set, as the second case shows.
  struct Case {
    bool desktop, startMenu, taskBar, startOn;
    int pinSupported;
    const char* expected;
  } cases[] = {
      {true, true, true, true, 1,
       "[QuickLink]\r\nbCreateDesktop=1\r\nbCreateStartMenu=1\r\nbCreateTaskBar=1\r\n"},
      {true, false, true, false, 0,  // pinning not offered on this system
       "[QuickLink]\r\nbCreateDesktop=1\r\nbCreateStartMenu=0\r\nbCreateTaskBar=0\r\n"},
      {false, true, false, true, 1,
       "[QuickLink]\r\nbCreateDesktop=0\r\nbCreateStartMenu=1\r\nbCreateTaskBar=0\r\n"},
      {false, false, true, false, 1,
       "[QuickLink]\r\nbCreateDesktop=0\r\nbCreateStartMenu=0\r\nbCreateTaskBar=1\r\n"},
  };
  for (const Case& c : cases) {
    FinishOptions options;
    options.bDesktop = c.desktop;
    options.bStartMenu = c.startMenu;
    options.bTaskBar = c.taskBar;
    options.bStartOn = c.startOn;
    options.bPinSupported = c.pinSupported;
    // Every case runs in the same install folder, so each run must rewrite custom.ini rather than
    // add to it.
    EXPECT_EQ(1, RunFinishSteps(m_install.path(), options));
    EXPECT_EQ(c.expected, ReadFileBytes(m_install.path() + "\\custom.ini"));
  }
}

TEST_F(FinishInstallTest, PinIsSkippedWhenTheSystemDoesNotOfferIt) {
  FinishOptions options;
  options.bTaskBar = true;
  options.bPinSupported = 0;
  // With pinning not offered, the task-bar option causes no unpin or pin attempt and so no log
  // message.
  RunFinishSteps(m_install.path(), options);
  EXPECT_TRUE(m_log.Messages().empty());
  options.bPinSupported = 1;
  RunFinishSteps(m_install.path(), options);
  // Both unpins fail (there is nothing to unpin); no desktop shortcut was
  // made, so where the version offers pinning the pin reports it missing.
  char appData[MAX_PATH] = {};
  // The Quick Launch shortcut is expected under the current user's APPDATA.
  ASSERT_NE(0u, ::GetEnvironmentVariableA("APPDATA", appData, MAX_PATH));
  const std::string quickLaunch =
      std::string(appData) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Lumora.lnk";
  const std::string desktop = m_desktop + "\\Lumora.lnk";
  std::vector<std::string> expected = {
      "快捷方式【" + quickLaunch + "】unpin失败！",
      "快捷方式【" + desktop + "】unpin失败！",
  };
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // RtlGetVersion returns the uncapped version, unlike GetVersionEx for a program without a
  // supported-OS list. The cast through void(*)() converts the FARPROC to the function type.
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(nullptr, rtlGetVersion);
  ASSERT_EQ(0, rtlGetVersion(&version));
  // Versions 6.0 to 6.3 (Vista to 8.1) are the ones the finish pins on.
  if (version.dwMajorVersion == 6 && version.dwMinorVersion <= 3) {
    expected.push_back("快捷方式【" + desktop + "】不存在，pin失败！");
  }
  // The order is fixed: Quick Launch unpin, desktop unpin, then the pin.
  EXPECT_EQ(expected, m_log.Messages());
}

TEST_F(FinishInstallTest, RunningTwiceLeavesOneShortcutOfEach) {
  FinishOptions options;
  options.bDesktop = true;
  options.bStartMenu = true;
  options.bStartOn = true;
  options.fAppSizeMB = 0.0f;
  RunFinishSteps(m_install.path(), options);
  RunFinishSteps(m_install.path(), options);
  // The second run must replace shortcuts, not add to them.
  EXPECT_EQ(std::vector<std::string>{"Lumora.lnk"}, ListFiles(m_desktop));
  auto startMenuFiles = ListFiles(m_startMenu + "\\Lumora");
  // Sorted so the comparison does not depend on listing order.
  std::sort(startMenuFiles.begin(), startMenuFiles.end());
  EXPECT_EQ((std::vector<std::string>{"Lumora.lnk", "完全卸载.lnk"}), startMenuFiles);
  // No icon file in the install folder: shortcuts without icon location.
  auto desktopShortcut = lumora::testing::ReadShortcut(m_desktop + "\\Lumora.lnk");
  // The desktop shortcut targets Corvel.exe in the install folder, not main.exe.
  EXPECT_EQ(m_install.path() + "\\Corvel.exe", desktopShortcut.target);
  EXPECT_EQ("", desktopShortcut.iconPath);

  auto run = ReadValues(m_hive.root(), kRunKey);
  ASSERT_EQ(1u, run.size());
  EXPECT_EQ("KAV_Starter", run[0].name);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), run[0].type);
  EXPECT_EQ(SzBytes(m_install.path() + "\\main.exe"), run[0].data);
  // A size of 0 leaves EstimatedSize out of the entry.
  EXPECT_EQ(nullptr, FindValue(ReadValues(m_hive.root(), kEntry), "EstimatedSize"));  // size 0
}

TEST_F(FinishInstallTest, AutostartIsRewrittenWithTheLatestFolder) {
  TempFolder second;
  ASSERT_TRUE(::CopyFileA((m_install.path() + "\\main.exe").c_str(), (second.path() + "\\main.exe").c_str(), FALSE));
  FinishOptions options;
  options.bStartOn = true;
  RunFinishSteps(m_install.path(), options);
  // The second run points the single Run value at the newer folder's main.exe.
  RunFinishSteps(second.path(), options);
  auto run = ReadValues(m_hive.root(), kRunKey);
  ASSERT_EQ(1u, run.size());
  EXPECT_EQ(SzBytes(second.path() + "\\main.exe"), run[0].data);
  // Without the option the value stays as it is.
  options.bStartOn = false;
  RunFinishSteps(m_install.path(), options);
  EXPECT_EQ(SzBytes(second.path() + "\\main.exe"), ReadValues(m_hive.root(), kRunKey)[0].data);
}

// Megabytes times 1024, truncated and kept to 32 bits: 4194305 × 1024 = 2^32 + 1024, which wraps
// to 1024.
TEST(EstimatedSizeTest, MegabytesToKilobytesTruncated) {
  EXPECT_EQ(0u, EstimatedSizeKb(0.0f));
  EXPECT_EQ(35840u, EstimatedSizeKb(35.0f));
  EXPECT_EQ(512u, EstimatedSizeKb(0.5f));
  EXPECT_EQ(1u, EstimatedSizeKb(0.001f));     // 1.024 kB
  EXPECT_EQ(0u, EstimatedSizeKb(4194304.0f));  // 2^32 kB: low 32 bits
  EXPECT_EQ(1024u, EstimatedSizeKb(4194305.0f));
}

}  // namespace
