// moniker_floor: URLDownloadToFileA with no status callback, as a floor for
// the installer's URL moniker path in the benchmark.
//
//   moniker_floor URL FILE      prints "ok" or "failed: 0x<HRESULT>"
#include <windows.h>
#include <urlmon.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: moniker_floor URL FILE\n", stderr);
    return 2;
  }
  ::CoInitialize(nullptr);
  const HRESULT hr = ::URLDownloadToFileA(nullptr, argv[1], argv[2], 0, nullptr);
  ::CoUninitialize();
  if (FAILED(hr)) {
    std::printf("failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  std::puts("ok");
  return 0;
}
