// Owner of a WinHTTP handle (session, connection or request), shared by the
// downloader and the statistics client. Kept apart from unique_handle.h
// because <winhttp.h> cannot be included together with <wininet.h>.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "common/unique_handle.h"

namespace lumora {

struct WinHttpHandleTraits {
  using Type = HINTERNET;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::WinHttpCloseHandle(h); }
};
using ScopedInternet = UniqueHandle<WinHttpHandleTraits>;

}  // namespace lumora
