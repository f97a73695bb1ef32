// Sets the user's manual proxy the way Internet Options stores it, then asks
// QueryProxySettings and optionally downloads through WinHttpDownloadFile,
// all in one process.
//   proxy_probe PROXY BYPASS FLAGS URL [FILE]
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
bool SetUserProxy(const char* proxy, const char* bypass, DWORD flags) {
  std::vector<BYTE> blob;
  PutWord(&blob, 0x46);
  PutWord(&blob, ::GetTickCount() | 1);
  PutWord(&blob, flags);
  PutText(&blob, proxy);
  PutText(&blob, bypass);
  PutText(&blob, "");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: proxy_probe PROXY BYPASS FLAGS URL [FILE]\n", stderr);
    return 2;
  }
  if (!SetUserProxy(argv[1], argv[2], static_cast<DWORD>(std::atoi(argv[3])))) {
    std::fputs("cannot write the proxy setting\n", stderr);
    return 2;
  }
  char proxy[256], bypass[256];
  int result = QueryProxySettings(lumora::ToWide(argv[4]).c_str(), proxy, bypass);
  std::printf("result=%d\nproxy=%s\nbypass=%s\n", result, proxy, bypass);
  if (argc == 6) {
    std::atomic<float> progress{0.0f};
    std::string error;
    if (WinHttpDownloadFile(argv[4], argv[5], &progress, nullptr, error)) {
      std::puts("ok");
    } else {
      std::printf("failed: %s\n", error.c_str());
    }
  }
  std::fflush(stdout);
  return 0;
}
