/*
 * Pins down CBindCallback and ExtractProxyEntry from the downloader's header with direct calls and
 * no network. The callback is driven by hand through OnProgress and OnResponse in the order a
 * binding would call them, and its state is then read back through SawHttpError, EndedShort,
 * TooLarge and ExpectedFileSize. The progress and keep-running atomics it is given are shared with
 * the test, which clears the flag between calls to see the cancellation.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "acquire/downloader.h"

namespace {

// Progress is stored as progress over maximum only when both counts are non-zero, so the first two
// calls leave the starting 0.25 alone and 500 of 1000 gives 0.5.
TEST(BindCallbackTest, ProgressMovesOnlyWithBothCountsAndTheFlagCancels) {
  std::atomic<float> progress{0.25f};
  std::atomic<LONG> keepRunning{1};
  CBindCallback callback(&progress, &keepRunning);
  EXPECT_EQ(S_OK, callback.OnProgress(0, 1000, BINDSTATUS_DOWNLOADINGDATA, nullptr));
  EXPECT_FLOAT_EQ(0.25f, progress.load());
  EXPECT_EQ(S_OK, callback.OnProgress(500, 0, BINDSTATUS_DOWNLOADINGDATA, nullptr));
  EXPECT_FLOAT_EQ(0.25f, progress.load());
  EXPECT_EQ(S_OK, callback.OnProgress(500, 1000, BINDSTATUS_DOWNLOADINGDATA, nullptr));
  EXPECT_FLOAT_EQ(0.5f, progress.load());
  // Counts are taken as unsigned 32-bit values.
  EXPECT_EQ(S_OK, callback.OnProgress(0x80000000u, 0xFFFFFFFFu, BINDSTATUS_DOWNLOADINGDATA, nullptr));
  // 0x80000000 over 0xFFFFFFFF is just over one half; read as signed the pair would be -2147483648
  // over -1, so this check fails if the counts lose their unsignedness.
  EXPECT_NEAR(0.5f, progress.load(), 0.001f);
  keepRunning.store(0);
  // A cleared flag makes the call return E_ABORT, yet the fraction is stored first: 600 of 1000
  // still shows 0.6.
  EXPECT_EQ(E_ABORT, callback.OnProgress(600, 1000, BINDSTATUS_DOWNLOADINGDATA, nullptr));
  EXPECT_FLOAT_EQ(0.6f, progress.load());

  // With both pointers null there is nothing to write or to check, and the call still succeeds.
  CBindCallback detached(nullptr, nullptr);
  EXPECT_EQ(S_OK, detached.OnProgress(1, 2, BINDSTATUS_DOWNLOADINGDATA, nullptr));
}

// Only IHttpNegotiate is handed out; any other interface gets E_NOTIMPL with the out pointer
// nulled. AddRef and Release both answer 0, and the test keeps the object on its stack.
TEST(BindCallbackTest, AnswersOnlyHttpNegotiationAndFailsOnNon2xx) {
  CBindCallback callback(nullptr, nullptr);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOTIMPL, callback.QueryInterface(IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_NOTIMPL, callback.QueryInterface(IID_IBindStatusCallback, &out));
  EXPECT_EQ(S_OK, callback.QueryInterface(IID_IHttpNegotiate, &out));
  EXPECT_EQ(static_cast<IHttpNegotiate*>(&callback), out);
  EXPECT_EQ(0u, callback.AddRef());
  EXPECT_EQ(0u, callback.Release());
  EXPECT_EQ(E_NOTIMPL, callback.GetBindInfo(nullptr, nullptr));

  // SawHttpError starts false and a 200 leaves it so; only the 404 below sets it.
  EXPECT_FALSE(callback.SawHttpError());
  EXPECT_EQ(S_OK, callback.OnResponse(200, nullptr, nullptr, nullptr));
  EXPECT_FALSE(callback.SawHttpError());
  HRESULT failed = callback.OnResponse(404, nullptr, nullptr, nullptr);
  EXPECT_TRUE(FAILED(failed));
  EXPECT_NE(E_ABORT, failed);  // must not read as a cancellation
  EXPECT_TRUE(callback.SawHttpError());
}

// Shortness is judged only on BINDSTATUS_ENDDOWNLOADDATA and recomputed on each such report:
// 100000 of 300000 during the data is not short, at the end it is, 300000 of 300000 clears it
// again, and a zero maximum gives no length to fall short of.
TEST(BindCallbackTest, BodyEndingBeforeItsLengthIsShort) {
  CBindCallback callback(nullptr, nullptr);
  callback.OnProgress(100000, 300000, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  EXPECT_FALSE(callback.EndedShort());
  callback.OnProgress(100000, 300000, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
  EXPECT_TRUE(callback.EndedShort());
  callback.OnProgress(300000, 300000, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
  EXPECT_FALSE(callback.EndedShort());
  callback.OnProgress(5000, 0, BINDSTATUS_ENDDOWNLOADDATA, nullptr);  // length unknown
  EXPECT_FALSE(callback.EndedShort());
}

TEST(BindCallbackTest, AnnouncedLengthSetsTheFileSizeAndRefusesFourGiB) {
  struct Case {
    const wchar_t* headers;
    bool refused;       // OnResponse fails, TooLarge()
    bool known;         // ExpectedFileSize() answers
    DWORD size;
  };
  // The header name matches regardless of case and of the blank after the colon, but only as the
  // whole name. Lengths up to 4294967295 are kept and larger ones refused; 4295267296 is 2^32 +
  // 300000, which a 32-bit wrap would turn into an acceptable 300000. A gzip encoding leaves the
  // size unknown, identity keeps it.
  const Case cases[] = {
      {L"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n", false, true, 300000},
      {L"HTTP/1.1 200 OK\r\ncontent-length:7\r\n\r\n", false, true, 7},
      {L"HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n", false, true, 4294967295u},
      {L"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", true, false, 0},
      {L"HTTP/1.1 200 OK\r\nContent-Length: 4295267296\r\n\r\n", true, false, 0},  // would wrap to 300000
      {L"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", false, false, 0},
      {L"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 50\r\n\r\n", false, false, 0},
      {L"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 50\r\n\r\n", false, true, 50},
      {nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    CBindCallback callback(nullptr, nullptr);
    const HRESULT hr = callback.OnResponse(200, c.headers, nullptr, nullptr);
    const char* what = c.headers ? "case" : "no headers";
    EXPECT_EQ(c.refused, FAILED(hr)) << what;
    EXPECT_NE(E_ABORT, hr);
    EXPECT_EQ(c.refused, callback.TooLarge()) << what;
    // The size is seeded with 12345 so that a known case proves the value was written.
    DWORD size = 12345;
    EXPECT_EQ(c.known, callback.ExpectedFileSize(&size)) << what;
    if (c.known) {
      EXPECT_EQ(c.size, size);
    }
  }
  // Without a usable length, the count at the end of the data is the size.
  CBindCallback unannounced(nullptr, nullptr);
  unannounced.OnResponse(200, L"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", nullptr, nullptr);
  unannounced.OnProgress(5000, 0, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
  DWORD size = 0;
  ASSERT_TRUE(unannounced.ExpectedFileSize(&size));
  EXPECT_EQ(5000u, size);
}

TEST(ExtractProxyEntryTest, CopiesOneSchemesEntry) {
  struct Case {
    const char* prefix;
    const char* list;
    bool found;
    const char* entry;
  };
  // The prefix is found anywhere in the list, not only at its start, and the entry runs to the
  // next semicolon or the end; a list without the prefix gives false, and a bare prefix gives an
  // empty entry.
  const Case cases[] = {
      {"http=", "http=p1:80;https=p2:443", true, "p1:80"},
      {"http=", "https=p2:443", false, ""},
      {"http=", "https=p2:443;http=p1:80", true, "p1:80"},
      {"socks=", "http=p1:8080;socks=p2:1080", true, "p2:1080"},
      {"http=", "http=", true, ""},
      {"http=", "http=;socks=p2:1", true, ";socks=p2:1"},  // the search starts one past the entry
      {"socks=", "p1:80", false, ""},
  };
  for (const Case& c : cases) {
    char out[256] = "unchanged";
    EXPECT_EQ(c.found, ExtractProxyEntry(c.prefix, c.list, out, sizeof(out))) << c.list;
    if (c.found) {
      EXPECT_STREQ(c.entry, out) << c.list;
    }
  }
  // Copying is cut to the buffer: four bytes hold three characters and the terminator, and the
  // call still reports success.
  char small[4];
  EXPECT_TRUE(ExtractProxyEntry("http=", "http=proxy.example:8080", small, sizeof(small)));
  EXPECT_STREQ("pro", small);
}

}  // namespace
