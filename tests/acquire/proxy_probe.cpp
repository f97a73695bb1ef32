// Sets the user's manual proxy the way Internet Options stores it, then asks
// QueryProxySettings and optionally downloads through WinHttpDownloadFile,
// all in one process.
//   proxy_probe [--script URL] [--cancel-after-ms N] [--timeout-ms N] PROXY BYPASS FLAGS URL [FILE]
// --script stores an automatic configuration script URL (FLAGS 5: direct and
// script); --cancel-after-ms clears the keep-running flag of both calls after
// N ms; --timeout-ms replaces the downloader's 10-second time-outs.
// Prints "result=", "proxy=", "bypass=" lines and, with FILE, "ok" or
// "failed: <text>".
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquire/downloader.h"
#include "common/strings.h"

namespace {

void PutWord(std::vector<BYTE>* blob, DWORD value) {
  for (int i = 0; i < 4; ++i) blob->push_back(static_cast<BYTE>(value >> (8 * i)));
}

void PutText(std::vector<BYTE>* blob, const char* text) {
  PutWord(blob, static_cast<DWORD>(std::strlen(text)));
  blob->insert(blob->end(), text, text + std::strlen(text));
}

// "DefaultConnectionSettings": words 0x46, a counter and the flags (3: direct
// and named proxy), the length-prefixed proxy list, bypass list and script
// URL, then 32 zero bytes.
bool SetUserProxy(const char* proxy, const char* bypass, const char* script, DWORD flags) {
  std::vector<BYTE> blob;
  PutWord(&blob, 0x46);
  PutWord(&blob, ::GetTickCount() | 1);
  PutWord(&blob, flags);
  PutText(&blob, proxy);
  PutText(&blob, bypass);
  PutText(&blob, script);
  blob.insert(blob.end(), 32, 0);
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG rc = ::RegSetValueExA(key, "DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                             static_cast<DWORD>(blob.size()));
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::atomic<LONG> g_keepRunning{1};

DWORD WINAPI ClearFlagLater(void* param) {
  ::Sleep(static_cast<DWORD>(reinterpret_cast<uintptr_t>(param)));
  g_keepRunning.store(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* script = "";
  int cancelAfterMs = -1;
  std::vector<char*> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--cancel-after-ms") == 0 && i + 1 < argc) {
      cancelAfterMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
      lumora::SetWinHttpTimeoutForTesting(std::atoi(argv[++i]));
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 4 && args.size() != 5) {
    std::fputs("usage: proxy_probe [--script URL] [--cancel-after-ms N] [--timeout-ms N] PROXY BYPASS FLAGS URL [FILE]\n",
               stderr);
    return 2;
  }
  if (!SetUserProxy(args[0], args[1], script, static_cast<DWORD>(std::atoi(args[2])))) {
    std::fputs("cannot write the proxy setting\n", stderr);
    return 2;
  }
  if (cancelAfterMs >= 0) {
    HANDLE timer = ::CreateThread(nullptr, 0, ClearFlagLater,
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(cancelAfterMs)), 0, nullptr);
    if (timer) ::CloseHandle(timer);
  }
  std::atomic<LONG>* flag = cancelAfterMs >= 0 ? &g_keepRunning : nullptr;
  char proxy[256], bypass[256];
  int result = QueryProxySettings(lumora::ToWide(args[3]).c_str(), proxy, bypass, flag);
  std::printf("result=%d\nproxy=%s\nbypass=%s\n", result, proxy, bypass);
  if (args.size() == 5) {
    std::atomic<float> progress{0.0f};
    std::string error;
    if (WinHttpDownloadFile(args[3], args[4], &progress, flag, error)) {
      std::puts("ok");
    } else {
      std::printf("failed: %s\n", error.c_str());
    }
  }
  std::fflush(stdout);
  return 0;
}
