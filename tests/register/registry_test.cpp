// Registry key object, uninstall entry and earlier-installation lookup: on
// 64-bit Windows against the prefix's real machine hive, which this 32-bit
// process sees through WOW64 as a 32-bit installer does; on 32-bit Windows
// (and with no parents at all) in throwaway hives laid out that way.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "register/campaign.h"
#include "register/registry_key.h"
#include "register/uninstall_entry.h"
#include "tests/register/registration_test_support.h"

namespace {

using lumora::testing::DwordBytes;
using lumora::testing::FindValue;
using lumora::testing::MachineLayout;
using lumora::testing::ReadValues;
using lumora::testing::RegValue;
using lumora::testing::ScopedMachineHive;
using lumora::testing::ScopedWow64Machine;
using lumora::testing::SzBytes;

constexpr REGSAM k32 = ScopedWow64Machine::k32;
constexpr REGSAM k64 = ScopedWow64Machine::k64;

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

// The two machines the product is installed on: 32-bit Windows (a throwaway
// hive with the plain paths only) and 64-bit Windows (the real WOW64 view).
// Each says where the entry must land and where it must not appear, as a
// 64-bit tool reads the machine.
class InstallMachine {
 public:
  explicit InstallMachine(bool windows64) {
    if (windows64) {
      m_wow64.reset(new ScopedWow64Machine);
    } else {
      m_hive.reset(new ScopedMachineHive(MachineLayout::kWindows32));
    }
  }
  std::vector<RegValue> EntryValues() const {
    return m_wow64 ? m_wow64->Values(k64, EntryPath(kWowUninstall)) : ReadValues(m_hive->root(), EntryPath(kPlainUninstall));
  }
  bool EntryElsewhere() const {
    return m_wow64 ? m_wow64->KeyExists(k64, EntryPath(kPlainUninstall)) : m_hive->KeyExists(EntryPath(kWowUninstall));
  }
  void SetEntryString(const char* name, const char* text) {
    if (m_wow64) {
      m_wow64->SetString(k64, EntryPath(kWowUninstall), name, text);
    } else {
      m_hive->SetString(EntryPath(kPlainUninstall), name, text);
    }
  }

 private:
  std::unique_ptr<ScopedWow64Machine> m_wow64;
  std::unique_ptr<ScopedMachineHive> m_hive;
};

class UninstallEntryTest : public ::testing::TestWithParam<bool> {};

TEST_P(UninstallEntryTest, WritesTheEntryWhereA32BitInstallerLands) {
  InstallMachine machine(GetParam());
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
      machine.EntryValues(), recorder.names());
  EXPECT_FALSE(machine.EntryElsewhere());

  std::string found;
  EXPECT_NE(0, FindInstalledUninstallString(found));
  EXPECT_EQ(uninstaller, found);
}

TEST_P(UninstallEntryTest, SecondInstallationReplacesTheWholeEntry) {
  InstallMachine machine(GetParam());
  EXPECT_EQ(1, WriteUninstallEntry("C:\\First", "1.0.0", 100));
  machine.SetEntryString("Extra", "left by someone else");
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
      machine.EntryValues(), recorder.names());
  EXPECT_FALSE(machine.EntryElsewhere());
}

INSTANTIATE_TEST_SUITE_P(Machines, UninstallEntryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Windows64" : "Windows32";
                         });

TEST(UninstallEntryTest, NoParentWritesNothing) {
  ScopedMachineHive hive(MachineLayout::kEmpty);
  EXPECT_EQ(0, WriteUninstallEntry("C:\\KAVOEM", ".", 1));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Microsoft\\Windows"));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Wow6432Node"));
}

TEST(UninstallEntryTest, DisplayVersionDotIsWritten) {
  ScopedWow64Machine machine;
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
      machine.Values(k64, EntryPath(kWowUninstall)), recorder.names());
}

// On 64-bit Windows both paths a 32-bit process opens name one key, the
// 32-bit view's entry (SOFTWARE\Wow6432Node as 64-bit programs see it);
// what a 64-bit installation wrote to the 64-bit view stays out of sight.
TEST(FindInstalledUninstallStringTest, Windows64SeesOnlyThe32BitView) {
  ScopedWow64Machine machine;
  const std::string entry = EntryPath(kPlainUninstall);
  // The literal Wow6432Node path is the 32-bit view's entry too.
  machine.SetString(k64, EntryPath(kWowUninstall), "UninstallString", "C:\\A\\uninstal.exe");
  const std::vector<RegValue> seen = machine.Values(k32, entry);
  const RegValue* same = FindValue(seen, "UninstallString");
  ASSERT_NE(nullptr, same);
  EXPECT_EQ(SzBytes("C:\\A\\uninstal.exe"), same->data);

  struct Case {
    const char* name;
    const char* view32;  // nullptr: no entry key; "<none>": key without the value
    DWORD type32;
    const char* view64;
    const char* expected;
  } cases[] = {
      {"32-bit view", "C:\\A\\uninstal.exe", REG_SZ, nullptr, "C:\\A\\uninstal.exe"},
      {"both views", "C:\\A\\uninstal.exe", REG_SZ, "C:\\B\\uninstal.exe", "C:\\A\\uninstal.exe"},
      {"expand string", "C:\\A\\uninstal.exe", REG_EXPAND_SZ, "C:\\B\\uninstal.exe", "C:\\A\\uninstal.exe"},
      {"only a 64-bit installation", nullptr, REG_SZ, "C:\\B\\uninstal.exe", ""},
      {"32-bit view empty", "", REG_SZ, "C:\\B\\uninstal.exe", ""},
      {"32-bit view without the value", "<none>", REG_SZ, "C:\\B\\uninstal.exe", ""},
      {"32-bit view not a string", "C:\\A", REG_BINARY, "C:\\B\\uninstal.exe", ""},
      {"nothing", nullptr, REG_SZ, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedWow64Machine clean;
    auto put = [&](REGSAM view, const char* value, DWORD type) {
      if (!value) return;
      clean.CreateKey(view, entry);
      if (std::string(value) == "<none>") return;
      clean.SetValue(view, entry, "UninstallString", type, value, static_cast<DWORD>(strlen(value) + 1));
    };
    put(k32, c.view32, c.type32);
    put(k64, c.view64, REG_SZ);
    std::string found = "stale";
    int result = FindInstalledUninstallString(found);
    EXPECT_EQ(c.expected, found) << c.name;
    EXPECT_EQ(found.empty() ? 0 : 1, result != 0 ? 1 : 0) << c.name;
  }
}

// On 32-bit Windows only the plain path exists: the Wow6432Node path fails
// to open and the plain one answers. (A key literally named Wow6432Node on
// 32-bit Windows cannot be laid out here: in the 32-bit view of a 64-bit
// prefix that path component names the plain key.)
TEST(FindInstalledUninstallStringTest, Windows32PlainPathAnswers) {
  struct Case {
    const char* name;
    MachineLayout layout;
    const char* value;  // nullptr: no entry key; "<none>": key without the value
    DWORD type;
    const char* expected;
  } cases[] = {
      {"string", MachineLayout::kWindows32, "C:\\B\\uninstal.exe", REG_SZ, "C:\\B\\uninstal.exe"},
      {"expand string", MachineLayout::kWindows32, "C:\\B\\uninstal.exe", REG_EXPAND_SZ, "C:\\B\\uninstal.exe"},
      {"empty", MachineLayout::kWindows32, "", REG_SZ, ""},
      {"value missing", MachineLayout::kWindows32, "<none>", REG_SZ, ""},
      {"not a string", MachineLayout::kWindows32, "C:\\B", REG_BINARY, ""},
      {"nothing", MachineLayout::kWindows32, nullptr, REG_SZ, ""},
      {"no parents", MachineLayout::kEmpty, nullptr, REG_SZ, ""},
  };
  for (const auto& c : cases) {
    ScopedMachineHive hive(c.layout);
    if (c.value) {
      hive.CreateKey(EntryPath(kPlainUninstall));
      if (std::string(c.value) != "<none>") {
        hive.SetValue(EntryPath(kPlainUninstall), "UninstallString", c.type, c.value,
                      static_cast<DWORD>(strlen(c.value) + 1));
      }
    }
    std::string found = "stale";
    int result = FindInstalledUninstallString(found);
    EXPECT_EQ(c.expected, found) << c.name;
    EXPECT_EQ(found.empty() ? 0 : 1, result != 0 ? 1 : 0) << c.name;
    EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Wow6432Node")) << c.name;
  }
}

}  // namespace
