// The installer's window with test seams, for the UI tests: the same entry
// steps as Install.exe, but the two background threads are replaced by the
// procedures chosen on the command line and the manifest step's result is
// given directly. Writes what the tests check as UTF-8 lines to stdout.
//
//   shell_harness.exe [--manifest MB PATH] [--step N] [--page N] [--slides]
//                     [--install-dir DIR] [--launch]
//                     [--prepare none|hammer] [--worker none|popup]
//
//   --manifest   after start-up: required size MB and proposed folder PATH,
//                as OnPrepareDone leaves them (step STEP_READY)
//   --step N     then the wizard step N
//   --page N     shows page N
//   --slides     the five slideshow pictures, as the prepare thread lists them
//   --launch     m_bLaunchClient set, so shutdown starts the client from DIR
//   --kill-wait MS     the pause after ending running clients, instead of 3 s
//   --prepare hammer   a late prepare thread that takes the statistics,
//                slideshow and log locks over and over until 8 s after the
//                window's shutdown took its handle (it outlives the 2000 ms
//                wait) and logs once that it is still running after 2500 ms
//   --worker popup     the install worker shows a popup and ends when it is
//                answered; once the popup is up the window is asked to close,
//                and the popup is closed once shutdown waits for the worker
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/main_frame.h"
#include "common/log.h"
#include "common/strings.h"
#include "register/running_client.h"
#include "ui/image_cache.h"
#include "ui/paint_manager.h"

namespace {

struct Options {
  bool manifest = false;
  float appSizeMB = 0;
  std::string defaultPath;
  int step = -1;
  int page = -1;
  bool slides = false;
  bool launch = false;
  std::string installDir;
  std::string prepare = "none";
  std::string worker = "none";
  DWORD killWaitMs = 3000;
};

Options g_options;
std::shared_ptr<CInstallShared> g_shared;
HWND g_mainWindow = nullptr;

void Say(const std::string& narrow) {
  std::wstring wide = lumora::ToWide(narrow + "\n");
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

unsigned __stdcall HammerPrepareProc(void* arg) {
  std::unique_ptr<CThreadStart> start = AdoptThreadStart(arg);
  CInstallShared& shared = *start->shared;
  const DWORD begin = ::GetTickCount();
  DWORD taken = 0;  // when the shutdown took this thread's handle
  bool announced = false;
  for (unsigned i = 0; ::GetTickCount() - begin < 60000; ++i) {
    shared.m_stat.AddStatCode("7001", 0);
    shared.m_vecSlidePic.Snapshot();
    if (i % 100 == 0) WriteLog("[harness] late prepare thread at work");
    ::Sleep(1);
    if (!taken && !shared.m_hThreadPrepare.IsSet()) taken = ::GetTickCount();
    if (taken && !announced && ::GetTickCount() - taken > 2500) {
      WriteLog("[harness] late prepare thread still running");
      announced = true;
    }
    if (taken && ::GetTickCount() - taken > 8000) break;
  }
  shared.m_hThreadPrepare.CloseIfHeld();
  return 0;
}

unsigned __stdcall PopupWorkerProc(void* arg) {
  std::unique_ptr<CThreadStart> start = AdoptThreadStart(arg);
  int answer = start->shared->ShowPopup("worker popup", 1);
  WriteLog(lumora::StringPrintf("[harness] worker popup answered %d, worker ends", answer));
  start->shared->m_hThreadInstall.CloseIfHeld();
  return 0;
}

// For --worker popup: asks the window to close once the worker's popup is up,
// then closes the popup once shutdown has cleared the run flag (it does so
// right before it waits for the worker).
DWORD WINAPI PopupCloser(void*) {
  HWND popup = nullptr;
  for (int i = 0; i < 600 && !popup; ++i) {
    ::Sleep(50);
    popup = ::FindWindowW(L"PopUpWnd", nullptr);
  }
  if (!popup) return 0;
  Say("worker popup shown");
  ::PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
  for (int i = 0; i < 600 && g_shared->m_bRunning.load(); ++i) ::Sleep(10);
  ::PostMessageW(popup, WM_CLOSE, 0, 0);
  return 0;
}

void KillWait(DWORD) {
  Say("clients ended, waiting " + std::to_string(g_options.killWaitMs) + " ms");
  ::Sleep(g_options.killWaitMs);
}

void CALLBACK ApplyManifest(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  auto* frame = reinterpret_cast<CMainFrame*>(::GetWindowLongPtrW(g_mainWindow, GWLP_USERDATA));
  if (!frame || !::IsWindow(g_mainWindow)) return;
  frame->ApplyManifestResultForTesting(g_options.appSizeMB, g_options.defaultPath);
  if (g_options.step >= 0) g_shared->m_nStep = g_options.step;
  Say("manifest applied");
}

void OnShown(CMainFrame& frame) {
  g_mainWindow = frame.GetHWND();
  g_shared = frame.m_pShared;
  Say("window shown");
  if (g_options.slides) {
    for (const char* name : {"bk_local\\1.png", "bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png", "bk_local\\7.png"}) {
      frame.m_pShared->m_vecSlidePic.Append(name);
    }
    frame.m_pShared->m_bSlideShow = 1;
  }
  if (!g_options.installDir.empty()) frame.m_publicFun.SetInstallDir(g_options.installDir);
  if (g_options.launch) frame.m_bLaunchClient = 1;
  if (g_options.page >= 0 && frame.m_pStepTab) frame.m_pStepTab->SelectItem(g_options.page);
  if (g_options.manifest) {
    ::SetTimer(nullptr, 0, 300, &ApplyManifest);
  } else if (g_options.step >= 0) {
    frame.m_pShared->m_nStep = g_options.step;
  }
  if (g_options.worker == "popup") ::CloseHandle(::CreateThread(nullptr, 0, &PopupCloser, nullptr, 0, nullptr));
}

void BeforeReport(CMainFrame& frame) {
  // The codes are put back in order, so the report still carries them.
  std::string codes;
  for (const std::string& code : frame.m_pShared->m_stat.TakeStatCodes()) {
    codes += (codes.empty() ? "" : ";") + code;
    frame.m_pShared->m_stat.AppendStatCode(code);
  }
  // The pictures the window decoded are gone by now.
  Say("shutdown codes=" + codes + " running=" + std::to_string(frame.m_pShared->m_bRunning.load()) +
      " pictures=" + std::to_string(frame.GetManager().Images().DecodedBytes()));
}

void ParseOptions(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = lumora::ToNarrow(argv[i]);
    auto next = [&]() { return i + 1 < argc ? lumora::ToNarrow(argv[++i]) : std::string(); };
    if (arg == "--manifest") {
      g_options.manifest = true;
      g_options.appSizeMB = static_cast<float>(std::atof(next().c_str()));
      g_options.defaultPath = next();
    } else if (arg == "--step") {
      g_options.step = std::atoi(next().c_str());
    } else if (arg == "--page") {
      g_options.page = std::atoi(next().c_str());
    } else if (arg == "--slides") {
      g_options.slides = true;
    } else if (arg == "--launch") {
      g_options.launch = true;
    } else if (arg == "--install-dir") {
      g_options.installDir = next();
    } else if (arg == "--kill-wait") {
      g_options.killWaitMs = static_cast<DWORD>(std::atol(next().c_str()));
    } else if (arg == "--prepare") {
      g_options.prepare = next();
    } else if (arg == "--worker") {
      g_options.worker = next();
    }
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  ParseOptions(argc, argv);
  ::LocalFree(argv);

  CShellTestHooks hooks;
  hooks.replaceThreads = true;
  hooks.prepareProc = g_options.prepare == "hammer" ? &HammerPrepareProc : nullptr;
  hooks.installProc = g_options.worker == "popup" ? &PopupWorkerProc : nullptr;
  hooks.onShown = &OnShown;
  hooks.beforeReport = &BeforeReport;
  CMainFrame::SetTestHooks(&hooks);
  lumora::SetKillWaitForTesting(&KillWait);

  lumora::ui::WindowImplBase::SetResourceInstance(instance);
  if (FAILED(::CoInitialize(nullptr))) return 0;
  CMainFrame::RunInstallerWindow();
  ::CoUninitialize();
  Say("harness exit");
  ::ExitProcess(0);
}
