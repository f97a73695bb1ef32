// The installer state that the main window shares with its two background
// threads (the prepare thread and the install worker).
//
// The window owns it through a std::shared_ptr and every thread it starts
// holds a reference of its own, so a thread that is still running when the
// window object is freed keeps everything it touches alive until it ends.
// Nothing here points back at the window object; a thread reaches the window
// only by posting to its HWND (a post to a window that is gone just fails)
// and by the popup function, which finds its owner itself.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stats/stat_state.h"

// Wizard steps. 3 is never entered; where a decision lists it, it behaves
// like STEP_DOWNLOAD.
enum InstallStep : LONG {
  STEP_PREPARE = 0,
  STEP_READY = 1,
  STEP_DOWNLOAD = 2,
  STEP_EXTRACT = 4,
  STEP_FINISH = 5,
};

// Messages the threads post to the main window.
constexpr UINT WM_PREPARE_DONE = 3025;
constexpr UINT WM_INSTALL_DONE = 3026;

// Modal message popup usable from any thread: `okOnly` 1 shows one button,
// 0 asks a question. Returns 1 for the confirming button, 0 otherwise.
using PopupFunction = std::function<int(const std::string& text, int okOnly, int retryLook)>;

// A thread handle with exactly one owner at a time: whoever takes it out of
// the slot (the thread itself when it ends, or the window's shutdown) closes
// it; the other side then finds the slot empty.
class CThreadSlot {
 public:
  bool IsSet() const { return m_hThread.load() != nullptr; }
  void Set(HANDLE thread) { m_hThread.store(thread); }
  HANDLE Take() { return m_hThread.exchange(nullptr); }
  // Closes the handle if it is still in the slot (a thread's last act).
  void CloseIfHeld() {
    if (HANDLE h = Take()) CloseHandle(h);
  }

 private:
  std::atomic<HANDLE> m_hThread{nullptr};
};

// A list of narrow strings appended from several threads.
class CLockedStringList {
 public:
  void Append(const std::string& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.push_back(value);
  }
  std::vector<std::string> Snapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_items;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_items.size();
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_items;
};

struct CInstallShared {
  // Fixed before the first thread starts and never changed afterwards.
  HWND m_hWnd = nullptr;        // the main window
  std::string m_strTempDir;     // GetTempPathA result, with its trailing backslash
  PopupFunction m_showPopup;    // ShowPopup of the shell

  // Single values written by one side and read by the other.
  std::atomic<LONG> m_nStep{STEP_PREPARE};
  std::atomic<float> m_fProgress{0.0f};   // download fraction 0..1
  std::atomic<LONG> m_bRunning{1};        // cleared to cancel the package download
  std::atomic<LONG> m_bInstallOK{0};      // set by the worker before it clears its slot
  std::atomic<DWORD> m_dwStartTick{0};    // GetTickCount at worker start
  std::atomic<LONG> m_bSlideShow{0};

  // Statistics codes (m_vecStatCode behind one lock), package size and the
  // two durations the report sends.
  CStatState m_stat;
  // Slideshow pictures, filled by the prepare thread.
  CLockedStringList m_vecSlidePic;

  CThreadSlot m_hThreadPrepare;
  CThreadSlot m_hThreadInstall;

  // Asks the window to close with exit code `code` (a posted WM_CLOSE).
  void RequestClose(WPARAM code = 0) const { PostMessageA(m_hWnd, WM_CLOSE, code, 0); }
  int ShowPopup(const std::string& text, int okOnly) const { return m_showPopup ? m_showPopup(text, okOnly, 0) : 0; }
};

// What a thread receives: its own reference to the shared state and the
// folders it works in, copied when it starts (the window may change its own
// copies afterwards).
struct CThreadStart {
  std::shared_ptr<CInstallShared> shared;
  std::string strInstallPath;  // install folder, no trailing backslash (worker only)
  std::string strUpdateDir;    // install folder + "\\data\\update" (worker only)
};

using ThreadProc = unsigned(__stdcall*)(void*);

// Starts `proc` with its own copy of `start` and stores the thread's handle
// in `slot` before the thread can run (it is created suspended), so the
// thread always finds its handle there when it ends. Returns false when no
// thread could be started; the slot is then left empty.
bool StartSharedThread(ThreadProc proc, const CThreadStart& start, CThreadSlot& slot);

// For a thread procedure: takes ownership of the argument StartSharedThread
// passed.
std::unique_ptr<CThreadStart> AdoptThreadStart(void* arg);
