// A small synchronous HTTP client on WinHTTP, used for the statistics POST:
// one object per request series, holding its settings and the parsed parts
// of the last response. HTTPS keeps WinHTTP's default certificate checks.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "common/winhttp_handle.h"
#include "stats/header_pattern.h"

class WinHttpClient {
 public:
  explicit WinHttpClient(const std::wstring& url);
  ~WinHttpClient();
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  // Bounds the rest of the client's work to `milliseconds` from now: every
  // blocking call gets at most the time left, and once it is spent the
  // request fails with ERROR_WINHTTP_TIMEOUT. Without a budget only the
  // per-call time-outs apply.
  void SetTimeBudget(DWORD milliseconds);
  // Milliseconds left of the budget (0 when spent); INFINITE without one.
  DWORD TimeLeft() const;
  void SetUserAgent(const std::wstring& userAgent) { m_strUserAgent = userAgent; }

  // Sends `verb` ("GET" or "POST", any letter case) with `body` as the
  // request body; up to 3 attempts, falling back to the user's proxy
  // settings when a send fails. Fills the results below. Last error 3 for an
  // empty URL, 87 for another verb, 13 for a cut-off HTML page on GET.
  bool sendRequest(const std::wstring& verb, const void* body, DWORD count);

  DWORD GetLastErrorCode() const { return m_dwLastError; }
  const std::wstring& GetHostName() const { return m_strHostName; }
  const std::wstring& GetResponseHeader() const { return m_strResponseHeader; }
  const std::wstring& GetResponseCharset() const { return m_strCharset; }
  DWORD GetResponseContentLength() const { return m_dwContentLength; }
  const std::wstring& GetResponseLocation() const { return m_strLocation; }
  const std::wstring& GetResponseCookies() const { return m_strCookies; }
  const std::wstring& GetResponseStatusCode() const { return m_strStatusCode; }
  const std::vector<BYTE>& GetRawResponseContent() const { return m_vecResponse; }
  DWORD GetRawResponseContentLength() const { return static_cast<DWORD>(m_vecResponse.size()); }
  const std::wstring& GetResponseContent() const { return m_strResponseText; }

 private:
  bool attempt(HINTERNET request, const std::wstring& verb, const void* body, DWORD count);
  // Sets the time-outs of `request`, cut to the budget left; false (last
  // error ERROR_WINHTTP_TIMEOUT) when the budget is spent.
  bool applyTimeouts(HINTERNET request);
  bool sendWithProxyFallback(HINTERNET request, const void* body, DWORD count);
  void readHeaders(HINTERNET request);
  // False when the body cannot be read whole: a failed query or read, the
  // budget spent, or more than kMaxReplyBytes.
  bool readBody(HINTERNET request);
  void decodeText();
  void recordError() { m_dwLastError = ::GetLastError(); }

  std::wstring m_strUrl;
  std::wstring m_strUserAgent = L"WinHttpClient";
  int m_nResolveTimeout = 0;
  int m_nConnectTimeout = 60000;
  int m_nSendTimeout = 30000;
  int m_nReceiveTimeout = 30000;
  bool m_bBudget = false;
  ULONGLONG m_ullDeadline = 0;  // GetTickCount64 value
  bool m_bReplyTooLong = false;  // the last reply passed kMaxReplyBytes
  lumora::ScopedInternet m_hSession;

  DWORD m_dwLastError = 0;
  std::wstring m_strHostName;
  std::wstring m_strResponseHeader;
  std::wstring m_strCharset;
  DWORD m_dwContentLength = 0;
  std::wstring m_strLocation;
  std::wstring m_strCookies;
  std::wstring m_strStatusCode;
  std::vector<BYTE> m_vecResponse;
  std::wstring m_strResponseText;
};

// POSTs `body` to `url` (narrow, ANSI code page) with time-outs of 0, 5000,
// 2000 and 10000 ms (resolve, connect, send, receive). Accepts a reply with
// status "200", a non-zero Content-Length and a body, and returns its first
// Content-Length bytes in `response`. A failed request is repeated once after
// a pause of 1000 ms; a reply that is not accepted is not. The whole call
// takes at most kPostDataBudgetMs, and a reply body past kMaxReplyBytes fails
// its attempt. On failure the thread's last error holds the code of the
// client's last failing call (0 when none failed and the reply was refused).
bool postData(const std::string& url, const std::string& body, std::string* response);

// The longest postData may take: two requests of at most three attempts, each
// bounded by its connect, send and receive time-outs, and the pause between.
constexpr DWORD kPostDataBudgetMs = 2 * 3 * (5000 + 2000 + 10000) + 1000;
// No statistics reply comes near this; a longer body fails its attempt.
constexpr size_t kMaxReplyBytes = 1024 * 1024;

namespace lumora {
// Replaces the pause between the two requests of postData; nullptr restores
// Sleep. For tests.
void SetPostDataSleepForTesting(void (*sleep)(DWORD milliseconds));
}  // namespace lumora
