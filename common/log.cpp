#include "common/log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/make_dirs.h"
#include "common/unique_handle.h"

namespace {

std::mutex g_logMutex;
int64_t (*g_logClock)() = nullptr;

// Puts the thread's last error back when it goes out of scope.
class CKeepLastError {
 public:
  CKeepLastError() : m_dwError(::GetLastError()) {}
  ~CKeepLastError() { ::SetLastError(m_dwError); }
  CKeepLastError(const CKeepLastError&) = delete;
  CKeepLastError& operator=(const CKeepLastError&) = delete;

 private:
  DWORD m_dwError;
};

}  // namespace

namespace lumora {
void SetLogClockForTesting(int64_t (*clock)()) { g_logClock = clock; }
}  // namespace lumora

int WriteLog(std::string message) {
  // Callers log a failure and then read its code: a log line must not
  // change the thread's last error.
  CKeepLastError keepLastError;
  // One writer at a time: the file is opened without sharing, so a second
  // writer inside the process would otherwise lose its line.
  std::lock_guard<std::mutex> lock(g_logMutex);

  __time64_t now = g_logClock ? static_cast<__time64_t>(g_logClock()) : _time64(nullptr);
  struct tm local;
  std::memset(&local, 0, sizeof(local));
  bool haveTime = _localtime64_s(&local, &now) == 0;

  char tempDir[MAX_PATH];
  std::memset(tempDir, 0, sizeof(tempDir));
  ::GetTempPathA(MAX_PATH, tempDir);

  char path[1024];
  std::snprintf(path, sizeof(path), "%s\\kavlmr\\logs\\%04d%02d%02d.log", tempDir,
                haveTime ? local.tm_year + 1900 : 0, haveTime ? local.tm_mon + 1 : 0,
                haveTime ? local.tm_mday : 0);
  int result = MakeSureDirectoryPathExists(path);

  lumora::ScopedFileHandle file(
      ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return result;
  ::SetFilePointer(file.get(), 0, nullptr, FILE_END);

  char stamp[64];
  int stampLength;
  if (haveTime) {
    stampLength = std::snprintf(stamp, sizeof(stamp), "\r\n%04d/%02d/%02d %0d:%0d:%02d\t",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec);
  } else {
    stampLength = std::snprintf(stamp, sizeof(stamp), "\r\n%04d/%02d/%02d %0d:%0d:%02d\t", 0, 0, 0, -1, -1, -1);
  }
  DWORD written = 0;
  ::WriteFile(file.get(), stamp, static_cast<DWORD>(stampLength), &written, nullptr);
  if (!message.empty()) {
    ::WriteFile(file.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
  }
  return result;
}
