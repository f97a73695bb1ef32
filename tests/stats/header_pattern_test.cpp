#include "stats/header_pattern.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The same pattern written for std::regex (ECMAScript), to check the matcher
// against a second engine on every row that compiles.
std::string ToEcmaScript(const std::string& pattern) {
  std::string out;
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      char next = pattern[++i];
      if (next == 'b') {
        out += inClass ? " \\t" : "[ \\t]";
      } else {
        out += '\\';
        out += next;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
      out += c;
      continue;
    }
    switch (c) {
      case '[':
        inClass = true;
        out += c;
        if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
        if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i], inClass = false;
        break;
      case '{':
        out += '(';
        break;
      case '}':
        out += ')';
        break;
      case '(':
      case ')':
        out += '\\';
        out += c;
        break;
      case '.':
        out += "[\\s\\S]";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> ScanWithStdRegex(const std::string& text, const std::string& pattern) {
  std::regex expression(ToEcmaScript(pattern), std::regex::ECMAScript);
  std::vector<std::string> captures;
  auto position = text.cbegin();
  std::smatch match;
  while (position != text.cend() && std::regex_search(position, text.cend(), match, expression)) {
    std::string capture = match[1].str();
    if (std::find(captures.begin(), captures.end(), capture) == captures.end()) captures.push_back(capture);
    auto end = match[0].second;
    position = (end == position) ? position + 1 : end;
  }
  return captures;
}

struct Row {
  const char* text;
  const char* pattern;
  bool result;
  std::vector<std::string> captures;
  // libstdc++ keeps an empty last iteration of a repeated group where
  // ECMAScript (and this matcher) rejects it; those rows skip the comparison.
  bool sameInStdRegex = true;
};

TEST(HeaderPatternTest, ScansAsWrittenAndAgreesWithStdRegex) {
  const Row rows[] = {
      // Greedy and lazy repetition, leftmost first.
      {"a=1; b=22; c=333", "{[0-9]+}", true, {"1", "22", "333"}},
      {"<b>x</b><b>y</b>", "<b>{.+}</b>", true, {"x</b><b>y"}},
      {"<b>x</b><b>y</b>", "<b>{.+?}</b>", true, {"x", "y"}},
      {"<b></b><b>y</b>", "<b>{.*?}</b>", true, {"", "y"}},
      {"key: v1\nkey:\t\t v2\nkey:v3\n", "key:\\b*{[^\\n]+}\\n", true, {"v1", "v2", "v3"}},
      {"key: v1\nkey: v1\n", "key:\\b+{.+?}\\n", true, {"v1"}},
      {"key:v1\n", "key:\\b+{.+?}\\n", true, {}},
      // Classes: ranges, escapes, a leading or trailing dash, complement, \b inside.
      {"t=a-b_c.d", "t={[a-z\\-_]+}", true, {"a-b_c"}},
      {"t=a-b_c.d", "t={[-a-z_]+}", true, {"a-b_c"}},
      {"t=a-b_c.d", "t={[a-z_-]+}", true, {"a-b_c"}},
      {"x = \t1", "x{[\\b=]+}1", true, {" = \t"}},
      {"[a] (b) c]", "{\\[.\\]} {\\(b\\)} c{]}", true, {"[a]"}},
      {"abc", "{[^b]}", true, {"a", "c"}},
      {"ab\r\n", "{.}\\r\\n", true, {"b"}},
      // Optional atoms, repeated groups (the last iteration is kept) and
      // nested groups.
      {"color colour", "{colou?r}", true, {"color", "colour"}},
      {"abab-ab", "{ab}+", true, {"ab"}},
      {"x1y2z", "{[a-z][0-9]}+", true, {"y2"}},
      {"k=ab;", "k={{a}{b}};", true, {"ab"}},
      // Empty matches move one character on; an empty iteration ends a
      // repeated group.
      {"ab", "{x*}", true, {""}},
      {"aaa", "{a*}*", true, {"aaa"}, false},
      {"aab", "{a*}*b", true, {"aa"}, false},
      {"abc", "{}", true, {""}},
      // No group, a text or pattern that is empty, patterns that do not compile.
      {"abc", "abc", false, {}},
      {"", "{a}", false, {}},
      {"abc", "", false, {}},
      {"abc", "{a", false, {}},
      {"abc", "a}", false, {}},
      {"abc", "{[a-}", false, {}},
      {"abc", "{[z-a]}", false, {}},
      {"abc", "{+a}", false, {}},
      {"abc", "{a**}", false, {}},
      {"abc", "{a+?+}", false, {}},
      {"abc", "{a}\\", false, {}},
      {"abc", "{a|b}", false, {}},
      {"abc", "{^a}", false, {}},
      {"abc", "{a$}", false, {}},
      {"a1", "{a\\d}", false, {}},
      {"ab", "{a}\\1", false, {}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> captures = {"stale"};
    EXPECT_EQ(scanHeaders(row.text, row.pattern, &captures), row.result) << row.pattern;
    EXPECT_EQ(captures, row.captures) << row.pattern << " over " << row.text;
    if (row.result && row.sameInStdRegex) EXPECT_EQ(ScanWithStdRegex(row.text, row.pattern), captures) << row.pattern;
  }
}

TEST(HeaderPatternTest, MatchReportsWhereTheMatchAndEachGroupAre) {
  lumora::HeaderPattern pattern;
  ASSERT_TRUE(pattern.Compile("x{a+}{b}?"));
  EXPECT_EQ(pattern.GroupCount(), 2);
  size_t steps = 0;
  lumora::HeaderPattern::Match match;
  ASSERT_EQ(pattern.Search("--xaa-xab", 0, &steps, &match), lumora::HeaderPattern::Result::kMatch);
  EXPECT_EQ(match.begin, 2u);
  EXPECT_EQ(match.end, 5u);
  EXPECT_EQ(match.groups[1], std::make_pair(size_t{3}, size_t{5}));
  EXPECT_EQ(match.groups[2].first, static_cast<size_t>(-1));
  ASSERT_EQ(pattern.Search("--xaa-xab", 5, &steps, &match), lumora::HeaderPattern::Result::kMatch);
  EXPECT_EQ(match.groups[2], std::make_pair(size_t{8}, size_t{9}));
  EXPECT_EQ(pattern.Search("--xaa-xab", 9, &steps, &match), lumora::HeaderPattern::Result::kNoMatch);
  EXPECT_GT(steps, 0u);
}

TEST(HeaderPatternTest, CostlyBacktrackingGivesUpAsNoMatch) {
  // Nested repetition over a long run that fails at its end takes
  // exponential work: the scan gives up instead and finds nothing.
  std::string run(40, 'a');
  lumora::HeaderPattern pattern;
  ASSERT_TRUE(pattern.Compile("{{a+}+}b"));
  size_t steps = 0;
  lumora::HeaderPattern::Match match;
  EXPECT_EQ(pattern.Search(run, 0, &steps, &match), lumora::HeaderPattern::Result::kTooCostly);
  EXPECT_GT(steps, lumora::HeaderPattern::kStepLimit);
  std::vector<std::string> captures = {"stale"};
  EXPECT_TRUE(scanHeaders(run + "\nab", "{{a+}+}b", &captures));
  EXPECT_TRUE(captures.empty());
  // What was found before the work ran out is kept.
  EXPECT_TRUE(scanHeaders("ab\n" + run, "{{a+}+}b", &captures));
  EXPECT_EQ(captures, std::vector<std::string>{"a"});
}

TEST(HeaderPatternTest, LongHeadersAndLongPatternsStayBounded) {
  // Realistic header blocks scan in linear work, well inside the limit.
  std::string headers;
  for (int i = 0; i < 2000; ++i) headers += "Set-Cookie: n" + std::to_string(i % 50) + "=v\r\nX-Pad: 0123456789\r\n";
  std::vector<std::string> captures;
  EXPECT_TRUE(scanHeaders(headers, "Set-Cookie:\\b*{.+?}\\n", &captures));
  EXPECT_EQ(captures.size(), 50u);
  EXPECT_EQ(captures.front(), "n0=v\r");
  // A pattern longer than the matcher recurses gives up without exhausting
  // the stack; groups nested too deeply do not compile.
  EXPECT_TRUE(scanHeaders(std::string(3000, 'a'), "{" + std::string(2000, 'a') + "}", &captures));
  EXPECT_TRUE(captures.empty());
  EXPECT_TRUE(scanHeaders("a", std::string(50, '{') + "a" + std::string(50, '}'), &captures));
  EXPECT_EQ(captures, std::vector<std::string>{"a"});
  EXPECT_FALSE(scanHeaders("a", std::string(51, '{') + "a" + std::string(51, '}'), &captures));
}

}  // namespace
