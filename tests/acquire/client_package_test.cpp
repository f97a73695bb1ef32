// The sample client package as the build makes it: extracted with
// UnzipToFolder, its programs carry the version information the installer
// recognises, and main.exe holds the client's mutex while it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/unzip.h"
#include "tests/common/temp_folder.h"

namespace lumora {
namespace {

std::string FileDescription(const std::string& path, DWORD* translation) {
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (!size) return "";
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "";
  DWORD* languages = nullptr;
  UINT length = 0;
  if (!::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&languages), &length) ||
      length != sizeof(DWORD)) {
    return "";
  }
  *translation = *languages;
  char query[64];
  wsprintfA(query, "\\StringFileInfo\\%04x%04x\\FileDescription", LOWORD(*languages), HIWORD(*languages));
  char* text = nullptr;
  if (!::VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&text), &length)) return "";
  return text;
}

TEST(ClientPackageTest, ExtractsWithRecognisableProgramsAndAGuardedClient) {
  testing::TempFolder temp;
  std::string message = "untouched";
  ASSERT_EQ(1, UnzipToFolder(LUMORA_CLIENT_PACKAGE, temp.path() + "\\", message));
  for (const char* name : {"main.exe", "Corvel.exe", "uninstal.exe"}) {
    DWORD translation = 0;
    EXPECT_EQ("Lumora", FileDescription(temp.path() + "\\" + name, &translation)) << name;
    EXPECT_EQ(0x03A80804u, translation) << name;  // 0x0804, code page 936
  }
  for (const char* name : {"qelt.ico", "md5.txt", "data\\build_info.ini"}) {
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((temp.path() + "\\" + name).c_str())) << name;
  }
  char verRev[64] = {};
  ::GetPrivateProfileStringA("build", "VerRev", "", verRev, sizeof(verRev),
                             (temp.path() + "\\data\\build_info.ini").c_str());
  EXPECT_STREQ("V2.9", verRev);

  // main.exe holds the mutex while it runs and runs until it is ended.
  // No standard handles for the client: it must not keep the test's output
  // pipes open.
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION pi = {};
  std::string command = "\"" + temp.path() + "\\main.exe\" -f";
  ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                               temp.path().c_str(), &si, &pi));
  HANDLE mutex = nullptr;
  for (int i = 0; i < 200 && !mutex; ++i) {
    mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, "Tolv_LMR Guard Main Streaming");
    if (!mutex) ::Sleep(50);
  }
  EXPECT_NE(nullptr, mutex);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(pi.hProcess, 300));
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 10000);
  if (mutex) ::CloseHandle(mutex);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
}

}  // namespace
}  // namespace lumora
