// Registry key object, uninstall entry and earlier-installation lookup, in
// throwaway machine hives laid out as on 32-bit and on 64-bit Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "register/campaign.h"
#include "register/registry_key.h"
#include "register/uninstall_entry.h"
#include "tests/register/registration_test_support.h"

namespace {

using lumora::testing::DwordBytes;
using lumora::testing::MachineLayout;
using lumora::testing::ReadValues;
using lumora::testing::RegValue;
using lumora::testing::ScopedMachineHive;
using lumora::testing::SzBytes;

const char kWowUninstall[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kPlainUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kProductKey[] = "{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}";

std::string EntryPath(const char* parent) { return std::string(parent) + "\\" + kProductKey; }

std::vector<std::string> g_writtenNames;
void RecordValueWrite(const char* name) { g_writtenNames.push_back(name); }

// Records the names of the values written, in order, for the test's lifetime.
class ScopedWriteRecorder {
 public:
  ScopedWriteRecorder() {
    g_writtenNames.clear();
    lumora::SetValueWriteObserverForTesting(RecordValueWrite);
  }
  ~ScopedWriteRecorder() { lumora::SetValueWriteObserverForTesting(nullptr); }
  const std::vector<std::string>& names() const { return g_writtenNames; }
};

// `expected` lists the values in the order they must be written; the
// registry is compared by name, since it may enumerate in another order.
void ExpectValues(const std::vector<RegValue>& expected, const std::vector<RegValue>& actual,
                  const std::vector<std::string>& writeOrder) {
  std::vector<std::string> expectedOrder;
  for (const RegValue& value : expected) expectedOrder.push_back(value.name);
  EXPECT_EQ(expectedOrder, writeOrder);
  ASSERT_EQ(expected.size(), actual.size());
  for (const RegValue& want : expected) {
    auto it = std::find_if(actual.begin(), actual.end(), [&](const RegValue& v) { return v.name == want.name; });
    ASSERT_NE(actual.end(), it) << want.name;
    EXPECT_EQ(want.type, it->type) << want.name;
    EXPECT_EQ(want.data, it->data) << want.name;
  }
}

int SubkeyCount(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD count = 0;
  ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  ::RegCloseKey(key);
  return static_cast<int>(count);
}

TEST(RegistryKeyTest, OpenCreateDeleteClose) {
  ScopedMachineHive hive(MachineLayout::kEmpty);
  lumora::CRegistryKey key;
  EXPECT_EQ(ERROR_SUCCESS, key.Close());  // nothing held
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", KEY_READ));
  EXPECT_FALSE(key.IsOpen());
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Child", KEY_READ | KEY_WRITE));
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Parent\\Child"));
  ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent", KEY_READ));  // replaces the held key
  EXPECT_EQ(ERROR_SUCCESS, key.DeleteSubKey("Child"));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Parent\\Child"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.DeleteSubKey("Child"));
  EXPECT_EQ(ERROR_SUCCESS, key.Close());
  EXPECT_EQ(ERROR_SUCCESS, key.Close());
  EXPECT_EQ(ERROR_INVALID_HANDLE, key.DeleteSubKey("Child"));
  // The export is looked up once for the whole process.
  EXPECT_EQ(1, lumora::RegDeleteKeyExLookupCountForTesting());
}

TEST(RegistryKeyTest, ReadsStringTypesOnly) {
  ScopedMachineHive hive(MachineLayout::kEmpty);
  hive.SetString("SOFTWARE\\Values", "sz", "C:\\a b\\uninstal.exe");
  hive.SetValue("SOFTWARE\\Values", "expand", REG_EXPAND_SZ, "%TEMP%\\x", 10);
  DWORD number = 7;
  hive.SetValue("SOFTWARE\\Values", "dword", REG_DWORD, &number, sizeof(number));
  hive.SetValue("SOFTWARE\\Values", "empty", REG_SZ, "", 0);
  std::string tooLong(300, 'x');
  hive.SetString("SOFTWARE\\Values", "long", tooLong);
  lumora::CRegistryKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Values", KEY_READ));
  std::string text = "stale";
  EXPECT_EQ(ERROR_SUCCESS, key.ReadString("sz", text));
  EXPECT_EQ("C:\\a b\\uninstal.exe", text);
  EXPECT_EQ(ERROR_SUCCESS, key.ReadString("expand", text));
  EXPECT_EQ("%TEMP%\\x", text);
  EXPECT_EQ(ERROR_SUCCESS, key.ReadString("empty", text));
  EXPECT_EQ("", text);
  EXPECT_NE(ERROR_SUCCESS, key.ReadString("dword", text));
  EXPECT_EQ("", text);
  EXPECT_NE(ERROR_SUCCESS, key.ReadString("long", text));
  EXPECT_EQ("", text);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadString("missing", text));
}

struct LayoutCase {
  MachineLayout layout;
  const char* usedParent;
  const char* otherParent;  // nullptr when it does not exist
};

class UninstallEntryTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(UninstallEntryTest, WritesTheEntryUnderTheFirstParentThatOpens) {
  const LayoutCase& c = GetParam();
  ScopedMachineHive hive(c.layout);
  ASSERT_EQ(26888, g_nCampaignId);
  const std::string installDir = "C:\\Program Files\\测试\\KAVOEM";
  ScopedWriteRecorder recorder;
  EXPECT_EQ(1, WriteUninstallEntry(installDir, "2.9.5", 35840));
  const std::string uninstaller = installDir + "\\uninstal.exe";
  ExpectValues(
      {
          {"DisplayName", REG_SZ, SzBytes("Lumora")},
          {"DisplayIcon", REG_SZ, SzBytes(uninstaller)},
          {"DisplayVersion", REG_SZ, SzBytes("2.9.5")},
          {"EstimatedSize", REG_DWORD, std::string("\x00\x8c\x00\x00", 4)},
          {"UninstallString", REG_SZ, SzBytes(uninstaller)},
          {"Publisher", REG_SZ, SzBytes("Kavren Advisory Co., Ltd.")},
          {"OriProductID", REG_DWORD, std::string("\x08\x69\x00\x00", 4)},
      },
      ReadValues(hive.root(), EntryPath(c.usedParent)), recorder.names());
  if (c.otherParent) {
    EXPECT_FALSE(hive.KeyExists(EntryPath(c.otherParent)));
  }

  std::string found;
  EXPECT_NE(0, FindInstalledUninstallString(found));
  EXPECT_EQ(uninstaller, found);
}

TEST_P(UninstallEntryTest, SecondInstallationReplacesTheWholeEntry) {
  const LayoutCase& c = GetParam();
  ScopedMachineHive hive(c.layout);
  EXPECT_EQ(1, WriteUninstallEntry("C:\\First", "1.0.0", 100));
  hive.SetString(EntryPath(c.usedParent), "Extra", "left by someone else");
  ScopedWriteRecorder recorder;
  EXPECT_EQ(1, WriteUninstallEntry("D:\\Second", "", 0));
  ExpectValues(
      {
          {"DisplayName", REG_SZ, SzBytes("Lumora")},
          {"DisplayIcon", REG_SZ, SzBytes("D:\\Second\\uninstal.exe")},
          {"UninstallString", REG_SZ, SzBytes("D:\\Second\\uninstal.exe")},
          {"Publisher", REG_SZ, SzBytes("Kavren Advisory Co., Ltd.")},
          {"OriProductID", REG_DWORD, DwordBytes(26888)},
      },
      ReadValues(hive.root(), EntryPath(c.usedParent)), recorder.names());
  EXPECT_EQ(1, SubkeyCount(hive.root(), c.usedParent));
}

INSTANTIATE_TEST_SUITE_P(Layouts, UninstallEntryTest,
                         ::testing::Values(LayoutCase{MachineLayout::kWindows32, kPlainUninstall, nullptr},
                                           LayoutCase{MachineLayout::kWindows64, kWowUninstall, kPlainUninstall}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return info.param.layout == MachineLayout::kWindows32 ? "Windows32" : "Windows64";
                         });

TEST(UninstallEntryTest, NoParentWritesNothing) {
  ScopedMachineHive hive(MachineLayout::kEmpty);
  EXPECT_EQ(0, WriteUninstallEntry("C:\\KAVOEM", ".", 1));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Microsoft\\Windows"));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Wow6432Node"));
}

TEST(UninstallEntryTest, DisplayVersionDotIsWritten) {
  ScopedMachineHive hive(MachineLayout::kWindows64);
  ScopedWriteRecorder recorder;
  EXPECT_EQ(1, WriteUninstallEntry("C:\\KAVOEM", ".", 0));
  // No EstimatedSize for size 0.
  ExpectValues(
      {
          {"DisplayName", REG_SZ, SzBytes("Lumora")},
          {"DisplayIcon", REG_SZ, SzBytes("C:\\KAVOEM\\uninstal.exe")},
          {"DisplayVersion", REG_SZ, SzBytes(".")},
          {"UninstallString", REG_SZ, SzBytes("C:\\KAVOEM\\uninstal.exe")},
          {"Publisher", REG_SZ, SzBytes("Kavren Advisory Co., Ltd.")},
          {"OriProductID", REG_DWORD, DwordBytes(26888)},
      },
      ReadValues(hive.root(), EntryPath(kWowUninstall)), recorder.names());
}

struct LookupCase {
  const char* name;
  MachineLayout layout;
  const char* wowValue;    // nullptr: no entry key; "<none>": key without the value
  const char* plainValue;  // same
  DWORD wowType;
  const char* expected;
};

TEST(FindInstalledUninstallStringTest, WowEntryFirstThenPlain) {
  const LookupCase cases[] = {
      {"both", MachineLayout::kWindows64, "C:\\A\\uninstal.exe", "C:\\B\\uninstal.exe", REG_SZ, "C:\\A\\uninstal.exe"},
      {"wow empty", MachineLayout::kWindows64, "", "C:\\B\\uninstal.exe", REG_SZ, "C:\\B\\uninstal.exe"},
      {"wow value missing", MachineLayout::kWindows64, "<none>", "C:\\B\\uninstal.exe", REG_SZ, "C:\\B\\uninstal.exe"},
      {"wow not a string", MachineLayout::kWindows64, "C:\\A", "C:\\B\\uninstal.exe", REG_BINARY, "C:\\B\\uninstal.exe"},
      {"wow expand string", MachineLayout::kWindows64, "C:\\A\\uninstal.exe", nullptr, REG_EXPAND_SZ, "C:\\A\\uninstal.exe"},
      {"only wow", MachineLayout::kWindows64, "C:\\A\\uninstal.exe", nullptr, REG_SZ, "C:\\A\\uninstal.exe"},
      {"32-bit Windows", MachineLayout::kWindows32, nullptr, "C:\\B\\uninstal.exe", REG_SZ, "C:\\B\\uninstal.exe"},
      {"both empty", MachineLayout::kWindows64, "", "", REG_SZ, ""},
      {"nothing", MachineLayout::kWindows64, nullptr, nullptr, REG_SZ, ""},
      {"no parents", MachineLayout::kEmpty, nullptr, nullptr, REG_SZ, ""},
  };
  for (const LookupCase& c : cases) {
    ScopedMachineHive hive(c.layout);
    auto put = [&](const char* parent, const char* value, DWORD type) {
      if (!value) return;
      hive.CreateKey(EntryPath(parent));
      if (std::string(value) == "<none>") return;
      hive.SetValue(EntryPath(parent), "UninstallString", type, value, static_cast<DWORD>(strlen(value) + 1));
    };
    put(kWowUninstall, c.wowValue, c.wowType);
    put(kPlainUninstall, c.plainValue, REG_SZ);
    std::string found = "stale";
    int result = FindInstalledUninstallString(found);
    EXPECT_EQ(c.expected, found) << c.name;
    EXPECT_EQ(found.empty() ? 0 : 1, result != 0 ? 1 : 0) << c.name;
  }
}

}  // namespace
