// Version strings, process paths and KillRunningClient against running
// stand-ins for the client and other programs.
#include "register/running_client.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"
#include "tests/register/registration_test_support.h"

namespace {

using lumora::testing::ScopedLogCapture;
using lumora::testing::TestProgramDir;

std::string Fixture(const char* name) { return TestProgramDir() + "\\" + name + ".exe"; }

// The cases tie each failure to its own code: a file with no version resource or no file at all
// gives ERROR1, no translation ERROR3, two translations ERROR4, a 300-character value name ERROR5
// and an absent value ERROR6. Any other result is the value's text.
TEST(GetFileVersionStringTest, DescriptionOrErrorText) {
  struct Case {
    std::string file;
    std::string valueName;
    std::string expected;
  } cases[] = {
      {Fixture("lumora_client_fixture"), "FileDescription", "Lumora"},
      {Fixture("lumora_client_fixture"), "CompanyName", "Kavren Advisory Co.. Ltd."},
      {Fixture("comma_fixture"), "FileDescription", "Lumora. Beta. Tools"},
      {Fixture("kill_probe"), "FileDescription", "Lumora安装程序"},
      {Fixture("plain_fixture"), "FileDescription", "ERROR1"},
      {Fixture("missing_fixture"), "FileDescription", "ERROR1"},
      {Fixture("no_translation_fixture"), "FileDescription", "ERROR3"},
      {Fixture("two_translations_fixture"), "FileDescription", "ERROR4"},
      {Fixture("lumora_client_fixture"), std::string(300, 'N'), "ERROR5"},
      {Fixture("lumora_client_fixture"), "NoSuchValue", "ERROR6"},
  };
  // Only the first 20 characters of the value name are printed, so that a failure of the
  // 300-character case stays readable.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, GetFileVersionString(c.file, c.valueName)) << c.file << " " << c.valueName.substr(0, 20);
  }
}

// The prefix has no automatic debugger: a crashing program ends at once with
// its exception as exit code, instead of waiting for a debugger (which hangs
// under qemu). A 32-bit null write arrives as an access violation, or under
// qemu as an illegal instruction.
TEST(PrefixTest, ACrashEndsTheProgramAtOnce) {
  auto result = lumora::testing::RunProcess("\"" + Fixture("crash_fixture") + "\"", 30000);
  ASSERT_EQ(0u, result.error);
  // Nothing else: an attached debugger would print its crash report here.
  EXPECT_EQ("crashing\r\n", result.output);
  // With no debugger, the exit code is the exception code itself, so either of the two codes
  // counts as an immediate crash.
  EXPECT_TRUE(result.exitCode == EXCEPTION_ACCESS_VIOLATION || result.exitCode == EXCEPTION_ILLEGAL_INSTRUCTION)
      << std::hex << result.exitCode;
}

// The two paths are compared without regard to case, since the path found for the process may be
// cased differently from the module name.
TEST(GetProcessImagePathTest, OwnProcessAndMissingProcess) {
  char own[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string path = "stale";
  ASSERT_TRUE(GetProcessImagePath(::GetCurrentProcessId(), path));
  EXPECT_EQ(0, ::lstrcmpiA(own, path.c_str())) << path;
  // No running process is expected to hold this id, so the lookup must fail.
  EXPECT_FALSE(GetProcessImagePath(0xFFFFFFF0u, path));
}

// A stand-in process holding a mutex of a name unique to this test run, so
// that the test knows when it is up; ended when the object goes.
class FixtureProcess {
 public:
  FixtureProcess(const char* fixture, const std::string& mutexName) : FixtureProcess(Fixture(fixture), mutexName) {}
  FixtureProcess(const std::string& path, const std::string& mutexName) : m_path(path) {
    std::string commandLine = "\"" + m_path + "\" wait \"" + mutexName + "\" 60";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // If the start fails, pi stays zeroed, so m_process is null and the destructor does nothing.
    EXPECT_TRUE(::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << ::GetLastError();
    m_process = pi.hProcess;
    m_id = pi.dwProcessId;
    if (pi.hThread) ::CloseHandle(pi.hThread);
    EXPECT_TRUE(lumora::testing::WaitFor([&] {
      HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, mutexName.c_str());
      if (mutex) ::CloseHandle(mutex);
      return mutex != nullptr;
    })) << m_path;
  }
  ~FixtureProcess() {
    if (!m_process) return;
    if (Running()) {
      ::TerminateProcess(m_process, 9);
      ::WaitForSingleObject(m_process, 10000);
    }
    ::CloseHandle(m_process);
  }
  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;

  // A zero timeout only polls: WAIT_TIMEOUT means the process object is not signalled yet, that
  // is, the process still runs.
  bool Running() const { return ::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
  bool EndsWithin(DWORD ms) const { return ::WaitForSingleObject(m_process, ms) == WAIT_OBJECT_0; }
  // This returns STILL_ACTIVE while the process runs, and 0 if the query fails.
  DWORD ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    return code;
  }
  DWORD id() const { return m_id; }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  HANDLE m_process = nullptr;
  DWORD m_id = 0;
};

// The process id and a call counter keep names apart across runs and within one run. For example,
// "… 1234 client 1" is followed by "… 1234 comma 2".
std::string MutexName(const char* role) {
  static int counter = 0;
  return "Tolv_LMR Guard Main Streaming test " + std::to_string(::GetCurrentProcessId()) + " " + role + " " +
         std::to_string(++counter);
}

// The description logged right after `path`, or "<missing>".
std::string DescriptionAfter(const std::vector<std::string>& messages, const std::string& path) {
  // The bound i + 1 keeps the description index in range. An empty log, or a path logged last,
  // gives "<missing>".
  for (size_t i = 0; i + 1 < messages.size(); ++i)
    if (::lstrcmpiA(messages[i].c_str(), path.c_str()) == 0) return messages[i + 1];
  return "<missing>";
}

// Not found is reported as messages.size(), which callers compare against.
size_t IndexOf(const std::vector<std::string>& messages, const std::string& text) {
  for (size_t i = 0; i < messages.size(); ++i)
    if (messages[i] == text) return i;
  return messages.size();
}

// kill_probe is run as its own process. Its output reports the result and each wait it made, in
// milliseconds.
lumora::testing::ProcessResult RunKillProbe() { return lumora::testing::RunProcess("\"" + Fixture("kill_probe") + "\""); }

TEST(KillRunningClientTest, EndsOnlyTheClientAndWaitsOnce) {
  ScopedLogCapture log;
  const std::string clientMutex = MutexName("client");
  FixtureProcess client("lumora_client_fixture", clientMutex);
  FixtureProcess comma("comma_fixture", MutexName("comma"));
  FixtureProcess plain("plain_fixture", MutexName("plain"));

  auto probe = RunKillProbe();
  ASSERT_EQ(0u, probe.error);
  // The caller's own process, described as the installer, runs to its end.
  EXPECT_EQ(0u, probe.exitCode);
  // One client found means result 1 and a single 3000 ms wait.
  EXPECT_EQ("result=1 waits=3000", probe.output);
  EXPECT_TRUE(client.EndsWithin(10000));
  EXPECT_EQ(0u, client.ExitCode());
  // Programs whose description is not the client's must survive.
  EXPECT_TRUE(comma.Running());
  EXPECT_TRUE(plain.Running());
  // The client's mutex is free again.
  HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, clientMutex.c_str());
  EXPECT_EQ(nullptr, mutex);
  if (mutex) ::CloseHandle(mutex);

  auto messages = log.Messages();
  EXPECT_EQ("Lumora", DescriptionAfter(messages, client.path()));
  EXPECT_EQ("Lumora. Beta. Tools", DescriptionAfter(messages, comma.path()));
  EXPECT_EQ("ERROR1", DescriptionAfter(messages, plain.path()));
  EXPECT_EQ("Lumora安装程序", DescriptionAfter(messages, Fixture("kill_probe")));
  // This guards the size() - 2 index below.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ("找到指定进程", messages[messages.size() - 2]);
  EXPECT_EQ("进程" + std::to_string(client.id()) + "结束bRet:1", messages.back());
}

TEST(KillRunningClientTest, NoClientNoWait) {
  ScopedLogCapture log;
  FixtureProcess plain("plain_fixture", MutexName("plain"));
  auto probe = RunKillProbe();
  ASSERT_EQ(0u, probe.error);
  // With no client found, the result is 0 and no wait is made.
  EXPECT_EQ("result=0 waits=", probe.output);
  EXPECT_TRUE(plain.Running());
  auto messages = log.Messages();
  // The "found" message must never appear.
  EXPECT_EQ(messages.size(), IndexOf(messages, "找到指定进程"));
  // One path and description pair per readable process.
  EXPECT_EQ(0u, messages.size() % 2);
  EXPECT_EQ("ERROR1", DescriptionAfter(messages, plain.path()));
}

TEST(KillRunningClientTest, TwoClientsInEnumerationOrderThenOneWait) {
  ScopedLogCapture log;
  // Two copies, so that the path lines tell the processes apart.
  lumora::testing::TempFolder folder;
  const std::string copyA = folder.path() + "\\client_a.exe";
  const std::string copyB = folder.path() + "\\client_b.exe";
  ASSERT_TRUE(::CopyFileA(Fixture("lumora_client_fixture").c_str(), copyA.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileA(Fixture("lumora_client_fixture").c_str(), copyB.c_str(), FALSE));
  {
    // These objects live in an inner scope so that both processes are ended before TempFolder goes
    // and the copies can be removed.
    FixtureProcess a(copyA, MutexName("a"));
    FixtureProcess b(copyB, MutexName("b"));
    auto probe = RunKillProbe();
    // Both clients found still give a single 3000 ms wait.
    EXPECT_EQ("result=1 waits=3000", probe.output);
    EXPECT_TRUE(a.EndsWithin(10000));
    EXPECT_TRUE(b.EndsWithin(10000));

    auto messages = log.Messages();
    size_t pathA = IndexOf(messages, copyA);
    size_t pathB = IndexOf(messages, copyB);
    ASSERT_LT(pathA, messages.size());
    ASSERT_LT(pathB, messages.size());
    EXPECT_EQ("Lumora", messages[pathA + 1]);
    EXPECT_EQ("Lumora", messages[pathB + 1]);
    // The enumeration order is not known beforehand, so the log decides which process was listed
    // first.
    const FixtureProcess& firstListed = pathA < pathB ? a : b;
    const FixtureProcess& secondListed = pathA < pathB ? b : a;
    // The last three lines must be one "found" message followed by an end message per client, in
    // listing order.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ("找到指定进程", messages[messages.size() - 3]);
    EXPECT_EQ("进程" + std::to_string(firstListed.id()) + "结束bRet:1", messages[messages.size() - 2]);
    EXPECT_EQ("进程" + std::to_string(secondListed.id()) + "结束bRet:1", messages.back());
  }
}

}  // namespace
