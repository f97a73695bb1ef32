// winhttp_floor: the fastest plain WinHTTP download loop we know of, as a
// floor for the installer's WinHTTP path in the benchmark. One request, no
// proxy lookup, no progress, no per-read allocation: WinHttpReadData into one
// 1 MiB buffer until it returns no bytes, each piece written straight to the
// file.
//
//   winhttp_floor [--available] URL FILE      prints "ok" or "failed: <error>"
//
// --available reads the way the installer's WinHTTP path must (ask how many
// bytes are available, then read exactly that many), still into the one
// buffer: the floor of that loop shape.
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

int Fail(const char* step) {
  std::printf("failed: %s %lu\n", step, ::GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool asAvailable = argc == 4 && std::string(argv[1]) == "--available";
  if (asAvailable) {
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fputs("usage: winhttp_floor [--available] URL FILE\n", stderr);
    return 2;
  }
  const std::wstring url = Widen(argv[1]);
  wchar_t host[256], path[2048];
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return Fail("crack");

  HINTERNET session = ::WinHttpOpen(L"winhttp_floor", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return Fail("open");
  HINTERNET connection = ::WinHttpConnect(session, host, parts.nPort, 0);
  if (!connection) return Fail("connect");
  HINTERNET request = ::WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  if (!request) return Fail("request");
  if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return Fail("send");
  }
  if (!::WinHttpReceiveResponse(request, nullptr)) return Fail("receive");
  DWORD status = 0, statusSize = sizeof(status);
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
      status != 200) {
    return Fail("status");
  }

  HANDLE file = ::CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("create");
  std::vector<char> buffer(1 << 20);
  unsigned long long total = 0;
  for (;;) {
    DWORD want = static_cast<DWORD>(buffer.size());
    if (asAvailable) {
      DWORD available = 0;
      if (!::WinHttpQueryDataAvailable(request, &available)) return Fail("available");
      if (available == 0) break;
      if (available < want) want = available;
    }
    DWORD got = 0;
    if (!::WinHttpReadData(request, buffer.data(), want, &got)) return Fail("read");
    if (got == 0) break;
    DWORD written = 0;
    if (!::WriteFile(file, buffer.data(), got, &written, nullptr) || written != got) return Fail("write");
    total += got;
  }
  ::CloseHandle(file);
  ::WinHttpCloseHandle(request);
  ::WinHttpCloseHandle(connection);
  ::WinHttpCloseHandle(session);
  if (total == 0) return Fail("empty");
  std::puts("ok");
  return 0;
}
