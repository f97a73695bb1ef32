/*
 * Checks CStatState's code queue. With 0 as the second argument, AddStatCode drops codes once 200
 * are held, while 1 still adds them, and AppendStatCode adds regardless. TakeStatCodes returns the
 * codes in order and empties the queue. The second test adds codes from three threads at once and
 * checks that every code arrives whole.
 */
#include "stats/stat_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CStatStateTest, AddStatCodeDropsUnforcedCodesPast200) {
  CStatState state;
  for (int i = 0; i < 200; ++i) state.AddStatCode(std::to_string(i), 0);
  state.AddStatCode("dropped", 0);
  state.AddStatCode("forced", 1);
  state.AppendStatCode("plain");
  std::vector<std::string> codes = state.TakeStatCodes();
  ASSERT_EQ(codes.size(), 202u);
  EXPECT_EQ(codes[199], "199");
  EXPECT_EQ(codes[200], "forced");
  EXPECT_EQ(codes[201], "plain");
  EXPECT_FALSE(state.HasStatCodes());
  EXPECT_TRUE(state.TakeStatCodes().empty());
}

TEST(CStatStateTest, ConcurrentAppendsAreNeitherLostNorTorn) {
  CStatState state;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&state, t] {
      for (int i = 0; i < 1000; ++i) state.AddStatCode("code" + std::to_string(t), 1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> codes = state.TakeStatCodes();
  ASSERT_EQ(codes.size(), 3000u);
  for (const std::string& code : codes) EXPECT_TRUE(code == "code0" || code == "code1" || code == "code2") << code;
}

}  // namespace
