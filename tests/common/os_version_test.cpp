#include "common/os_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "common/unique_handle.h"
#include "tests/common/run_process.h"

namespace {

struct PinCase {
  unsigned long major, minor;
  bool offered;
};

TEST(IsTaskbarPinVersionTest, OfferedStrictlyBetween52And64) {
  const PinCase cases[] = {
      {0, 0, false},  {5, 0, false}, {5, 1, false}, {5, 2, false},  // bound 5.2 itself is out
      {5, 3, true},   {6, 0, true},  {6, 1, true},  {6, 2, true},  {6, 3, true},
      {6, 4, false},  // bound 6.4 itself is out
      {6, 5, false},  {10, 0, false}, {4, 15, true},  // 5.5 by the formula
  };
  for (const PinCase& c : cases) {
    EXPECT_EQ(c.offered, IsTaskbarPinVersion(c.major, c.minor)) << c.major << "." << c.minor;
  }
}

// Runs the probe with Wine told to pretend `wineVersion` for it, and returns
// "true major.minor.build reported major.minor.build".
std::string ProbeUnder(const char* wineVersion) {
  const char kKey[] = "Software\\Wine\\AppDefaults\\version_probe.exe";
  lumora::ScopedRegKey key;
  EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyA(HKEY_CURRENT_USER, kKey, key.put()));
  ::RegSetValueExA(key.get(), "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(wineVersion),
                   static_cast<DWORD>(strlen(wineVersion) + 1));
  auto result = lumora::testing::RunProcess("\"" + lumora::testing::TestProgramDir() + "\\version_probe.exe\"");
  ::RegDeleteValueA(key.get(), "Version");
  EXPECT_EQ(0u, result.error);
  return result.output;
}

// The true version follows the system; the reported one stops at 6.2 for a
// program without a supported-OS list.
TEST(GetNtVersionTest, TrueVersionIsNotCappedLikeTheReportedOne) {
  unsigned long tMajor = 0, tMinor = 0, tBuild = 0, rMajor = 0, rMinor = 0, rBuild = 0;
  std::string win7 = ProbeUnder("win7");
  ASSERT_EQ(6, sscanf(win7.c_str(), "%lu.%lu.%lu %lu.%lu.%lu", &tMajor, &tMinor, &tBuild, &rMajor, &rMinor, &rBuild))
      << win7;
  EXPECT_EQ(6u, tMajor);
  EXPECT_EQ(1u, tMinor);
  EXPECT_EQ(7601u, tBuild);  // low 16 bits only
  EXPECT_EQ(6u, rMajor);
  EXPECT_EQ(1u, rMinor);

  std::string win10 = ProbeUnder("win10");
  ASSERT_EQ(6, sscanf(win10.c_str(), "%lu.%lu.%lu %lu.%lu.%lu", &tMajor, &tMinor, &tBuild, &rMajor, &rMinor, &rBuild))
      << win10;
  EXPECT_EQ(10u, tMajor);
  EXPECT_EQ(0u, tMinor);
  EXPECT_LT(tBuild, 0x10000u);
  EXPECT_FALSE(IsTaskbarPinVersion(tMajor, tMinor));
  // Windows reports 6.2 here; Wine reports either that or the true version.
  EXPECT_TRUE((rMajor == 6 && rMinor == 2) || (rMajor == 10 && rMinor == 0)) << win10;
}

}  // namespace
