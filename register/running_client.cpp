/*
 * Finds running client processes by the FileDescription in their executable's version information
 * and ends them. KillRunningClient walks a process snapshot, gets each image path through
 * GetProcessImagePath, reads its description through GetFileVersionString and compares it with
 * kProductName. Matching ids are collected first and terminated only after the snapshot is closed,
 * then one shared wait follows. The wait goes through g_killWait when a test has set one.
 */
#include "register/running_client.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "register/product_names.h"

namespace {

const DWORD kKillWaitMs = 3000;
// Set by SetKillWaitForTesting; nullptr means KillRunningClient calls Sleep.
void (*g_killWait)(DWORD) = nullptr;

}  // namespace

namespace lumora {
void SetKillWaitForTesting(void (*wait)(DWORD milliseconds)) { g_killWait = wait; }
}  // namespace lumora

bool GetProcessImagePath(DWORD processId, std::string& path) {
  lumora::ScopedHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) return false;
  HMODULE module = nullptr;
  DWORD needed = 0;
  // A one-entry buffer receives the first module EnumProcessModules lists, the process's
  // executable; a larger needed count is simply ignored.
  if (!::EnumProcessModules(process.get(), &module, sizeof(module), &needed)) return false;
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  if (::GetModuleFileNameExA(process.get(), module, buffer, MAX_PATH) == 0) return false;
  path = buffer;
  return true;
}

std::string GetFileVersionString(const std::string& filePath, const std::string& valueName) {
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeA(filePath.c_str(), &handle);
  if (size == 0) return "ERROR1";
  std::vector<char> info(size);
  if (!::GetFileVersionInfoA(filePath.c_str(), 0, size, info.data())) return "ERROR2";

  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!::VerQueryValueA(info.data(), "\\VarfileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length))
    return "ERROR3";
  // Only a table of exactly one language and code-page pair is accepted; a file listing two gives
  // ERROR4 even if the first pair would do.
  if (!translations || length != sizeof(Translation)) return "ERROR4";

  char subBlock[MAX_PATH];
  // For language 0x0804, code page 0x04b0 and valueName FileDescription the sub-block is
  // \StringFileInfo\080404b0\FileDescription.
  int written = std::snprintf(subBlock, sizeof(subBlock), "\\StringFileInfo\\%04x%04x\\%s",
                              translations->language, translations->codePage, valueName.c_str());
  if (written < 0 || written >= static_cast<int>(sizeof(subBlock))) return "ERROR5";

  char* value = nullptr;
  if (!::VerQueryValueA(info.data(), subBlock, reinterpret_cast<void**>(&value), &length) || !value) return "ERROR6";
  std::string text(value, strnlen(value, length));
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

int KillRunningClient() {
  std::vector<DWORD> matches;
  {
    lumora::ScopedFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot) {
      PROCESSENTRY32 entry;
      std::memset(&entry, 0, sizeof(entry));
      entry.dwSize = sizeof(entry);
      for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry)) {
        std::string imagePath;
        // Processes that cannot be opened or read are skipped without a log line.
        if (!GetProcessImagePath(entry.th32ProcessID, imagePath)) continue;
        WriteLog(imagePath);
        std::string description = GetFileVersionString(imagePath, "FileDescription");
        WriteLog(description);
        if (description == lumora::kProductName) matches.push_back(entry.th32ProcessID);
      }
    }
  }
  if (matches.empty()) return 0;

  WriteLog("找到指定进程");
  int result = 0;
  for (DWORD processId : matches) {
    // An open failure logs the id and GetLastError and leaves result as it was.
    lumora::ScopedHandle process(::OpenProcess(PROCESS_TERMINATE, TRUE, processId));
    if (!process) {
      WriteLog(lumora::StringPrintf("进程%d打开失败,LastError:%d", static_cast<int>(processId),
                                    static_cast<int>(::GetLastError())));
      continue;
    }
    // Overwritten for each process that opened, so the return reflects only the last one: a failed
    // termination after a successful one gives 0.
    result = ::TerminateProcess(process.get(), 0) ? 1 : 0;
    WriteLog(lumora::StringPrintf("进程%d结束bRet:%d", static_cast<int>(processId), result));
  }
  // A plain wait: long enough for the processes to end and release their
  // files and the client's mutex.
  if (g_killWait) {
    g_killWait(kKillWaitMs);
  } else {
    ::Sleep(kKillWaitMs);
  }
  return result;
}
