/*
 * Tests WriteLog by pointing TMP and TEMP at a fresh temp folder and pinning the log clock to a
 * fixed local time through SetLogClockForTesting. That way each entry's file name and stamp are
 * known in advance. Every test expects a per-day file <temp>\kavlmr\logs\yyyymmdd.log. Each entry
 * in it is CRLF, a stamp, a tab and the raw message bytes. TearDown puts the clock and both
 * variables back so the fixture's changes end with each test.
 */
#include "common/log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_folder.h"

namespace {

// Clock value returned by FixedClock. Tests assign it between WriteLog calls to move the log's
// time, for example past midnight to get a new day file.
int64_t g_fixedTime = 0;
int64_t FixedClock() { return g_fixedTime; }

// Local time 2018-10-16 09:05:07 as the log's clock value.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets _mktime64 work out daylight saving itself, so the result is the instant whose local
  // wall-clock reading matches the fields given.
  t.tm_isdst = -1;
  return _mktime64(&t);
}

// Binary mode keeps CRLF pairs exactly as written. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WriteLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the overrides below so TearDown can restore them.
    m_savedTmp = GetEnv("TMP");
    m_savedTemp = GetEnv("TEMP");
    // GetTempPathA takes TMP first; the log then lives in our folder.
    ::SetEnvironmentVariableA("TMP", m_temp.path().c_str());
    ::SetEnvironmentVariableA("TEMP", m_temp.path().c_str());
    // The stamp shows hour and minute unpadded and seconds padded: 09:05:07 is written as 9:5:07,
    // and 00:00:00 as 0:0:00.
    g_fixedTime = LocalTime(2018, 10, 16, 9, 5, 7);
    lumora::SetLogClockForTesting(&FixedClock);
  }
  void TearDown() override {
    lumora::SetLogClockForTesting(nullptr);
    ::SetEnvironmentVariableA("TMP", m_savedTmp.c_str());
    ::SetEnvironmentVariableA("TEMP", m_savedTemp.c_str());
  }

  static std::string GetEnv(const char* name) {
    char buffer[MAX_PATH] = {};
    ::GetEnvironmentVariableA(name, buffer, MAX_PATH);
    return buffer;
  }

  // day is the yyyymmdd stem, e.g. "20181016" for the fixed clock.
  std::string DayFile(const char* day) const { return m_temp.path() + "\\kavlmr\\logs\\" + day + ".log"; }

  std::string m_savedTmp, m_savedTemp;
  // Constructed with the fixture, before SetUp changes TMP, so it sits under the original temp
  // folder and is the path SetUp then points TMP at.
  lumora::testing::TempFolder m_temp;
};

TEST_F(WriteLogTest, CreatesDayFileWithFoldersAndWritesStampBeforeMessage) {
  // Confirms the folder chain is absent first, so the test shows WriteLog creates every level;
  // WriteLog returns 1 for a written line.
  ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((m_temp.path() + "\\kavlmr").c_str()));
  EXPECT_EQ(1, WriteLog("hello"));
  EXPECT_EQ("\r\n2018/10/16 9:5:07\thello", ReadAll(DayFile("20181016")));
}

TEST_F(WriteLogTest, AppendsAndKeepsMessageBytesUnchanged) {
  // An empty message still gets its own CRLF, stamp and tab.
  WriteLog("");
  g_fixedTime = LocalTime(2018, 10, 16, 13, 45, 59);
  WriteLog("two\r\nlines\tand \xd6\xd0\xce\xc4");  // GBK bytes pass through
  EXPECT_EQ("\r\n2018/10/16 9:5:07\t\r\n2018/10/16 13:45:59\ttwo\r\nlines\tand \xd6\xd0\xce\xc4",
            ReadAll(DayFile("20181016")));
}

TEST_F(WriteLogTest, NewDayGetsItsOwnFile) {
  WriteLog("a");
  g_fixedTime = LocalTime(2018, 10, 17, 0, 0, 0);
  WriteLog("b");
  EXPECT_EQ("\r\n2018/10/16 9:5:07\ta", ReadAll(DayFile("20181016")));
  EXPECT_EQ("\r\n2018/10/17 0:0:00\tb", ReadAll(DayFile("20181017")));
}

// 8 threads × 200 lines = 1600 entries. Each must appear intact, and the file must hold exactly
// 1600 tabs, one per stamp, since no message contains a tab.
TEST_F(WriteLogTest, ConcurrentWritersLoseNothing) {
  const int kThreads = 8;
  const int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) WriteLog("t" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();

  std::string content = ReadAll(DayFile("20181016"));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      std::string line = "\r\n2018/10/16 9:5:07\tt" + std::to_string(t) + "-" + std::to_string(i);
      size_t at = content.find(line);
      ASSERT_NE(std::string::npos, at) << "lost line " << t << "-" << i;
      // Whole line: followed by the next stamp or the end of the file.
      size_t end = at + line.size();
      // The entry must be followed by either end of file or the CRLF that opens the next entry;
      // anything else means another thread's bytes were interleaved.
      ASSERT_TRUE(end == content.size() || content.compare(end, 2, "\r\n") == 0) << t << "-" << i;
    }
  }
  EXPECT_EQ(static_cast<size_t>(kThreads * kLines),
            static_cast<size_t>(std::count(content.begin(), content.end(), '\t')));
}

TEST_F(WriteLogTest, BlockedLogFolderLosesLineSilently) {
  // A file named "kavlmr" where the folder should be.
  std::ofstream(m_temp.path() + "\\kavlmr") << "x";
  // 0 means the line was dropped, and no day file may appear.
  EXPECT_EQ(0, WriteLog("lost"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(DayFile("20181016").c_str()));
}

TEST_F(WriteLogTest, LeavesTheCallersLastErrorAlone) {
  // Written (the folders already exist the second time) and lost lines alike.
  for (int i = 0; i < 2; ++i) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    // The second pass writes into folders the first pass made, so both the folder-creating and the
    // plain-append paths are checked.
    WriteLog("after a failure");
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), ::GetLastError());
  }
  // The folder is swapped for a plain file so the third call takes the failing path.
  lumora::testing::TempFolder::RemoveTree(m_temp.path() + "\\kavlmr");
  std::ofstream(m_temp.path() + "\\kavlmr") << "x";
  ::SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(0, WriteLog("lost"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
}

}  // namespace
