// Runs a program, waits for it and returns its exit code and standard output.
#pragma once

#include <windows.h>

#include <string>

namespace lumora {
namespace testing {

struct ProcessResult {
  DWORD exitCode = static_cast<DWORD>(-1);
  DWORD error = 0;  // non-zero when the program could not be started
  std::string output;
};

// Reads the child's stdout and stderr until the pipe closes, and only then waits, so timeoutMs
// bounds that wait but not the reading. result.error holds GetLastError when the pipe or process
// can't be created, and exitCode then stays 0xFFFFFFFF.
inline ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000) {
  ProcessResult result;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    result.error = ::GetLastError();
    return result;
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::string mutableLine = commandLine;
  // CreateProcessA may write into its command-line buffer, hence the mutable copy.
  BOOL started = ::CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (!started) result.error = ::GetLastError();
  ::CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) result.output.append(buffer, got);
    ::WaitForSingleObject(pi.hProcess, timeoutMs);
    ::GetExitCodeProcess(pi.hProcess, &result.exitCode);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  }
  ::CloseHandle(readEnd);
  return result;
}

// Folder of the running test program.
inline std::string TestProgramDir() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path);
  return text.substr(0, text.rfind('\\'));
}

}  // namespace testing
}  // namespace lumora
