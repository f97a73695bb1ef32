/*
 * Runs BuildXua, SendStatReport and StatEndpointUrl and checks what they return and the log lines
 * they write. The fixture swaps the post sleep for a no-op so a failing post doesn't wait. It also
 * captures the process log so each test can compare messages without their stamps. The expected
 * XUA is rebuilt from the same Windows calls, and a taf.ini in the test program's Config folder is
 * created around the second BuildXua call and removed afterwards.
 */
#include "stats/stat_report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stats/winhttp_client.h"
#include "tests/common/log_capture.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"

namespace {

// Sends the log of this process to a fresh temp folder and reads it back.
class StatReportTest : public ::testing::Test {
 protected:
  // The post code waits through this hook, so the no-op keeps the unreachable-endpoint test fast.
  void SetUp() override { lumora::SetPostDataSleepForTesting(&NoPause); }
  void TearDown() override { lumora::SetPostDataSleepForTesting(nullptr); }
  static void NoPause(DWORD) {}
  // The log's lines without their stamps.
  std::vector<std::string> LogMessages() const { return m_log.Messages(); }

  lumora::testing::ScopedLogCapture m_log;
};

// The XUA spelled out field by field (not through the code's format): the
// screen size and the version GetVersionExA reports are this machine's; the
// campaign number is the build's, 26888.
std::string ExpectedXua(const std::string& platform, const std::string& module) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  ::GetVersionExA(&version);
  const std::string screen =
      std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "_" + std::to_string(::GetSystemMetrics(SM_CYSCREEN));
  const std::string os = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
                         std::to_string(version.dwBuildNumber);
  return "SN=" + platform + "_com.kavlmr.client.windows" + "&VN=0_0_0" + "&RL=" + screen + "&OS=" + os +
         "&CHID=26888_26888" + "&MN=" + module + "&SDK=1.0.1" + "&MO=" + "&VC=" + "&RV=";
}

TEST_F(StatReportTest, XuaFromDefaultsAndFromTafIni) {
  // Pins the size that ExpectedXua puts in dwOSVersionInfoSize.
  EXPECT_EQ(sizeof(OSVERSIONINFOA), 148u);
  std::string configDir = lumora::testing::TestProgramDir() + "\\Config";
  std::string ini = configDir + "\\taf.ini";
  ::DeleteFileA(ini.c_str());
  std::string defaults = BuildXua();
  EXPECT_EQ(defaults, ExpectedXua("WIN", "oempc_stocktd"));

  ::CreateDirectoryA(configDir.c_str(), nullptr);
  ::WritePrivateProfileStringA("common", "platform_name", "PC", ini.c_str());
  ::WritePrivateProfileStringA("common", "module_name", "mod", ini.c_str());
  // Both keys come from the "common" section just written; the files are removed before the checks
  // run.
  std::string custom = BuildXua();
  ::DeleteFileA(ini.c_str());
  ::RemoveDirectoryA(configDir.c_str());
  EXPECT_EQ(custom, ExpectedXua("PC", "mod"));

  std::vector<std::string> log = LogMessages();
  // Each BuildXua call logs exactly one line: "BuildXua|" followed by the result.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "BuildXua|" + defaults);
  EXPECT_EQ(log[1], "BuildXua|" + custom);
}

TEST_F(StatReportTest, NothingRecordedSendsNothing) {
  CStatState state;
  // Port 1 on loopback; with no codes, not even the XUA line is logged, so no post was attempted.
  SendStatReport(state, "https://127.0.0.1:1");
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(StatReportTest, UnreachableEndpointLogsOneFailure) {
  CStatState state;
  state.AddStatCode("9100", 1);
  SendStatReport(state, "https://127.0.0.1:1");
  // The codes are taken even though the post failed.
  EXPECT_FALSE(state.HasStatCodes());
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].rfind("BuildXua|SN=", 0), 0u);
  EXPECT_EQ(log[1], "[INSTALL] taf post url:");
  EXPECT_EQ(log[2], "https://127.0.0.1:1");
  EXPECT_EQ(log[3].rfind("[INSTALL] taf post failed,errCode=", 0), 0u);
  // The failure line must carry a real, non-zero error code.
  EXPECT_NE(log[3], "[INSTALL] taf post failed,errCode=0");
}

TEST(StatEndpointTest, HttpsAndTheBuildsHost) {
  std::string url = StatEndpointUrl();
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_EQ(url.find('/', 8), std::string::npos);
}

}  // namespace
