/*
 * Tests of the HTTP helpers: scanHeaders, which matches patterns against response headers,
 * WinHttpClient's refusals and its time budget, and postData's failure paths with its pause
 * swapped for a recorder.
 */
#include "stats/winhttp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One scan: the text, a pattern whose braces mark the capture, the expected return value and the
// captures that must remain afterwards.
struct ScanCase {
  const char* text;
  const char* pattern;
  bool result;
  std::vector<std::string> captures;
};

TEST(ScanHeadersTest, FivePatternsOfTheClient) {
  const char* headers =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 1234\r\n"
      "Location: /next\r\nSet-Cookie: a=1\r\nSet-Cookie:\tb=2; path=/\r\nSet-Cookie: a=1\r\n\r\n";
  // A pattern that finds nothing still returns true with no captures; only empty text, an empty
  // pattern or an unbalanced class return false. The repeated a=1 cookie is captured once, \b
  // matches both the space and the tab, and the lazy .+? keeps the \r before \n.
  const ScanCase cases[] = {
      {headers, "charset={[A-Za-z0-9\\-_]+}", true, {"UTF-8"}},
      {"charset=x-mac_cyr-1\r\n", "charset={[A-Za-z0-9\\-_]+}", true, {"x-mac_cyr-1"}},
      {headers, "Content-Length: {[0-9]+}", true, {"1234"}},
      {headers, "Location: {[0-9]+}", true, {}},
      {"Location: 42\r\n", "Location: {[0-9]+}", true, {"42"}},
      {headers, "Set-Cookie:\\b*{.+?}\\n", true, {"a=1\r", "b=2; path=/\r"}},
      {headers, "{<html>}", true, {}},
      {"<html><body>", "{<html>}", true, {"<html>"}},
      {"", "Content-Length: {[0-9]+}", false, {}},
      {headers, "", false, {}},
      {headers, "Content-Length: {[0-9+}", false, {}},
  };
  for (const ScanCase& c : cases) {
    // captures starts with a stale entry to show that every call, failing ones included, replaces
    // the vector's contents.
    std::vector<std::string> captures = {"stale"};
    EXPECT_EQ(scanHeaders(c.text, c.pattern, &captures), c.result) << c.pattern;
    EXPECT_EQ(captures, c.captures) << c.pattern;
  }
}

TEST(WinHttpClientTest, EmptyUrlAndUnknownVerbAreRefused) {
  WinHttpClient empty(L"");
  EXPECT_FALSE(empty.sendRequest(L"POST", "x", 1));
  EXPECT_EQ(empty.GetLastErrorCode(), 3u);
  WinHttpClient client(L"https://localhost:1");
  EXPECT_FALSE(client.sendRequest(L"PUT", "x", 1));
  EXPECT_EQ(client.GetLastErrorCode(), 87u);
}

TEST(WinHttpClientTest, SpentBudgetStopsTheRequestBeforeItIsSent) {
  WinHttpClient client(L"https://127.0.0.1:1");
  // Without a budget TimeLeft is INFINITE; after SetTimeBudget it counts down from the budget, and
  // a budget of 0 makes sendRequest fail with the WinHTTP timeout code.
  EXPECT_EQ(client.TimeLeft(), INFINITE);
  client.SetTimeBudget(60000);
  EXPECT_GT(client.TimeLeft(), 50000u);
  EXPECT_LE(client.TimeLeft(), 60000u);
  client.SetTimeBudget(0);
  EXPECT_EQ(client.TimeLeft(), 0u);
  EXPECT_FALSE(client.sendRequest(L"POST", "x", 1));
  EXPECT_EQ(client.GetLastErrorCode(), static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
}

// Collects the pauses postData asks for while the hook is installed, so the tests do not really
// wait; each test removes the hook again with nullptr.
std::vector<DWORD> g_pauses;
void RecordPause(DWORD ms) { g_pauses.push_back(ms); }

TEST(PostDataTest, EmptyBodyOrUrlFailsWithoutARequest) {
  g_pauses.clear();
  lumora::SetPostDataSleepForTesting(&RecordPause);
  std::string response = "untouched";
  // Either empty input fails at once: no pause is requested and response keeps its old contents.
  EXPECT_FALSE(postData("https://localhost:1", "", &response));
  EXPECT_FALSE(postData("", "body", &response));
  EXPECT_EQ(response, "untouched");
  EXPECT_TRUE(g_pauses.empty());
  lumora::SetPostDataSleepForTesting(nullptr);
}

TEST(PostDataTest, UnreachableEndpointFailsAfterOnePause) {
  g_pauses.clear();
  lumora::SetPostDataSleepForTesting(&RecordPause);
  std::string response;
  ::SetLastError(0);
  // Port 1 on loopback: nothing listens, the connection is refused at once.
  EXPECT_FALSE(postData("https://127.0.0.1:1", "body", &response));
  DWORD error = ::GetLastError();
  std::printf("last error after refused connections: %lu\n", static_cast<unsigned long>(error));
  EXPECT_NE(error, 0u);
  // Exactly one pause of 1000 ms is requested before postData gives up, and response stays empty.
  EXPECT_EQ(g_pauses, std::vector<DWORD>{1000});
  EXPECT_TRUE(response.empty());
  lumora::SetPostDataSleepForTesting(nullptr);
}

}  // namespace
