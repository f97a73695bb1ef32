// The small pattern language the HTTP client scans response headers with,
// and a backtracking matcher for it. Windows-free: the header text comes
// from a server, so this builds natively for the sanitizers and a fuzzer.
//
// The language: {...} a capture group (numbered by its opening brace), \b a
// blank (space or tab, also inside a class), \n a newline, \t and \r, a
// backslash before any other punctuation character that character, [...] a
// class with ranges and a leading ^ for the complement, "." any character,
// + * ? repetition after an atom (a character, a class, "." or a group) and
// +? *? ?? its lazy form. ( ) and ] stand for themselves. A pattern using |,
// ^ or $ outside a class, or a backslash before a letter or digit other than
// b n t r, does not compile: such a pattern is an error here rather than
// something that quietly means another thing. Matching is byte for byte,
// leftmost first, greedy or lazy as written; a group repeated by an empty
// iteration stops repeating, and a group's inner groups start each
// iteration unset. Groups nest at most 50 deep. A search gives up (as no
// match) once its work passes kStepLimit steps or its recursion, a level per
// pattern item ahead and a few per iteration of a repeated group, passes a
// few hundred levels: plenty for header patterns, and no server text can
// make it run long or exhaust the stack.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

class HeaderPattern {
 public:
  // Work allowed to one scan: each attempt to go on matching from a place
  // in the text and each character tried by a repetition count as a step.
  static constexpr size_t kStepLimit = 1000000;

  HeaderPattern();
  ~HeaderPattern();
  HeaderPattern(const HeaderPattern&) = delete;
  HeaderPattern& operator=(const HeaderPattern&) = delete;

  // Compiles `pattern`; false (and nothing to match with) when it is not
  // one of the language.
  bool Compile(const std::string& pattern);
  // Capture groups of the compiled pattern.
  int GroupCount() const { return m_nGroups; }

  enum class Result { kMatch, kNoMatch, kTooCostly };
  struct Match {
    size_t begin = 0;
    size_t end = 0;
    // [begin, end) of each group, 1-based (entry 0 is the whole match);
    // npos pairs for a group that took no part.
    std::vector<std::pair<size_t, size_t>> groups;
  };
  // The leftmost match starting at `from` or later (possibly empty, possibly
  // at the end of the text). `steps` carries the work done across calls; a
  // search that would pass kStepLimit, or nest too deeply, gives up with
  // kTooCostly.
  Result Search(const std::string& text, size_t from, size_t* steps, Match* match) const;

  struct Node;

 private:
  std::unique_ptr<std::vector<Node>> m_pSequence;
  int m_nGroups = 0;
};

}  // namespace lumora

// Captures of the first group of `pattern` over `text`, distinct and in the
// order found: scanning starts at the beginning of the text and goes on after
// each match (one character further after an empty one). False (and nothing)
// for an empty text, an empty pattern or one that does not compile or has no
// group. A scan that grows too costly ends there with what it found.
bool scanHeaders(const std::string& text, const std::string& pattern, std::vector<std::string>* captures);
