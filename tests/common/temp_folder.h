// A fresh folder under the process's temp folder, removed with its content
// when the test ends.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumora {
namespace testing {

class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, base);
    // Shared by all instances and bumped atomically, so folders made in one process get distinct
    // numbers even across threads. A name left over from an earlier run just moves on to the next
    // number.
    static LONG counter = 0;
    for (;;) {
      m_path = std::string(base) + "lumora_test_" + std::to_string(::GetCurrentProcessId()) + "_" +
               std::to_string(::InterlockedIncrement(&counter));
      if (::CreateDirectoryA(m_path.c_str(), nullptr)) break;
      // Any failure other than a name clash ends the test program rather than leaving path()
      // unusable.
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "cannot create a temp folder in %s: error %lu\n", base, ::GetLastError());
        std::abort();
      }
    }
  }
  ~TempFolder() { RemoveTree(m_path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Full path without a trailing backslash.
  const std::string& path() const { return m_path; }

  // Works depth-first. Each child has its attributes reset to normal so read-only entries can be
  // deleted, and the folder itself is removed last. Failures are ignored.
  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        std::string child = path + "\\" + name;
        ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(child);
        } else {
          ::DeleteFileA(child.c_str());
        }
      } while (::FindNextFileA(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryA(path.c_str());
  }

 private:
  std::string m_path;
};

}  // namespace testing
}  // namespace lumora
