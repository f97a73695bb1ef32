// version.ini, productid.xml and build_info.ini in the client's folder.
#include "register/state_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "register/campaign.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"
#include "tests/register/registration_test_support.h"

namespace {

using lumora::testing::ReadFileBytes;
using lumora::testing::TempFolder;
using lumora::testing::WriteFileBytes;

// The reference file is for campaign 26888, so the compiled campaign must match it. The check also
// shows that WriteProductIdXml creates the missing data folder.
TEST(StateFilesTest, ProductIdXmlMatchesTheHandWrittenFile) {
  ASSERT_EQ(26888, g_nCampaignId);
  TempFolder install;
  // The data folder does not exist yet; a longer earlier file is replaced whole.
  WriteProductIdXml(install.path());
  const std::string path = install.path() + "\\data\\productid.xml";
  const std::string expected = ReadFileBytes(lumora::testing::TestProgramDir() + "\\productid_26888.xml");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, ReadFileBytes(path));
  // 4096 bytes is longer than the expected text, so an exact match afterwards shows the file is
  // truncated, not overwritten in place.
  ASSERT_TRUE(WriteFileBytes(path, std::string(4096, 'x')));
  WriteProductIdXml(install.path());
  EXPECT_EQ(expected, ReadFileBytes(path));
}

// Every line ends with a space before CRLF, and the last line ends with a bare space.
TEST(StateFilesTest, ProductIdXmlOfAnotherCampaign) {
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n<product> \r\n<productid> \r\n"
      "<campaignId>26001</campaignId> \r\n</productid> \r\n</product> ",
      lumora::ProductIdXmlText(26001));
}

// Each row gives update.ini and version.ini before the call, and version.ini as expected
// afterwards.
struct VersionCase {
  const char* name;
  const char* updateIni;  // nullptr: no manifest copy
  const char* versionIniBefore;  // nullptr: no version.ini yet
  const char* versionIniAfter;
};

// Version under [Version] in update.ini becomes CurrentVersion under [VersionInfo] in version.ini,
// in the same folder. Surrounding spaces and tabs are trimmed, "last" is written when the file or
// key is missing, and other sections are kept.
TEST(StateFilesTest, CurrentVersionFromTheManifestCopy) {
  const VersionCase cases[] = {
      {"plain", "[Version]\r\nVersion=2.9.5.1\r\n", nullptr, "[VersionInfo]\r\nCurrentVersion=2.9.5.1\r\n"},
      {"blanks trimmed", "[Version]\r\nVersion=  \t2.9.5.1 \t \r\n", nullptr,
       "[VersionInfo]\r\nCurrentVersion=2.9.5.1\r\n"},
      {"no manifest", nullptr, nullptr, "[VersionInfo]\r\nCurrentVersion=last\r\n"},
      {"no key", "[Version]\r\nAppSize=35\r\n", nullptr, "[VersionInfo]\r\nCurrentVersion=last\r\n"},
      {"replaces, keeps UseTime", "[Version]\r\nVersion=3.0\r\n",
       "[VersionInfo]\r\nCurrentVersion=2.0\r\n[Instal]\r\nUseTime=1234\r\n",
       "[VersionInfo]\r\nCurrentVersion=3.0\r\n[Instal]\r\nUseTime=1234\r\n"},
  };
  // Each case gets its own folder, so files from an earlier case cannot leak into the next.
  for (const VersionCase& c : cases) {
    TempFolder update;
    if (c.updateIni) {
      ASSERT_TRUE(WriteFileBytes(update.path() + "\\update.ini", c.updateIni));
    }
    if (c.versionIniBefore) {
      ASSERT_TRUE(WriteFileBytes(update.path() + "\\version.ini", c.versionIniBefore));
    }
    WriteCurrentVersion(update.path());
    EXPECT_EQ(c.versionIniAfter, ReadFileBytes(update.path() + "\\version.ini")) << c.name;
  }
}

// Both an empty folder and a folder that does not exist yield "last".
TEST(StateFilesTest, ManifestVersionDefaultsToLast) {
  TempFolder update;
  EXPECT_EQ("last", ReadManifestVersion(update.path()));
  EXPECT_EQ("last", ReadManifestVersion(update.path() + "\\missing"));
}

// VerRev, BuildRev and SrcRev from [build] in data\build_info.ini are joined with dots and the
// first character is dropped. For example, "2.9" "." "5" "." "1024" becomes ".9.5.1024". With no
// values the joined ".." becomes ".", and missing VerRev gives ".5.1024", which becomes "5.1024".
TEST(StateFilesTest, BuildVersionJoinsThreeRevisions) {
  struct Case {
    const char* buildInfo;
    const char* expected;
  } cases[] = {
      {nullptr, "."},
      // The first character of the joined text is always dropped.
      {"[build]\r\nVerRev=2.9\r\nBuildRev=5\r\nSrcRev=1024\r\n", ".9.5.1024"},
      {"[build]\r\nBuildRev=5\r\nSrcRev=1024\r\n", "5.1024"},
      {"[build]\r\nVerRev=2.9\r\n", ".9.."},
      {"[other]\r\nVerRev=2.9\r\n", "."},
  };
  for (const Case& c : cases) {
    TempFolder install;
    if (c.buildInfo) {
      // The data folder is made only when a file is written, so the no-file row also lacks the
      // folder.
      ASSERT_TRUE(::CreateDirectoryA((install.path() + "\\data").c_str(), nullptr));
      ASSERT_TRUE(WriteFileBytes(install.path() + "\\data\\build_info.ini", c.buildInfo));
    }
    EXPECT_EQ(c.expected, ReadBuildVersion(install.path())) << (c.buildInfo ? c.buildInfo : "no file");
  }
}

}  // namespace
