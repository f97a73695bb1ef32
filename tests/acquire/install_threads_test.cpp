// The readers and rules the prepare thread, the install worker and the
// window's install flow decide with: installed and server versions, the
// question before installing over an earlier installation, the folder of an
// uninstaller, the package name and the shown percentage.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <string>

#include "acquire/install_worker.h"
#include "acquire/prepare_thread.h"
#include "tests/common/temp_folder.h"

namespace {

using lumora::testing::TempFolder;

const std::string kOlder = "已安装旧版本，是否覆盖安装？";
const std::string kLatest = "已安装最新版本，是否继续安装？";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(InstallThreadsTest, VersionNumberTakesTheLeadingDigits) {
  const struct {
    const char* text;
    int number;
  } cases[] = {
      {"121", 121}, {"120abc", 120}, {"last", 0}, {"", 0}, {"v121", 0}, {"0121", 121}, {"99999999999", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionNumber(c.text), c.number) << c.text;
}

TEST(InstallThreadsTest, OverInstallQuestionByVersion) {
  const struct {
    int installed;
    int server;
    bool uninstallerExists;
    const char* question;  // nullptr: none asked
  } cases[] = {
      {120, 121, true, kOlder.c_str()}, {121, 121, true, kLatest.c_str()}, {122, 121, true, kLatest.c_str()},
      {0, 121, true, nullptr},          {120, 121, false, nullptr},        {5, 0, true, kLatest.c_str()},
  };
  for (const auto& c : cases) {
    const char* question = OverInstallQuestion(c.installed, c.server, c.uninstallerExists);
    if (c.question == nullptr) {
      EXPECT_EQ(question, nullptr) << c.installed << " vs " << c.server;
    } else {
      ASSERT_NE(question, nullptr) << c.installed << " vs " << c.server;
      EXPECT_EQ(std::string(question), c.question) << c.installed << " vs " << c.server;
    }
  }
}

TEST(InstallThreadsTest, InstalledFolderIsTheTextBeforeTheLastSeparator) {
  EXPECT_EQ(InstalledFolderOf("C:\\KAVOEM\\uninstal.exe"), "C:\\KAVOEM");
  EXPECT_EQ(InstalledFolderOf("D:\\a\\b\\uninstal.exe"), "D:\\a\\b");
  EXPECT_EQ(InstalledFolderOf("uninstal.exe"), "");
  EXPECT_EQ(InstalledFolderOf(""), "");
}

TEST(InstallThreadsTest, InstalledFolderSkipsTrailBytesThatLookLikeSeparators) {
  if (GetACP() != 936) GTEST_SKIP() << "needs the code page 936 the installer runs under";
  // 0x95 0x5C is one GBK character whose second byte is the backslash's.
  const std::string name = std::string("C:\\Lumora") + "\x95\x5C" + "uninstal.exe";
  EXPECT_EQ(InstalledFolderOf(name), "C:");
  const std::string folder = std::string("C:\\") + "\x95\x5C";
  EXPECT_EQ(InstalledFolderOf(folder + "\\uninstal.exe"), folder);
}

TEST(InstallThreadsTest, ReadInstalledVersionTrimsAndDefaultsToLast) {
  TempFolder temp;
  EXPECT_EQ(ReadInstalledVersion(temp.path()), "last");
  WriteText(temp.path() + "\\version.ini", "[VersionInfo]\r\nCurrentVersion=  121 \t\r\n");
  EXPECT_EQ(ReadInstalledVersion(temp.path()), "121");
  // The window passes the update folder with a trailing separator.
  EXPECT_EQ(ReadInstalledVersion(temp.path() + "\\"), "121");
  WriteText(temp.path() + "\\version.ini", "[VersionInfo]\r\nCurrentVersion=last\r\n");
  EXPECT_EQ(VersionNumber(ReadInstalledVersion(temp.path())), 0);
}

TEST(InstallThreadsTest, ManifestValues) {
  TempFolder temp;
  const std::string manifest = temp.path() + "\\update.ini";
  EXPECT_EQ(ReadManifestAppSizeMB(manifest), 0.0f);
  EXPECT_EQ(ReadManifestServerVersion(manifest), 0);
  EXPECT_EQ(ReadPackageName(manifest), "");

  WriteText(manifest, "[Update]\r\nAppSize=35\r\n[Version]\r\nVersion=121\r\nzip_packge= KAVOEM_PACKGE.zip \r\n");
  EXPECT_EQ(ReadManifestAppSizeMB(manifest), 35.0f);
  EXPECT_EQ(ReadManifestServerVersion(manifest), 121);
  EXPECT_EQ(ReadPackageName(manifest), "KAVOEM_PACKGE.zip");

  // The size is an unsigned 32-bit number; a name of blanks is no name.
  WriteText(manifest, "[Update]\r\nAppSize=4294967295\r\n[Version]\r\nzip_packge=   \t\r\n");
  EXPECT_EQ(ReadManifestAppSizeMB(manifest), 4294967295.0f);
  EXPECT_EQ(ReadPackageName(manifest), "");
}

TEST(InstallThreadsTest, ProgressPercentIsTruncatedAndCapped) {
  const struct {
    float fraction;
    int percent;
  } cases[] = {
      {0.0f, 0}, {0.005f, 0}, {0.5f, 50}, {0.999f, 99}, {1.0f, 100}, {1.7f, 100}, {-0.2f, 0}, {NAN, 0}, {INFINITY, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.fraction), c.percent) << c.fraction;
}

}  // namespace
