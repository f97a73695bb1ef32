/*
 * Runs the installer's main window. RunInstallerWindow creates a frame that deletes itself and
 * pumps messages; Init refuses a second installer, a running client or a missing temp folder
 * before it starts the prepare thread and binds the skin's controls. The background threads share
 * one CInstallShared object through shared_ptr references, and its step value decides what a close
 * request does. Custom messages and timers drive progress and completion. On destroy the threads
 * get bounded waits that service sent messages, and then the mutex, slide pictures and decoded
 * images are released before the report is sent and the client is launched.
 */
#include "app/main_frame.h"

#include <stdexcept>

#include "acquire/install_worker.h"
#include "acquire/prepare_thread.h"
#include "app/dialogs.h"
#include "common/log.h"
#include "common/os_version.h"
#include "common/unique_handle.h"
#include "register/campaign.h"
#include "register/running_client.h"
#include "ui/image_cache.h"
#include "ui/paint_manager.h"
#include "stats/device_id.h"

using lumora::ui::Notification;

const char kMainWindowTitle[] = "Lumora安装程序";

namespace {

// Null unless SetTestHooks set it; every use checks it first.
const CShellTestHooks* g_testHooks = nullptr;

// The installer's mutex is held for the installer's lifetime, while the client's mutex is only
// probed.
const char kInstallMutexName[] = "KAVOEM_INSTALL";
const char kClientMutexName[] = "Tolv_LMR Guard Main Streaming";
const char kTextInstallerRunning[] = "已有一个安装程序正在运行！";
const char kTextClientRunning[] = "检测到主程序正在运行，是否需要强制关闭?";
const char kTextNoTempFolder[] = "临时目录获取失败,请检查系统配置！";
const char kTextQuitQuestion[] = "您真的要放弃”Lumora“的安装吗？";

// Shutdown waits are bounded; a thread still running after them is left to the process exit.
constexpr DWORD kPrepareWaitMs = 2000;
constexpr DWORD kWorkerWaitMs = 1000;

// Waits up to `milliseconds` for `thread` to end. Messages other threads
// send to this thread's windows are handled meanwhile (a worker whose popup
// disables or enables the main window waits for that), posted messages stay
// queued. True when the thread has ended.
bool WaitServicingSentMessages(HANDLE thread, DWORD milliseconds) {
  // Unsigned subtraction keeps elapsed right across a GetTickCount wrap.
  const DWORD start = ::GetTickCount();
  for (;;) {
    DWORD elapsed = ::GetTickCount() - start;
    // Clamped at zero, so the last round only polls.
    DWORD left = elapsed < milliseconds ? milliseconds - elapsed : 0;
    DWORD result = ::MsgWaitForMultipleObjectsEx(1, &thread, left, QS_SENDMESSAGE, 0);
    if (result == WAIT_OBJECT_0) return true;
    // A timeout, a failure or no time left ends the loop with one zero-wait check; for example,
    // with left at 0 a still-running thread gives false.
    if (result != WAIT_OBJECT_0 + 1 || left == 0) return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    // PM_QS_SENDMESSAGE delivers the pending sent messages, and PM_NOREMOVE leaves posted ones
    // queued for the message loop.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

// ---- CPublicFun -----------------------------------------------------------

CPublicFun::~CPublicFun() { CloseInstallMutex(); }

void CPublicFun::SetInstallDir(const std::string& dir) {
  m_strInstallDir = dir;
  if (!dir.empty()) m_strUpdateDir = dir + "\\data\\update";
}

void CPublicFun::CloseInstallMutex() {
  if (m_hInstallMutex) ::CloseHandle(m_hInstallMutex);
  // Nulling the handle makes a second call, such as the one in the destructor, do nothing.
  m_hInstallMutex = nullptr;
}

// ---- entry ----------------------------------------------------------------

CMainFrame::CMainFrame() : m_pShared(std::make_shared<CInstallShared>()) {}

CMainFrame::~CMainFrame() { delete m_pLicenseDlg; }

void CMainFrame::SetTestHooks(const CShellTestHooks* hooks) { g_testHooks = hooks; }

int CMainFrame::RunInstallerWindow() {
  // The object deletes itself when its window is gone (OnFinalMessage).
  auto* frame = new CMainFrame();
  HWND hwnd = frame->Create(nullptr, kMainWindowTitle,
                            WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                            WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  // On failure no message loop runs.
  if (!hwnd) return 0;
  frame->CenterWindow();
  ::ShowWindow(hwnd, SW_SHOW);
  // The hook runs only while the window still exists.
  if (g_testHooks && g_testHooks->onShown && ::IsWindow(hwnd)) g_testHooks->onShown(*frame);
  // Returns once a quit message arrives, which OnFinalMessage or a dialog's SC_CLOSE posts.
  lumora::ui::RunMessageLoop();
  return 0;
}

std::string CMainFrame::GetWindowClassName() const { return kMainWindowTitle; }
std::string CMainFrame::GetSkinFolder() { return "skin\\"; }
std::string CMainFrame::GetSkinFile() { return "main.xml"; }
int CMainFrame::GetResourceType() const { return lumora::ui::kSkinZipResource; }
int CMainFrame::GetResourceID() const { return 129; }

const CMainFrame::NotifyMap* CMainFrame::GetNotifyMap() const {
  // The null entry ends the table; types not found here are looked up in the base map chained
  // below.
  static const NotifyMapEntry entries[] = {
      {"click", nullptr, static_cast<NotifyHandler>(&CMainFrame::OnClick)},
      {"textchanged", nullptr, static_cast<NotifyHandler>(&CMainFrame::OnTextChanged)},
      {nullptr, nullptr, nullptr},
  };
  static const NotifyMap map = {&WindowImplBase::kNotifyMap, entries};
  return &map;
}

void CMainFrame::Notify(Notification& msg) {
  // A focus loss on the path edit is handled here, and every notification still reaches the base.
  if (msg.sType == "killfocus" && msg.pSender && msg.pSender == m_pPathEdit) OnPathEditKillFocus();
  WindowImplBase::Notify(msg);
}

void CMainFrame::AddStatCode(const std::string& code, int force) { m_pShared->m_stat.AddStatCode(code, force); }

// ---- start-up -------------------------------------------------------------

void CMainFrame::Init() {
  try {
    InitSteps();
  } catch (...) {
    // Any exception from the start-up steps is rethrown as a runtime_error naming this method.
    throw std::runtime_error("CMainFrame::Init");
  }
}

// The close requests below are posted: they act once window creation is
// over, and Init does none of its later steps.
void CMainFrame::InitSteps() {
  ResolveCampaignId();
  getDeviceId();
  // Each guard that fails has already shown its popup and requested the close, so returning skips
  // the rest.
  if (!GuardSingleInstaller()) return;
  if (!GuardRunningClient()) return;
  if (!FindTempFolder()) return;
  StartPrepareThread();
  FindControls();
  ApplyTaskbarOption();
  // The install controls stay disabled until the manifest result enables them through
  // RefreshDiskSpace.
  m_pBtnInstall->SetEnabled(false);
  m_pPathEdit->SetEnabled(false);
  m_pBtnBrowse->SetEnabled(false);
}

bool CMainFrame::GuardSingleInstaller() {
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, kInstallMutexName);
  // Read straight after CreateMutexA; with ERROR_ALREADY_EXISTS the handle refers to the other
  // installer's mutex and is closed.
  DWORD error = ::GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    // Held until OnDestroy or the destructor closes it.
    m_publicFun.m_hInstallMutex = mutex;
    return true;
  }
  if (mutex) ::CloseHandle(mutex);
  ShowPopup(kTextInstallerRunning, 1, 0);
  Close(0);
  return false;
}

// Asks as long as the client's mutex exists; each "continue" ends the
// running clients and looks again.
bool CMainFrame::GuardRunningClient() {
  for (;;) {
    HANDLE probe = ::CreateMutexA(nullptr, FALSE, kClientMutexName);
    DWORD error = ::GetLastError();
    // The probe is closed at once, so this installer never keeps the client's mutex.
    if (probe) ::CloseHandle(probe);
    if (probe && error != ERROR_ALREADY_EXISTS) return true;
    // Answer 0 (cancel or close) quits; otherwise the clients are ended and the mutex is probed
    // again.
    if (ShowPopup(kTextClientRunning, 0, 0) == 0) {
      Close(0);
      return false;
    }
    KillRunningClient();
  }
}

bool CMainFrame::FindTempFolder() {
  char buffer[260] = {};
  DWORD length = ::GetTempPathA(260, buffer);
  // Zero means failure, and a value above the buffer size is the length the path would need.
  if (length == 0 || length > 260) {
    ShowPopup(kTextNoTempFolder, 1, 0);
    Close(0);
    return false;
  }
  m_publicFun.m_strTempDir = buffer;
  return true;
}

void CMainFrame::StartPrepareThread() {
  // What the threads read without a lock is fixed before the first one starts.
  m_pShared->m_hWnd = m_hWnd;
  m_pShared->m_strTempDir = m_publicFun.m_strTempDir;
  HWND window = m_hWnd;
  // The lambda captures only the window handle, so the threads' popups never touch the frame
  // object.
  m_pShared->m_showPopup = [window](const std::string& text, int okOnly, int retryLook) {
    return ShowPopupOver(window, text, okOnly, retryLook);
  };
  // A second call finds the slot set and starts nothing.
  if (m_pShared->m_hThreadPrepare.IsSet()) return;
  // Test hooks can swap the procedure, and a null one starts no thread.
  ThreadProc proc = g_testHooks && g_testHooks->replaceThreads ? g_testHooks->prepareProc : &PrepareThreadProc;
  if (!proc) return;
  CThreadStart start;
  start.shared = m_pShared;
  // The start record carries its own reference, keeping the shared state alive after the frame is
  // gone.
  StartSharedThread(proc, start, m_pShared->m_hThreadPrepare);
}

void CMainFrame::StartInstallThread() {
  ThreadProc proc = g_testHooks && g_testHooks->replaceThreads ? g_testHooks->installProc : &InstallThreadProc;
  if (!proc) return;
  CThreadStart start;
  start.shared = m_pShared;
  // The path is copied now, so later edits do not reach the worker.
  start.strInstallPath = m_strInstallPath;
  start.strUpdateDir = m_publicFun.m_strUpdateDir;
  StartSharedThread(proc, start, m_pShared->m_hThreadInstall);
}

void CMainFrame::FindControls() {
  using namespace lumora::ui;
  m_pStepTab = FindControlAs<TabLayout>("stepTabLayout");
  m_pBtnInstall = FindControlAs<Button>("installBtn");
  m_pBtnBrowse = FindControlAs<Button>("browseBtn");
  m_pBtnLicense = FindControlAs<Button>("btnLicense");
  m_pOptLicense = FindControlAs<Option>("OptLicense");
  m_pOptStartOn = FindControlAs<Option>("OptStartOn");
  m_pOptStartMenu = FindControlAs<Option>("OptStartMenu");
  m_pOptTaskBar = FindControlAs<Option>("OptTaskBar");
  m_pOptDesktop = FindControlAs<Option>("OptDesktop");
  m_pOptTaskBarStatic = FindControl("OptTaskBarStatic");
  m_pBtnStartTy = FindControlAs<Button>("btnStartTy");
  m_pPathEdit = FindControlAs<Edit>("pathEdit");
  m_pDiskText = FindControl("diskText");
  m_pDiskTextError = FindControl("diskTextError");
  m_pProgressTip = FindControl("progressTip");
  m_pProgressBar = FindControlAs<Progress>("progressBar");
  m_pItem2 = FindControl("item2");
  if (!m_pStepTab || !m_pBtnInstall || !m_pBtnBrowse || !m_pBtnLicense || !m_pOptLicense || !m_pOptStartOn ||
      !m_pOptStartMenu || !m_pOptTaskBar || !m_pOptDesktop || !m_pOptTaskBarStatic || !m_pBtnStartTy ||
      !m_pPathEdit || !m_pDiskText || !m_pDiskTextError || !m_pProgressTip || !m_pProgressBar || !m_pItem2) {
    // Thrown out of InitSteps and turned into Init's runtime_error.
    throw std::runtime_error("control missing from the skin");
  }
}

// Taskbar pinning is offered on Windows 6.0 to 6.3 only.
void CMainFrame::ApplyTaskbarOption() {
  unsigned long major = 0, minor = 0, build = 0;
  GetNtVersion(&major, &minor, &build);
  // On supported versions the pin options stay visible and m_bPinSupported is left as it was.
  if (IsTaskbarPinVersion(major, minor)) return;
  m_pOptTaskBar->SetVisible(false);
  m_pOptTaskBarStatic->SetVisible(false);
  m_bPinSupported = 0;
}

// ---- closing ----------------------------------------------------------------

int CMainFrame::ConfirmClose() {
  // The step stored in the shared state chooses between asking, refusing and finishing.
  switch (m_pShared->m_nStep.load()) {
    case STEP_PREPARE:
    case STEP_READY: {
      int answer = ShowPopup(kTextQuitQuestion, 0, 0);
      if (answer == 1) {
        AddStatCode("9100", 1);
        Close(0);
      }
      return answer;
    }
    case STEP_DOWNLOAD:
    case 3: {
      int answer = ShowPopup(kTextQuitQuestion, 0, 0);
      if (answer == 1) {
        // The worker's download stops on the cleared flag.
        m_pShared->m_bRunning = 0;
        AddStatCode("9100", 1);
        Close(0);
      }
      return answer;
    }
    case STEP_EXTRACT:
      // Returning 0 makes OnSysCommand swallow the close.
      return 0;  // extraction cannot be interrupted
    case STEP_FINISH:
      FinishInstall();
      Close(0);
      return 1;
    default:
      return 0;
  }
}

LRESULT CMainFrame::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A non-zero answer lets the command go on to the base handler.
  if ((wParam & 0xFFF0) == SC_CLOSE && ConfirmClose() == 0) {
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(msg, wParam, lParam, bHandled);
}

// ---- dispatch ---------------------------------------------------------------

LRESULT CMainFrame::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Unlisted messages, and the slideshow and finish timers, stay unhandled and reach default
  // processing.
  bHandled = FALSE;
  switch (msg) {
    case WM_TIMER:
      if (wParam == TIMER_PROGRESS) {
        OnProgressTimer();
        bHandled = TRUE;
      } else if (wParam == TIMER_SLIDESHOW) {
        SlideShowStep();
      } else if (wParam == TIMER_FINISH) {
        OnInstallComplete();
      }
      break;
    case WM_PREPARE_DONE:
      OnPrepareDone();
      bHandled = TRUE;
      break;
    case WM_INSTALL_DONE:
      // In the finish step OnInstallComplete runs the finish action and requests the close.
      OnInstallComplete();
      KillTimer(TIMER_SLIDESHOW);
      m_pShared->m_nStep = STEP_FINISH;
      if (m_pStepTab) m_pStepTab->SelectItem(2);
      break;
    default:
      break;
  }
  return 0;
}

// ---- shutdown ---------------------------------------------------------------

// Takes the thread's handle out of its slot (from then on only this side
// closes it) and waits for the thread up to `milliseconds`. A thread still
// running afterwards is left to run: everything it uses is held by its own
// reference to the shared state, and the process ends it when it exits.
void CMainFrame::WaitForThread(CThreadSlot& slot, DWORD milliseconds) {
  // After Take the slot reads as unset, and ScopedHandle closes the handle when this returns.
  lumora::ScopedHandle thread(slot.Take());
  if (!thread) return;
  // The result is ignored: a thread still running is simply left.
  WaitServicingSentMessages(thread.get(), milliseconds);
}

void CMainFrame::DeleteSlidePictures() {
  // The loop runs over a snapshot of the picture list; failed deletions are only logged.
  for (const std::string& picture : m_pShared->m_vecSlidePic.Snapshot()) {
    if (!::DeleteFileA(picture.c_str())) WriteLog("图片文件：" + picture + "删除失败");
  }
}

LRESULT CMainFrame::OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  WriteLog("[CMainFrame::OnDestroy] m_publicFun.ExitInstance begin");
  WriteLog("[CMainFrame::OnDestroy] m_publicFun.ExitInstance end");

  WriteLog("[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance begin");
  // Order: prepare thread, then the LoadMD5 slot, then the update slots, then the install worker.
  WaitForThread(m_pShared->m_hThreadPrepare, kPrepareWaitMs);
  WriteLog("[CMainFrame::OnDestroy] m_hThreadPrepare ExitInstance end");

  WriteLog("[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance begin");
  WaitForThread(m_hThread_LoadMD5, kWorkerWaitMs);
  WriteLog("[CMainFrame::OnDestroy] m_hThread_LoadMD5 ExitInstance end");

  WriteLog("[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance begin");
  for (CThreadSlot& slot : m_hThreadUpdate) {
    if (!slot.IsSet()) continue;
    // The flag is cleared before each wait so the worker can stop within the bound.
    m_pShared->m_bRunning = 0;
    WaitForThread(slot, kWorkerWaitMs);
  }
  // The install worker too: a cancelled download then ends in time for its
  // failure code to reach the report.
  if (m_pShared->m_hThreadInstall.IsSet()) {
    m_pShared->m_bRunning = 0;
    WaitForThread(m_pShared->m_hThreadInstall, kWorkerWaitMs);
  }
  WriteLog("[CMainFrame::OnDestroy] m_hThreadUpdate ExitInstance end");

  // The mutex is released before the report, so a new installer can start meanwhile.
  m_publicFun.CloseInstallMutex();
  DeleteSlidePictures();
  // The window draws nothing more: its decoded pictures go before the report
  // and the client's signature check load what they need.
  GetManager().Images().Clear();
  if (g_testHooks && g_testHooks->beforeReport) g_testHooks->beforeReport(*this);
  SendReportAndLaunch();

  // Left unhandled so the base does its own destroy processing.
  bHandled = FALSE;
  return 0;
}

void CMainFrame::OnFinalMessage(HWND hwnd) {
  try {
    // The base runs first, then the quit is posted, and nothing touches members after delete this.
    WindowImplBase::OnFinalMessage(hwnd);
    ::PostQuitMessage(0);
    delete this;
  } catch (...) {
    throw std::runtime_error("CMainWnd::OnFinalMessage");
  }
}

// Applies a manifest result without the prepare thread: it sets the ready step and rebuilds the
// drive list and the disk line.
void CMainFrame::ApplyManifestResultForTesting(float appSizeMB, const std::string& defaultPath) {
  m_fAppSizeMB = appSizeMB;
  m_strDefaultPath = defaultPath;
  m_pShared->m_nStep = STEP_READY;
  RefreshDiskSpace();
}
