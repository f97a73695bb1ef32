// The signature check in front of the client start and the autostart value,
// with copies of the client fixture signed at build time.
#include "register/client_signature.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "build_settings.h"
#include "register/autostart.h"
#include "register/launch_client.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"
#include "tests/register/registration_test_support.h"

namespace {

using lumora::testing::FileExists;
using lumora::testing::FindValue;
using lumora::testing::MachineLayout;
using lumora::testing::ReadFileBytes;
using lumora::testing::ReadValues;
using lumora::testing::RegValue;
using lumora::testing::ScopedLogCapture;
using lumora::testing::ScopedMachineHive;
using lumora::testing::ScopedWow64Machine;
using lumora::testing::SzBytes;
using lumora::testing::TempFolder;

const char kRunKey[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

struct SignatureCase {
  const char* file;
  bool accepted;
  const char* reasonStart;
};

const SignatureCase kCases[] = {
    {"client_signed.exe", true, ""},
    {"client_unsigned.exe", false, "WinVerifyTrust:0x"},
    {"client_other_signer.exe", false, "signer:Other Vendor Ltd."},
    {"client_untrusted_root.exe", false, "chain error:0x"},
    {"client_tampered.exe", false, "WinVerifyTrust:0x"},
};

std::string FixturePath(const char* file) { return lumora::testing::TestProgramDir() + "\\signed\\" + file; }

// A Unix path of the build tree as the Wine prefix sees it.
std::string WinePath(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  return "Z:" + unixPath;
}

TEST(ClientSignatureTest, OnlyTheExpectedPublishersIntactSignaturePasses) {
  ASSERT_STREQ("Kavren Advisory Co., Ltd.", lumora::kExpectedPublisher);
  for (const SignatureCase& c : kCases) {
    std::string reason;
    EXPECT_EQ(c.accepted, lumora::VerifyClientSignature(FixturePath(c.file), lumora::kExpectedPublisher, reason))
        << c.file << " " << reason;
    EXPECT_EQ(0u, reason.find(c.reasonStart)) << c.file << " " << reason;
  }
  std::string reason;
  EXPECT_FALSE(lumora::VerifyClientSignature(FixturePath("client_signed.exe"), "Kavren Advisory", reason));
  EXPECT_FALSE(lumora::VerifyClientSignature(FixturePath("missing.exe"), lumora::kExpectedPublisher, reason));
}

TEST(ClientSignatureTest, SampleClientPackage) {
  const std::string sample = WinePath(LUMORA_SAMPLE_CLIENT_MAIN);
  if (!FileExists(sample)) GTEST_SKIP() << "no sample client package in this build: " << sample;
  std::string reason;
  EXPECT_TRUE(lumora::VerifyClientSignature(sample, lumora::kExpectedPublisher, reason)) << reason;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, buffer);
  return buffer;
}

TEST(ClientSignatureTest, LaunchClientStartsOnlyTheSignedClient) {
  ScopedLogCapture log;
  std::vector<std::unique_ptr<TempFolder>> installs;
  std::vector<const SignatureCase*> order;
  // Leaves the install folders before they are removed.
  struct RestoreDirectory {
    std::string path = CurrentDirectory();
    ~RestoreDirectory() { ::SetCurrentDirectoryA(path.c_str()); }
  } restore;
  // The refused ones first: when the accepted client's marker appears, they
  // have had at least as long to start.
  for (int pass = 0; pass < 2; ++pass) {
    for (const SignatureCase& c : kCases) {
      if (c.accepted != (pass == 1)) continue;
      installs.push_back(std::make_unique<TempFolder>());
      order.push_back(&c);
      const std::string dir = installs.back()->path();
      ASSERT_TRUE(::CopyFileA(FixturePath(c.file).c_str(), (dir + "\\main.exe").c_str(), FALSE)) << c.file;
      const std::string before = CurrentDirectory();
      LaunchClient(dir);
      // A refused client leaves the current folder alone; a started one
      // inherits the install folder as its own.
      EXPECT_EQ(c.accepted ? dir : before, CurrentDirectory()) << c.file;
    }
  }
  const std::string started = installs.back()->path();
  // The client runs with "-f" in the install folder, its current folder.
  ASSERT_TRUE(lumora::testing::WaitFor([&] { return FileExists(started + "\\launched.txt"); }));
  const std::string commandLine = ReadFileBytes(started + "\\launched.txt");
  EXPECT_NE(std::string::npos, commandLine.find("main.exe"));
  EXPECT_EQ(" -f", commandLine.substr(commandLine.size() - 3));
  for (size_t i = 0; i + 1 < installs.size(); ++i) {
    EXPECT_FALSE(FileExists(installs[i]->path() + "\\launched.txt")) << installs[i]->path();
  }
  auto messages = log.Messages();
  ASSERT_EQ(4u, messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string prefix =
        "[LaunchClient] 文件【" + installs[i]->path() + "\\main.exe】签名校验失败(" + order[i]->reasonStart;
    EXPECT_EQ(prefix, messages[i].substr(0, prefix.size()));
    EXPECT_EQ("，不启动！", messages[i].substr(messages[i].size() - std::string("，不启动！").size()));
  }
  // The started client ends right after writing its marker.
  EXPECT_TRUE(lumora::testing::WaitFor([&] { return ::DeleteFileA((started + "\\main.exe").c_str()) != 0; }));
}

// On 64-bit Windows the value lands in the real WOW64 view's Run key (the
// Wow6432Node one, as 64-bit programs see it), on 32-bit Windows in the
// plain one of a throwaway hive.
TEST(ClientSignatureTest, AutostartOnlyForTheSignedClient) {
  const char kPlainRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  for (bool windows64 : {true, false}) {
    for (const SignatureCase& c : kCases) {
      ScopedLogCapture log;
      std::unique_ptr<ScopedWow64Machine> wow64;
      std::unique_ptr<ScopedMachineHive> hive;
      if (windows64) {
        wow64.reset(new ScopedWow64Machine);
      } else {
        hive.reset(new ScopedMachineHive(MachineLayout::kWindows32, true));
      }
      auto runValues = [&] {
        return windows64 ? wow64->Values(ScopedWow64Machine::k64, kRunKey) : ReadValues(hive->root(), kPlainRun);
      };
      // A value of an earlier installation of the same folder.
      TempFolder install;
      const std::string client = install.path() + "\\main.exe";
      if (windows64) {
        wow64->SetString(ScopedWow64Machine::k64, kRunKey, "KAV_Starter", client);
      } else {
        hive->SetString(kPlainRun, "KAV_Starter", client);
      }
      ASSERT_TRUE(::CopyFileA(FixturePath(c.file).c_str(), client.c_str(), FALSE));
      SetAutoStart(install.path());
      auto values = runValues();
      const RegValue* value = FindValue(values, "KAV_Starter");
      if (c.accepted) {
        ASSERT_NE(nullptr, value) << c.file << " " << (log.Messages().empty() ? "" : log.Messages()[0]);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value->type);
        EXPECT_EQ(SzBytes(client), value->data);
        EXPECT_TRUE(log.Messages().empty());
      } else {
        EXPECT_EQ(nullptr, value) << c.file;
        auto messages = log.Messages();
        ASSERT_EQ(1u, messages.size()) << c.file;
        const std::string prefix = "[SetAutoStart] 文件【" + client + "】签名校验失败(" + c.reasonStart;
        EXPECT_EQ(prefix, messages[0].substr(0, prefix.size()));
        EXPECT_NE(std::string::npos, messages[0].find("，不设置开机启动！"));
      }
      if (windows64) {
        auto plain = wow64->Values(ScopedWow64Machine::k64, kPlainRun);
        EXPECT_EQ(nullptr, FindValue(plain, "KAV_Starter")) << c.file;
      } else {
        EXPECT_EQ(c.accepted ? 1u : 0u, values.size()) << c.file;  // nothing else in the throwaway hive
      }
    }
  }
}

TEST(AutoStartTest, NoRunKeyDoesNothing) {
  ScopedMachineHive hive(MachineLayout::kEmpty);
  SetAutoStart("C:\\KAVOEM");
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"));
}

}  // namespace
