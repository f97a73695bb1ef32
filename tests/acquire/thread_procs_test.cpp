// The prepare thread and the install worker on their own: each runs against
// a CInstallShared whose popup function answers from a script, posts to a
// message-only window of the test, and works in a temp folder, with the
// local update server on the port the build's update host names (started by
// thread_procs_test.py: no server for the *Unreachable* tests, a server
// throttled to 100 KB/s for the others).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "acquire/install_shared.h"
#include "acquire/install_worker.h"
#include "acquire/prepare_thread.h"
#include "tests/common/temp_folder.h"

namespace {

using lumora::testing::TempFolder;

// A manifest the install worker accepts: version 121 and the package name the test server serves.
// The worker tests write it into the temp folder, where the prepare thread would have stored the
// downloaded one.
const char kManifest[] = "[Update]\r\nAppSize=1\r\n[Version]\r\nVersion=121\r\nzip_packge=KAVOEM_PACKGE.zip\r\n";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One thread's run: the shared state, the folders, the popups it showed and
// the messages it posted.
class ThreadRun {
 public:
  using Answer = std::function<int(const std::string& text, int okOnly)>;

  // The message-only STATIC window belongs to the test thread, so the threads' posts queue there
  // and Posted can drain them with PeekMessage; no message loop runs, so nothing is dispatched.
  ThreadRun() : m_shared(std::make_shared<CInstallShared>()) {
    m_hWnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m_shared->m_hWnd = m_hWnd;
    m_shared->m_strTempDir = m_temp.path() + "\\";
    // The popup runs on the thread under test while the test reads Popups, hence the lock; with no
    // script set, every popup is answered 0.
    m_shared->m_showPopup = [this](const std::string& text, int okOnly, int) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_popups.push_back(text);
      return m_answer ? m_answer(text, okOnly) : 0;
    };
    m_install = m_temp.path() + "\\install";
    m_update = m_install + "\\data\\update";
    CreateDirectoryA(m_install.c_str(), nullptr);
    CreateDirectoryA((m_install + "\\data").c_str(), nullptr);
    CreateDirectoryA(m_update.c_str(), nullptr);
  }
  ~ThreadRun() { DestroyWindow(m_hWnd); }

  void SetAnswers(Answer answer) { m_answer = std::move(answer); }

  // Starts `proc` into `slot` and waits (bounded) until the thread has
  // cleared the slot, its last act.
  void Run(ThreadProc proc, CThreadSlot CInstallShared::*slot) {
    // The slot is given as a pointer to member so one helper serves both m_hThreadPrepare and
    // m_hThreadInstall; the wait polls every 20 ms and gives up after 60 s.
    ASSERT_TRUE(StartSharedThread(proc, CThreadStart{m_shared, m_install, m_update}, (*m_shared).*slot));
    const DWORD start = GetTickCount();
    while (((*m_shared).*slot).IsSet()) {
      ASSERT_LT(GetTickCount() - start, 60000u) << "the thread did not end";
      Sleep(20);
    }
  }

  // The messages posted to the window, in order.
  std::vector<UINT> Posted() {
    std::vector<UINT> messages;
    MSG msg;
    while (PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) messages.push_back(msg.message);
    return messages;
  }

  std::vector<std::string> Popups() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_popups;
  }

  CInstallShared& shared() { return *m_shared; }
  const std::string& install() const { return m_install; }
  const std::string& update() const { return m_update; }
  std::string temp() const { return m_temp.path(); }

 private:
  TempFolder m_temp;
  std::shared_ptr<CInstallShared> m_shared;
  HWND m_hWnd = nullptr;
  std::string m_install;
  std::string m_update;
  std::mutex m_lock;
  std::vector<std::string> m_popups;
  Answer m_answer;
};

// With the server up, the prepare thread stores the manifest in the temp folder, fills the slide
// list, turns the slide show on, reaches STEP_READY and posts WM_PREPARE_DONE, with no popup and
// no statistics code.
TEST(PrepareThreadTest, ManifestArrives) {
  ThreadRun run;
  run.Run(PrepareThreadProc, &CInstallShared::m_hThreadPrepare);
  EXPECT_EQ(run.Posted(), std::vector<UINT>{WM_PREPARE_DONE});
  EXPECT_EQ(run.shared().m_nStep.load(), STEP_READY);
  EXPECT_EQ(run.shared().m_vecSlidePic.Snapshot(),
            (std::vector<std::string>{"bk_local\\1.png", "bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png",
                                      "bk_local\\7.png"}));
  EXPECT_EQ(run.shared().m_bSlideShow.load(), 1);
  EXPECT_NE(ReadText(run.temp() + "\\update.ini").find("zip_packge=KAVOEM_PACKGE.zip"), std::string::npos);
  EXPECT_FALSE(run.shared().m_stat.HasStatCodes());
  EXPECT_TRUE(run.Popups().empty());
}

TEST(PrepareThreadTest, UnreachableAsksUntilTheUserGivesUp) {
  ThreadRun run;
  int asked = 0;
  // The script answers 1 twice and 0 on the third question, so three failed fetches each leave one
  // statistics code, all the same, before WM_CLOSE is posted; the step stays at STEP_PREPARE.
  run.SetAnswers([&](const std::string&, int okOnly) {
    EXPECT_EQ(okOnly, 0);
    return ++asked < 3 ? 1 : 0;
  });
  run.Run(PrepareThreadProc, &CInstallShared::m_hThreadPrepare);
  EXPECT_EQ(run.Popups(), std::vector<std::string>(3, "客户端版本信息获取失败,是否重试！"));
  EXPECT_EQ(run.Posted(), std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(run.shared().m_nStep.load(), STEP_PREPARE);
  EXPECT_EQ(run.shared().m_vecSlidePic.Size(), 0u);
  const std::vector<std::string> codes = run.shared().m_stat.TakeStatCodes();
  ASSERT_EQ(codes.size(), 3u);
  for (const std::string& code : codes) EXPECT_EQ(code, codes[0]);
  EXPECT_FALSE(codes[0].empty());
}

// A full install: the package is extracted into the install folder and the zip no longer exists
// there afterwards; md5.txt ends up only in the update folder, which also gets an exact copy of
// the manifest.
TEST(InstallWorkerTest, InstallsThePackage) {
  ThreadRun run;
  WriteText(run.temp() + "\\update.ini", kManifest);
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 1);
  EXPECT_EQ(run.shared().m_nStep.load(), STEP_EXTRACT);
  EXPECT_EQ(run.shared().m_fProgress.load(), 1.0f);
  EXPECT_TRUE(Exists(run.install() + "\\main.exe"));
  EXPECT_TRUE(Exists(run.install() + "\\data\\build_info.ini"));
  EXPECT_FALSE(Exists(run.install() + "\\KAVOEM_PACKGE.zip"));
  EXPECT_FALSE(Exists(run.install() + "\\md5.txt"));
  EXPECT_TRUE(Exists(run.update() + "\\md5.txt"));
  EXPECT_EQ(ReadText(run.update() + "\\update.ini"), kManifest);
  EXPECT_FALSE(run.shared().m_stat.HasStatCodes());
  EXPECT_TRUE(run.Popups().empty());
  EXPECT_TRUE(run.Posted().empty());
}

TEST(InstallWorkerTest, BlankPackageNameClosesTheInstaller) {
  ThreadRun run;
  // A name of only blanks and a tab counts as none, so one error popup is shown and WM_CLOSE
  // posted, and no package file appears.
  WriteText(run.temp() + "\\update.ini", "[Version]\r\nVersion=121\r\nzip_packge=  \t \r\n");
  run.SetAnswers([](const std::string&, int) { return 1; });
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  EXPECT_EQ(run.Popups(), std::vector<std::string>{"服务器配置异常！"});
  EXPECT_EQ(run.Posted(), std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 0);
  EXPECT_FALSE(Exists(run.install() + "\\KAVOEM_PACKGE.zip"));
}

TEST(InstallWorkerTest, FailedDownloadIsRecordedEvenWhenTheListIsFull) {
  ThreadRun run;
  WriteText(run.temp() + "\\update.ini", "[Version]\r\nVersion=121\r\nzip_packge=missing.zip\r\n");
  // Two hundred earlier codes fill the list; the 404 for the package the server lacks still
  // arrives as the 201st, and the step stays at STEP_DOWNLOAD.
  for (int i = 0; i < 200; ++i) run.shared().m_stat.AddStatCode("9100", 0);
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  const std::vector<std::string> codes = run.shared().m_stat.TakeStatCodes();
  ASSERT_EQ(codes.size(), 201u);
  EXPECT_EQ(codes.back(), "404");
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 0);
  EXPECT_EQ(run.shared().m_nStep.load(), STEP_DOWNLOAD);
  EXPECT_TRUE(run.Popups().empty());  // the window's progress poll reports it
  EXPECT_TRUE(run.Posted().empty());
}

// Clears the run flag once the download has made progress.
DWORD WINAPI CancelOnProgress(void* arg) {
  CInstallShared* shared = static_cast<CInstallShared*>(arg);
  // Waiting for the first progress makes the cancellation land mid-download; after 20 s the flag
  // is cleared anyway, so the wait cannot hang.
  const DWORD start = GetTickCount();
  while (shared->m_fProgress.load() <= 0.0f && GetTickCount() - start < 20000) Sleep(10);
  shared->m_bRunning = 0;
  return 0;
}

// The server's 100 KB/s throttle keeps the download running long enough to be stopped; the single
// statistics code names the package, progress stays below 1 and nothing is extracted.
TEST(InstallWorkerTest, ClearedRunFlagCancelsTheDownload) {
  ThreadRun run;
  WriteText(run.temp() + "\\update.ini", kManifest);
  HANDLE canceller = CreateThread(nullptr, 0, CancelOnProgress, &run.shared(), 0, nullptr);
  ASSERT_NE(canceller, nullptr);
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  // The canceller is joined before the results are read, so its write to m_bRunning is done.
  WaitForSingleObject(canceller, 30000);
  CloseHandle(canceller);
  const std::vector<std::string> codes = run.shared().m_stat.TakeStatCodes();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_NE(codes[0].find("KAVOEM_PACKGE.zip"), std::string::npos) << codes[0];
  EXPECT_LT(run.shared().m_fProgress.load(), 1.0f);
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 0);
  EXPECT_FALSE(Exists(run.install() + "\\main.exe"));
}

// The package's main.exe held open without sharing: the extraction fails
// until the handle goes.
TEST(InstallWorkerTest, ExtractionRetriesUntilTheFileIsFree) {
  ThreadRun run;
  WriteText(run.temp() + "\\update.ini", kManifest);
  // Share mode 0 and CREATE_ALWAYS leave an empty main.exe that no one else can open, so
  // extraction fails with error 32, ERROR_SHARING_VIOLATION, until the answer to the second popup
  // closes the handle.
  HANDLE holder = CreateFileA((run.install() + "\\main.exe").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int asked = 0;
  run.SetAnswers([&](const std::string&, int okOnly) {
    EXPECT_EQ(okOnly, 1);
    if (++asked == 2) {
      CloseHandle(holder);
      holder = INVALID_HANDLE_VALUE;
    }
    return 1;
  });
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  EXPECT_EQ(run.Popups(), std::vector<std::string>(2, "请您检查客户端是否完全关闭，或者尝试更换安装目录"));
  EXPECT_EQ(run.shared().m_stat.TakeStatCodes(), std::vector<std::string>(2, "32"));
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 1);
  // The MZ header shows the package's program replaced the empty file that was held.
  EXPECT_EQ(ReadText(run.install() + "\\main.exe").substr(0, 2), "MZ");
  EXPECT_FALSE(Exists(run.install() + "\\KAVOEM_PACKGE.zip"));
}

TEST(InstallWorkerTest, GivingUpDeletesThePackageAndClosesTheInstaller) {
  ThreadRun run;
  WriteText(run.temp() + "\\update.ini", kManifest);
  HANDLE holder = CreateFileA((run.install() + "\\main.exe").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int asked = 0;
  // Answering 0 to the first question gives up: a second popup follows, one code is recorded,
  // WM_CLOSE is posted and the package is still deleted.
  run.SetAnswers([&](const std::string&, int) { return ++asked == 1 ? 0 : 1; });
  run.Run(InstallThreadProc, &CInstallShared::m_hThreadInstall);
  CloseHandle(holder);
  EXPECT_EQ(run.Popups(),
            (std::vector<std::string>{"请您检查客户端是否完全关闭，或者尝试更换安装目录", "安装失败！"}));
  EXPECT_EQ(run.Posted(), std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(run.shared().m_stat.TakeStatCodes().size(), 1u);
  EXPECT_EQ(run.shared().m_bInstallOK.load(), 0);
  EXPECT_FALSE(Exists(run.install() + "\\KAVOEM_PACKGE.zip"));
}

}  // namespace
