#include "register/campaign.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"

namespace {

struct CampaignCase {
  const char* fileName;
  int setting;
  int expected;
};

// Copies the probe under each file name and lets it resolve its campaign
// number from a given build setting.
TEST(ResolveCampaignIdTest, NumberFromTheInstallersFileName) {
  const CampaignCase cases[] = {
      {"setup_26999.exe", 2, 26999},
      {"setup_26000.exe", 2, 26000},
      {"setup_27000.exe", 2, 26001},
      {"setup_25999.exe", 2, 26001},
      {"setup_26999 (1).exe", 2, 26999},  // conversion stops at the blank
      {"setup_x_26999.exe", 2, 26001},    // text after the first "_" starts with a letter
      {"a_26500_26999.exe", 2, 26500},    // two underscores: after the first one
      {"setup.exe", 2, 26001},            // no underscore
      {"\xb0\xb2\xd7\xb0_26777.exe", 2, 26777},  // GBK stem
      {"setup_26999.exe", 26888, 26888},  // the build value ignores the name
      {"setup.exe", 26888, 26888},
      {"setup_27000.exe", 26888, 26888},
  };
  lumora::testing::TempFolder temp;
  const std::string probe = lumora::testing::TestProgramDir() + "\\campaign_probe.exe";
  for (const CampaignCase& c : cases) {
    std::string copy = temp.path() + "\\" + c.fileName;
    ASSERT_TRUE(::CopyFileA(probe.c_str(), copy.c_str(), FALSE)) << c.fileName << " " << ::GetLastError();
    auto result = lumora::testing::RunProcess("\"" + copy + "\" " + std::to_string(c.setting));
    ASSERT_EQ(0u, result.error) << c.fileName;
    EXPECT_EQ(std::to_string(c.expected), result.output) << c.fileName << " setting " << c.setting;
    ::DeleteFileA(copy.c_str());
  }
}

TEST(ResolveCampaignIdTest, PathsWithoutFileNameParts) {
  EXPECT_EQ(26001, lumora::CampaignIdFromModulePath("setup_26999.exe"));  // no backslash
  EXPECT_EQ(26001, lumora::CampaignIdFromModulePath("C:\\dir.v_26999\\setup_26999"));  // no dot in the name
  EXPECT_EQ(26001, lumora::CampaignIdFromModulePath("C:\\setup_99999999999999999999.exe"));
  EXPECT_EQ(26123, lumora::CampaignIdFromModulePath("C:\\a_ +26123x.exe"));
}

}  // namespace
