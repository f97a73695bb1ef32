#include "acquire/downloader.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "acquire/url_cache.h"
#include "common/content_length.h"
#include "common/log.h"
#include "common/make_dirs.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "common/winhttp_handle.h"

std::atomic<DWORD> g_dwPackageSize{0};

namespace {

constexpr size_t kUrlChars = 260;
constexpr size_t kPartChars = 256;
constexpr size_t kProxyBytes = 256;
constexpr int kDefaultTimeoutMs = 10000;
constexpr HRESULT kMkESyntax = static_cast<HRESULT>(0x800401E4);
constexpr char kTooLargeLog[] = "下载文件 %s 失败,Content-Length=%s 超过4GB";

std::atomic<int> g_timeoutOverrideMs{0};

using lumora::ScopedInternet;

// Strings returned by WinHTTP's proxy queries, freed with GlobalFree.
class ScopedGlobalString {
 public:
  ScopedGlobalString() = default;
  ~ScopedGlobalString() {
    if (m_text) ::GlobalFree(m_text);
  }
  ScopedGlobalString(const ScopedGlobalString&) = delete;
  ScopedGlobalString& operator=(const ScopedGlobalString&) = delete;
  LPWSTR* put() { return &m_text; }
  LPWSTR get() const { return m_text; }

 private:
  LPWSTR m_text = nullptr;
};

bool KeepRunning(const std::atomic<LONG>* flag) { return !flag || flag->load() != 0; }

// Wide text to UTF-8, at most 255 bytes plus the terminator.
void Narrow(const wchar_t* text, char* out) {
  out[0] = '\0';
  if (!text) return;
  int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(needed));
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), needed, nullptr, nullptr);
  size_t length = std::min(std::strlen(buffer.data()), kProxyBytes - 1);
  std::memcpy(out, buffer.data(), length);
  out[length] = '\0';
}

// Narrow text to wide with the ANSI code page, into a buffer of 260.
void Widen(const char* text, wchar_t* out) {
  out[0] = L'\0';
  if (!::MultiByteToWideChar(CP_ACP, 0, text, -1, out, static_cast<int>(kUrlChars))) out[0] = L'\0';
}

// Result of reading the body into the file.
struct BodyResult {
  uint64_t total = 0;   // bytes written
  bool failed = false;  // cancelled, or a query, read or write failed
  DWORD error = 0;      // the failing call's system error
};

// Reads the body into the open file, checking every read and write. A cleared
// flag or a failed availability query counts the download as empty.
BodyResult ReadBody(HINTERNET request, HANDLE file, std::atomic<float>* progress, std::atomic<LONG>* keepRunning,
                    uint32_t expected) {
  BodyResult result;
  auto fail = [&result] {
    result.failed = true;
    result.error = ::GetLastError();
    return result;
  };
  for (;;) {
    if (!KeepRunning(keepRunning)) {
      result.failed = true;
      return result;
    }
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request, &available)) return fail();
    if (available == 0) return result;
    std::vector<char> buffer(static_cast<size_t>(available) + 1, 0);
    DWORD read = 0;
    if (!::WinHttpReadData(request, buffer.data(), available, &read)) return fail();
    if (read == 0) return result;
    DWORD written = 0;
    if (!::WriteFile(file, buffer.data(), read, &written, nullptr)) return fail();
    if (written != read) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return fail();
    }
    result.total += read;
    if (progress && expected) {
      progress->store(static_cast<float>(static_cast<double>(result.total) / static_cast<double>(expected)));
    }
  }
}

// The value of header `name` (for example L"Content-Length") in a block of raw
// response headers, or null. Header names compare without regard to case.
const wchar_t* FindHeaderValue(const wchar_t* headers, const wchar_t* name) {
  if (!headers) return nullptr;
  const size_t length = wcslen(name);
  for (const wchar_t* line = headers; *line;) {
    if (_wcsnicmp(line, name, length) == 0 && line[length] == L':') return line + length + 1;
    const wchar_t* next = wcschr(line, L'\n');
    if (!next) break;
    line = next + 1;
  }
  return nullptr;
}

// One automatic proxy discovery (WinHttpGetProxyForUrl), run on a thread of
// its own so that the caller can stop waiting for it. The thread and the
// caller share the lookup; whichever lets go last frees it, and with it the
// strings the system returned.
struct ProxyLookup {
  std::wstring url;
  std::wstring configUrl;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  int timeoutMs = 0;
  BOOL found = FALSE;
  WINHTTP_PROXY_INFO info = {};
  ~ProxyLookup() {
    if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
  }
};

DWORD WINAPI RunProxyLookup(void* param) {
  std::unique_ptr<std::shared_ptr<ProxyLookup>> held(static_cast<std::shared_ptr<ProxyLookup>*>(param));
  ProxyLookup& lookup = **held;
  if (!lookup.configUrl.empty()) lookup.options.lpszAutoConfigUrl = lookup.configUrl.c_str();
  ScopedInternet session(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!session) return 0;
  // Bounds the download of a configuration script as well.
  ::WinHttpSetTimeouts(session.get(), lookup.timeoutMs, lookup.timeoutMs, lookup.timeoutMs, lookup.timeoutMs);
  lookup.found = ::WinHttpGetProxyForUrl(session.get(), lookup.url.c_str(), &lookup.options, &lookup.info);
  return 0;
}

// Runs `lookup` and waits at most `timeoutMs`, and only while the flag
// allows. True when the discovery finished in time and found an answer.
bool GetProxyForUrlBounded(const std::shared_ptr<ProxyLookup>& lookup, const std::atomic<LONG>* keepRunning) {
  auto* shared = new std::shared_ptr<ProxyLookup>(lookup);
  lumora::ScopedHandle thread(::CreateThread(nullptr, 0, RunProxyLookup, shared, 0, nullptr));
  if (!thread) {
    delete shared;
    return false;
  }
  constexpr DWORD kPollMs = 50;
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(lookup->timeoutMs);
  for (;;) {
    if (::WaitForSingleObject(thread.get(), kPollMs) == WAIT_OBJECT_0) return lookup->found != FALSE;
    // Given up: the thread ends by itself when the system call returns.
    if (!KeepRunning(keepRunning) || ::GetTickCount64() >= deadline) return false;
  }
}

// Size of a file on disk, false when it cannot be read or passes 4 GiB.
bool FileSize(const std::string& path, DWORD* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0) return false;
  *size = data.nFileSizeLow;
  return true;
}

}  // namespace

namespace lumora {
void SetWinHttpTimeoutForTesting(int milliseconds) { g_timeoutOverrideMs.store(milliseconds); }
}  // namespace lumora

STDMETHODIMP CBindCallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Only the HTTP negotiation is offered, so that the status can be checked.
  if (::IsEqualIID(riid, IID_IHttpNegotiate)) {
    *ppv = static_cast<IHttpNegotiate*>(this);
    return S_OK;
  }
  if (::IsEqualIID(riid, IID_IServiceProvider)) {
    *ppv = static_cast<IServiceProvider*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CBindCallback::QueryService(REFGUID guidService, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (::IsEqualGUID(guidService, IID_IHttpNegotiate) && ::IsEqualIID(riid, IID_IHttpNegotiate)) {
    *ppv = static_cast<IHttpNegotiate*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP CBindCallback::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR) {
  if (ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA) {
    m_bEndedShort = ulProgressMax != 0 && ulProgress < ulProgressMax;
    m_bEnded = true;
    m_dwEndCount = ulProgress;
  }
  if (m_pProgress && ulProgress != 0 && ulProgressMax != 0) {
    m_pProgress->store(static_cast<float>(static_cast<uint32_t>(ulProgress)) /
                       static_cast<float>(static_cast<uint32_t>(ulProgressMax)));
  }
  if (m_pKeepRunning && m_pKeepRunning->load() == 0) return E_ABORT;
  return S_OK;
}

STDMETHODIMP CBindCallback::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* pszAdditionalHeaders) {
  if (pszAdditionalHeaders) *pszAdditionalHeaders = nullptr;
  return S_OK;
}

STDMETHODIMP CBindCallback::OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR,
                                       LPWSTR* pszAdditionalRequestHeaders) {
  if (pszAdditionalRequestHeaders) *pszAdditionalRequestHeaders = nullptr;
  m_dwResponseCode = dwResponseCode;
  uint32_t length = 0;
  const lumora::ContentLength parsed =
      lumora::ParseContentLength(FindHeaderValue(szResponseHeaders, L"Content-Length"), &length);
  m_bTooLarge = parsed == lumora::ContentLength::kTooLarge;
  // A decoded body (gzip and the like) is not as long as the length announced.
  const wchar_t* encoding = FindHeaderValue(szResponseHeaders, L"Content-Encoding");
  while (encoding && (*encoding == L' ' || *encoding == L'\t')) ++encoding;
  const bool encoded = encoding && _wcsnicmp(encoding, L"identity", 8) != 0;
  m_bAnnounced = parsed == lumora::ContentLength::kOk && !encoded;
  m_dwAnnounced = length;
  // Not E_ABORT: that would read as a cancellation and skip the fallback.
  if (dwResponseCode < 200 || dwResponseCode > 299 || m_bTooLarge) return E_FAIL;
  return S_OK;
}

bool CBindCallback::ExpectedFileSize(DWORD* size) const {
  if (m_bAnnounced) {
    *size = m_dwAnnounced;
    return true;
  }
  if (m_bEnded) {
    *size = m_dwEndCount;
    return true;
  }
  return false;
}

int DownloadFile(const std::string& url, const std::string& localPath, std::atomic<float>* progress,
                 std::atomic<LONG>* keepRunning, std::string& error) {
  CBindCallback callback(progress, keepRunning);
  DropUrlCacheEntry(url);
  HRESULT hr;
  {
    lumora::ScopedCoInit com;
    hr = ::URLDownloadToFileA(nullptr, url.c_str(), localPath.c_str(), 0, &callback);
  }
  // An error page, a refused size, a cut-off body or a file that does not
  // hold the whole body (a failed write), saved with S_OK, is a failed download.
  if (hr == S_OK && (callback.SawHttpError() || callback.TooLarge() || callback.EndedShort())) {
    hr = INET_E_DOWNLOAD_FAILURE;
  }
  DWORD expectedSize = 0, fileSize = 0;
  if (hr == S_OK && callback.ExpectedFileSize(&expectedSize) &&
      (!FileSize(localPath, &fileSize) || fileSize != expectedSize)) {
    hr = INET_E_DOWNLOAD_FAILURE;
  }
  if (hr == S_OK) return 1;
  if (hr == kMkESyntax) {
    WriteLog("URLDownloadToFile 接口无法识别，改为WINHTTP下载方式");
    return WinHttpDownloadFile(url, localPath, progress, keepRunning, error);
  }
  if (hr == E_ABORT) {
    error = lumora::StringPrintf("下载文件 %s 被取消", url.c_str());
    WriteLog(error);
    return 0;
  }
  DWORD lastError = ::GetLastError();
  error = lumora::StringPrintf("下载文件 %s 失败,lasterror=%d,HRESULT=0x%08x", url.c_str(),
                               static_cast<int>(lastError), static_cast<unsigned>(hr));
  WriteLog(error);
  error = lumora::StringPrintf("0x%08x", static_cast<unsigned>(hr));
  WriteLog("URLDownloadToFile 下载失败，改为WINHTTP下载方式");
  return WinHttpDownloadFile(url, localPath, progress, keepRunning, error);
}

int WinHttpDownloadFile(const std::string& url, const std::string& localPath, std::atomic<float>* progress,
                        std::atomic<LONG>* keepRunning, std::string& error) {
  MakeSureDirectoryPathExists(localPath.c_str());
  DropUrlCacheEntry(url);

  wchar_t wideUrl[kUrlChars] = {};
  if (!::MultiByteToWideChar(CP_ACP, 0, url.c_str(), -1, wideUrl, static_cast<int>(kUrlChars))) return 0;

  DWORD statusCode = 0;
  BOOL bResult = FALSE;
  uint64_t total = 0;
  DWORD lastError = 0;
  bool failed = false;  // a failure after bytes were written
  {
    ScopedInternet session, connection, request;
    // Runs steps until one fails; the handles close when the block ends.
    [&] {
      wchar_t host[kPartChars] = {}, path[kPartChars] = {}, extra[kPartChars] = {};
      URL_COMPONENTS parts = {};
      parts.dwStructSize = sizeof(parts);
      parts.lpszHostName = host;
      parts.dwHostNameLength = kPartChars;
      parts.lpszUrlPath = path;
      parts.dwUrlPathLength = kPartChars;
      parts.lpszExtraInfo = extra;
      parts.dwExtraInfoLength = kPartChars;
      // The wide length: the narrow one counts bytes of multi-byte characters.
      if (!::WinHttpCrackUrl(wideUrl, static_cast<DWORD>(wcslen(wideUrl)), 0, &parts)) return;

      session.reset(::WinHttpOpen(L"A WinHTTP Example Program/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
      if (!session) return;
      const int override = g_timeoutOverrideMs.load();
      const int timeout = override > 0 ? override : kDefaultTimeoutMs;
      if (!::WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout)) return;

      char proxy[kProxyBytes] = {}, bypass[kProxyBytes] = {};
      if (QueryProxySettings(wideUrl, proxy, bypass, keepRunning) == kProxyManual) {
        wchar_t wideProxy[kUrlChars], wideBypass[kUrlChars];
        WINHTTP_PROXY_INFO proxyInfo = {};
        Widen(proxy, wideProxy);
        Widen(bypass, wideBypass);
        proxyInfo.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        proxyInfo.lpszProxy = wideProxy;
        proxyInfo.lpszProxyBypass = wideBypass;
        ::WinHttpSetOption(session.get(), WINHTTP_OPTION_PROXY, &proxyInfo, sizeof(proxyInfo));
      }

      connection.reset(::WinHttpConnect(session.get(), host, parts.nPort, 0));
      if (!connection) return;
      // Only the path: the query part of the URL is not sent.
      request.reset(::WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
      if (!request) return;
      bResult = ::WinHttpAddRequestHeaders(request.get(), L"Accept: */*", static_cast<DWORD>(-1L),
                                           WINHTTP_ADDREQ_FLAG_ADD);
      if (!bResult) return;
      bResult = ::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                     0, 0);
      if (!bResult) return;
      bResult = ::WinHttpReceiveResponse(request.get(), nullptr);
      if (!bResult) return;
      DWORD size = sizeof(statusCode);
      bResult = ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                      WINHTTP_HEADER_NAME_BY_INDEX, &statusCode, &size, WINHTTP_NO_HEADER_INDEX);
      if (!bResult) {
        statusCode = 0;
        return;
      }
      if (statusCode != 200) return;

      // The announced length is read on every download so that a short body
      // fails without a progress target too; only a download with a progress
      // target needs it and records it as the package size.
      wchar_t length[64 / sizeof(wchar_t)] = {};
      DWORD lengthSize = sizeof(length);
      const bool announced = ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                                                   WINHTTP_HEADER_NAME_BY_INDEX, length, &lengthSize,
                                                   WINHTTP_NO_HEADER_INDEX) != FALSE;
      if (!announced && progress) return;
      uint32_t expected = 0;
      if (announced && lumora::ParseContentLength(length, &expected) == lumora::ContentLength::kTooLarge) {
        WriteLog(lumora::StringPrintf(kTooLargeLog, url.c_str(), lumora::ToNarrow(length).c_str()));
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return;
      }
      if (progress) g_dwPackageSize = expected;

      lumora::ScopedFileHandle file(::CreateFileA(localPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) return;
      const BodyResult body = ReadBody(request.get(), file.get(), progress, keepRunning, expected);
      total = body.total;
      failed = body.failed;
      if (body.error) ::SetLastError(body.error);
      // A body shorter than its announced length is a failed download.
      if (!failed && announced && total < expected) {
        failed = true;
        if (::GetLastError() == 0) ::SetLastError(ERROR_WINHTTP_CONNECTION_ERROR);
      }
    }();
    lastError = ::GetLastError();
  }

  if (total == 0 || failed) {
    ::SetLastError(lastError);
    error = lumora::StringPrintf("下载文件 %s 失败,getLastError()=%d,dwStatusCode=%d,bResult=%d,bWork=%d",
                                 url.c_str(), static_cast<int>(::GetLastError()), static_cast<int>(statusCode),
                                 static_cast<int>(bResult), keepRunning ? static_cast<int>(keepRunning->load()) : 1);
    WriteLog(error);
    const DWORD code = (statusCode != 200 && statusCode != 0) ? statusCode : lastError;
    error = std::to_string(code);
    return 0;
  }
  return 1;
}

bool ExtractProxyEntry(const char* prefix, const char* list, char* out, size_t outSize) {
  if (!prefix || !list || !out || outSize == 0) return false;
  const char* found = std::strstr(list, prefix);
  if (!found) return false;
  const char* start = found + std::strlen(prefix);
  const char* end = *start ? std::strchr(start + 1, ';') : nullptr;
  if (!end) end = start + std::strlen(start);
  const size_t length = std::min(static_cast<size_t>(end - start), outSize - 1);
  std::memcpy(out, start, length);
  out[length] = '\0';
  return true;
}

int QueryProxySettings(const wchar_t* url, char* proxyOut, char* bypassOut, const std::atomic<LONG>* keepRunning) {
  proxyOut[0] = '\0';
  bypassOut[0] = '\0';
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
  const BOOL haveSettings = ::WinHttpGetIEProxyConfigForCurrentUser(&ie);
  ScopedGlobalString autoConfigUrl, proxyList, bypassList;
  if (haveSettings) {
    *autoConfigUrl.put() = ie.lpszAutoConfigUrl;
    *proxyList.put() = ie.lpszProxy;
    *bypassList.put() = ie.lpszProxyBypass;
  }

  WINHTTP_AUTOPROXY_OPTIONS options = {};
  bool useAutoProxy = true;
  if (!haveSettings) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  } else if (autoConfigUrl.get()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = autoConfigUrl.get();
  } else if (ie.fAutoDetect) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  } else {
    useAutoProxy = false;
  }
  if (options.dwFlags == WINHTTP_AUTOPROXY_AUTO_DETECT) {
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;

  if (useAutoProxy) {
    auto lookup = std::make_shared<ProxyLookup>();
    lookup->url = url;
    if (options.lpszAutoConfigUrl) lookup->configUrl = options.lpszAutoConfigUrl;
    lookup->options = options;
    lookup->options.lpszAutoConfigUrl = nullptr;  // the thread points it at its own copy
    const int override = g_timeoutOverrideMs.load();
    lookup->timeoutMs = override > 0 ? override : kDefaultTimeoutMs;
    if (GetProxyForUrlBounded(lookup, keepRunning)) {
      if (lookup->info.lpszProxy) {
        Narrow(lookup->info.lpszProxy, proxyOut);
        return kProxyAutoList;
      }
      return kProxyAutoNone;
    }
  }

  if (!proxyList.get()) return kProxyNone;
  Narrow(proxyList.get(), proxyOut);
  if (bypassList.get()) Narrow(bypassList.get(), bypassOut);
  if (std::strchr(proxyOut, '=')) {
    char entry[kProxyBytes];
    if (ExtractProxyEntry("http=", proxyOut, entry, sizeof(entry))) {
      std::strcpy(proxyOut, entry);
    } else if (ExtractProxyEntry("socks=", proxyOut, entry, sizeof(entry))) {
      std::strcpy(proxyOut, entry);
      return kProxySocks;
    }
  }
  return kProxyManual;
}
