/*
 * Provides a synchronous WinHTTP client and the postData entry point built on it. sendRequest
 * opens the session once, cracks the URL and opens one request handle. It then makes up to three
 * attempts, each clipping its time-outs to the budget, sending with a proxy fallback, reading
 * headers and body, and decoding the text. postData runs at most two sendRequest calls one second
 * apart under one budget. It returns bytes only for a 200 reply with a non-zero Content-Length.
 */
#include "stats/winhttp_client.h"

#include <algorithm>
#include <atomic>

#include "common/strings.h"

namespace {

const int kAttempts = 3;
const DWORD kInitialBodyBuffer = 10240;
const DWORD kHostNameBuffer = 260;
const DWORD kPathBuffer = 1300;

// When set, this replaces ::Sleep for the pause between postData calls; a null pointer restores
// ::Sleep.
std::atomic<void (*)(DWORD)> g_sleepForTesting{nullptr};

using lumora::ScopedInternet;

// Frees the strings WinHTTP hands out with GlobalAlloc.
void FreeGlobal(LPWSTR text) {
  if (text) ::GlobalFree(text);
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t n = wcslen(prefix);
  return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

std::string FirstCapture(const std::string& text, const char* pattern) {
  std::vector<std::string> captures;
  // An empty result stands for "header absent" as well as for a pattern that did not match.
  if (!scanHeaders(text, pattern, &captures) || captures.empty()) return std::string();
  return captures.front();
}

}  // namespace

WinHttpClient::WinHttpClient(const std::wstring& url) : m_strUrl(url) {}

WinHttpClient::~WinHttpClient() = default;

void WinHttpClient::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  m_nResolveTimeout = resolveMs;
  m_nConnectTimeout = connectMs;
  m_nSendTimeout = sendMs;
  m_nReceiveTimeout = receiveMs;
}

void WinHttpClient::SetTimeBudget(DWORD milliseconds) {
  m_bBudget = true;
  // The deadline is fixed from this call, so every later request on the client draws on the same
  // budget.
  m_ullDeadline = ::GetTickCount64() + milliseconds;
}

DWORD WinHttpClient::TimeLeft() const {
  if (!m_bBudget) return INFINITE;
  const ULONGLONG now = ::GetTickCount64();
  // Example: a 5000 ms budget set at tick 1000 leaves 1500 ms at tick 4500 and 0 from tick 6000
  // on; without a budget the result is INFINITE.
  return now >= m_ullDeadline ? 0 : static_cast<DWORD>(m_ullDeadline - now);
}

bool WinHttpClient::applyTimeouts(HINTERNET request) {
  const DWORD left = TimeLeft();
  if (left == 0) {
    m_dwLastError = ERROR_WINHTTP_TIMEOUT;
    return false;
  }
  // 0 leaves name resolution without a time-out; a budget bounds it too.
  auto cut = [left](int ms) { return (ms <= 0 || static_cast<DWORD>(ms) > left) ? static_cast<int>(left) : ms; };
  int resolve = m_nResolveTimeout, connect = m_nConnectTimeout, send = m_nSendTimeout, receive = m_nReceiveTimeout;
  if (m_bBudget) {
    resolve = cut(resolve);
    connect = cut(connect);
    send = cut(send);
    receive = cut(receive);
  }
  ::WinHttpSetTimeouts(request, resolve, connect, send, receive);
  // The wait for the response headers is bounded by the receive time-out
  // as well, not by the system's own default.
  DWORD responseTimeout = static_cast<DWORD>(receive);
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout));
  return true;
}

bool WinHttpClient::sendRequest(const std::wstring& verb, const void* body, DWORD count) {
  if (m_strUrl.empty()) {
    m_dwLastError = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::wstring upperVerb;
  // Only GET and POST are accepted, in any case, and are passed on upper-cased; GET replies also
  // get the truncated-HTML check in attempt.
  if (_wcsicmp(verb.c_str(), L"GET") == 0) {
    upperVerb = L"GET";
  } else if (_wcsicmp(verb.c_str(), L"POST") == 0) {
    upperVerb = L"POST";
  } else {
    m_dwLastError = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!m_hSession) {
    m_hSession.reset(::WinHttpOpen(m_strUserAgent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    if (!m_hSession) {
      recordError();
      return false;
    }
  }
  ::WinHttpSetTimeouts(m_hSession.get(), m_nResolveTimeout, m_nConnectTimeout, m_nSendTimeout, m_nReceiveTimeout);

  wchar_t host[kHostNameBuffer] = {};
  wchar_t path[kPathBuffer] = {};
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = kHostNameBuffer;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kPathBuffer;
  if (!::WinHttpCrackUrl(m_strUrl.c_str(), 0, 0, &parts)) {
    recordError();
    return false;
  }
  m_strHostName = host;
  ScopedInternet connection(::WinHttpConnect(m_hSession.get(), host, parts.nPort, 0));
  if (!connection.get()) {
    recordError();
    return false;
  }
  // Any scheme other than HTTPS is opened without TLS.
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  ScopedInternet request(::WinHttpOpenRequest(connection.get(), upperVerb.c_str(), path, nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request.get()) {
    recordError();
    return false;
  }
  m_bReplyTooLong = false;
  // A reply past the cap is still streaming: sending again on this request
  // would first have to drain it, so no further attempt is made.
  for (int i = 0; i < kAttempts && TimeLeft() > 0 && !m_bReplyTooLong; ++i) {
    if (attempt(request.get(), upperVerb, body, count)) return true;
  }
  if (TimeLeft() == 0) m_dwLastError = ERROR_WINHTTP_TIMEOUT;
  return false;
}

bool WinHttpClient::attempt(HINTERNET request, const std::wstring& verb, const void* body, DWORD count) {
  // Time-outs are applied again before the receive, so the wait for the reply is clipped to what
  // the send left of the budget.
  if (!applyTimeouts(request) || !sendWithProxyFallback(request, body, count)) return false;
  if (!applyTimeouts(request)) return false;
  if (!::WinHttpReceiveResponse(request, nullptr)) {
    recordError();
    return false;
  }
  readHeaders(request);
  if (!readBody(request)) return false;
  decodeText();
  // A GET body that opens <html> but has no </html> counts as cut short, and the request is tried
  // again.
  if (verb == L"GET" && m_strResponseText.find(L"<html>") != std::wstring::npos &&
      m_strResponseText.find(L"</html>") == std::wstring::npos) {
    m_dwLastError = ERROR_INVALID_DATA;
    return false;
  }
  return true;
}

// Sends the request; when that fails, applies the current user's proxy
// configuration: an auto-configuration script gives a proxy and a second
// send, a named proxy is only set for the next attempt.
bool WinHttpClient::sendWithProxyFallback(HINTERNET request, const void* body, DWORD count) {
  LPVOID data = const_cast<LPVOID>(body);
  if (::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, count, count, 0)) return true;
  recordError();

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    recordError();
    return false;
  }
  bool sent = false;
  // The script URL is combined with DHCP auto-detection to find the proxy for this URL; the proxy
  // strings WinHTTP returns are freed after the second send.
  if (config.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    if (::WinHttpGetProxyForUrl(m_hSession.get(), m_strUrl.c_str(), &options, &info)) {
      ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof(info));
      sent = applyTimeouts(request) &&
             ::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, count, count, 0) != FALSE;
      // A time-out set by applyTimeouts is kept rather than replaced by GetLastError.
      if (!sent && m_dwLastError != ERROR_WINHTTP_TIMEOUT) recordError();
      FreeGlobal(info.lpszProxy);
      FreeGlobal(info.lpszProxyBypass);
    } else {
      recordError();
    }
  } else if (config.lpszProxy) {
    WINHTTP_PROXY_INFO info = {};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = config.lpszProxy;
    info.lpszProxyBypass = config.lpszProxyBypass;
    if (!::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof(info))) recordError();
  }
  FreeGlobal(config.lpszAutoConfigUrl);
  FreeGlobal(config.lpszProxy);
  FreeGlobal(config.lpszProxyBypass);
  return sent;
}

void WinHttpClient::readHeaders(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
  m_strResponseHeader.clear();
  if (size > 0) {
    // The first query passes a null buffer to learn the size in bytes; one extra character leaves
    // room for the terminator.
    std::vector<wchar_t> headers(size / sizeof(wchar_t) + 1, L'\0');
    if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, headers.data(),
                              &size, WINHTTP_NO_HEADER_INDEX)) {
      m_strResponseHeader.assign(headers.data());
    } else {
      recordError();
    }
  }
  std::string text = lumora::ToNarrow(m_strResponseHeader);

  // Headers are scanned as narrow text: the charset picks the body's code page in decodeText, and
  // Content-Length limits the bytes postData passes on.
  m_strCharset = lumora::ToWide(FirstCapture(text, "charset={[A-Za-z0-9\\-_]+}"));
  std::string length = FirstCapture(text, "Content-Length: {[0-9]+}");
  m_dwContentLength = length.empty() ? 0 : static_cast<DWORD>(strtoul(length.c_str(), nullptr, 10));
  m_strLocation = lumora::ToWide(FirstCapture(text, "Location: {[0-9]+}"));

  std::vector<std::string> cookies;
  // Cookies from every Set-Cookie header are joined with "; " and appended to those of earlier
  // replies on this client.
  if (scanHeaders(text, "Set-Cookie:\\b*{.+?}\\n", &cookies)) {
    std::string joined;
    for (const std::string& cookie : cookies) {
      if (!joined.empty()) joined += "; ";
      joined += cookie;
    }
    m_strCookies += lumora::ToWide(joined);
  }
  // Example: "  a=1; b=2 " is trimmed to "a=1; b=2" and then ends with ';'; with no cookies at all
  // the result is just ";".
  size_t first = m_strCookies.find_first_not_of(L' ');
  size_t last = m_strCookies.find_last_not_of(L' ');
  m_strCookies = first == std::wstring::npos ? std::wstring() : m_strCookies.substr(first, last - first + 1);
  if (m_strCookies.empty() || m_strCookies.back() != L';') m_strCookies += L';';

  wchar_t status[32] = {};
  // The size is given in bytes; the status code is kept as text, such as "200".
  DWORD statusSize = sizeof(status);
  if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, status, &statusSize,
                            WINHTTP_NO_HEADER_INDEX)) {
    m_strStatusCode = status;
  } else {
    m_strStatusCode.clear();
    recordError();
  }
}

bool WinHttpClient::readBody(HINTERNET request) {
  std::vector<BYTE> buffer;
  try {
    // The buffer starts at 10240 bytes and only grows; running out of memory fails the attempt
    // without setting an error code.
    buffer.assign(kInitialBodyBuffer, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t received = 0;
  for (;;) {
    // A reply that keeps coming byte by byte ends with the budget.
    if (!applyTimeouts(request)) return false;
    // A failed query or read is a broken reply, not the end of the body.
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request, &available)) {
      recordError();
      return false;
    }
    if (available == 0) break;
    // kMaxReplyBytes caps the whole body; reaching it also stops the further attempts in
    // sendRequest.
    if (received + available > kMaxReplyBytes) {
      m_dwLastError = ERROR_INSUFFICIENT_BUFFER;
      m_bReplyTooLong = true;
      return false;
    }
    if (received + available > buffer.size()) {
      size_t grown = buffer.size();
      while (received + available > grown) grown *= 2;
      try {
        buffer.resize(grown, 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    DWORD read = 0;
    // Reading at most `available` bytes at the tail keeps the write inside the buffer as grown
    // above.
    if (!::WinHttpReadData(request, buffer.data() + received, available, &read)) {
      recordError();
      return false;
    }
    if (read == 0) break;
    received += read;
  }
  // The buffer is trimmed to the bytes received and only then swapped in, so a failed read keeps
  // the previous response.
  buffer.resize(received);
  m_vecResponse.swap(buffer);
  return true;
}

void WinHttpClient::decodeText() {
  m_strResponseText.clear();
  if (m_vecResponse.empty()) return;
  const char* bytes = reinterpret_cast<const char*>(m_vecResponse.data());
  int length = static_cast<int>(m_vecResponse.size());
  auto convert = [&](UINT codePage, DWORD flags) {
    int n = ::MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes, length, &text[0], n);
    return text;
  };
  // The body is converted as UTF-8 only when the charset says so; every other reply uses the ANSI
  // code page.
  if (StartsWithNoCase(m_strCharset, L"utf-8")) {
    m_strResponseText = convert(CP_UTF8, 0);
  } else {
    m_strResponseText = convert(CP_ACP, MB_PRECOMPOSED);
    // Some code pages reject MB_PRECOMPOSED and give 0, so the conversion is repeated without
    // flags.
    if (m_strResponseText.empty()) m_strResponseText = convert(CP_ACP, 0);
  }
}

namespace lumora {
void SetPostDataSleepForTesting(void (*sleep)(DWORD milliseconds)) { g_sleepForTesting = sleep; }
}  // namespace lumora

namespace {

// One postData series; returns the result and the code of the last failing
// call, read before the client and its session are closed.
bool PostWithClient(const std::string& url, const std::string& body, std::string* response, DWORD* error) {
  WinHttpClient client(lumora::ToWide(url));
  // Name resolution gets no time-out of its own, connect 5 s, send 2 s and receive 10 s; the
  // kPostDataBudgetMs budget clips all four and is shared by both calls.
  client.SetTimeouts(0, 5000, 2000, 10000);
  client.SetTimeBudget(kPostDataBudgetMs);
  for (int call = 0; call < 2; ++call) {
    if (call == 1) {
      // Nothing is left for a second request: no pause either.
      if (client.TimeLeft() == 0) return false;
      void (*sleep)(DWORD) = g_sleepForTesting.load();
      if (sleep) {
        sleep(1000);
      } else {
        ::Sleep(1000);
      }
    }
    if (client.sendRequest(L"POST", body.data(), static_cast<DWORD>(body.size()))) {
      const std::vector<BYTE>& bytes = client.GetRawResponseContent();
      *error = client.GetLastErrorCode();
      // A reply that is empty, has no or a zero Content-Length, or has a status other than 200
      // ends the series without a second call.
      if (bytes.empty() || client.GetResponseContentLength() == 0 || client.GetResponseStatusCode() != L"200") {
        return false;
      }
      // Example: Content-Length 120 with 150 bytes read passes 120 bytes on; with only 100 bytes
      // read, 100 are passed.
      size_t n = std::min<size_t>(client.GetResponseContentLength(), bytes.size());
      response->assign(reinterpret_cast<const char*>(bytes.data()), n);
      return true;
    }
    *error = client.GetLastErrorCode();
  }
  return false;
}

}  // namespace

bool postData(const std::string& url, const std::string& body, std::string* response) {
  if (body.empty() || url.empty()) return false;
  DWORD error = 0;
  bool accepted = PostWithClient(url, body, response, &error);
  // Closing the session may overwrite the thread's last error.
  if (!accepted) ::SetLastError(error);
  return accepted;
}
