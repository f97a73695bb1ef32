#include "stats/header_pattern.h"

#include <algorithm>
#include <bitset>

namespace lumora {

namespace {

const size_t kNone = static_cast<size_t>(-1);
const size_t kUnbounded = static_cast<size_t>(-1);
// Nested calls one search may make: a frame per pattern item still ahead and
// per group iteration under way. Kept well inside a thread's stack.
const int kDepthLimit = 600;
// Groups inside groups a pattern may open; deeper ones do not compile.
const int kNestingLimit = 50;

}  // namespace

// One item of a sequence: a set of bytes (a character, a class or ".") or a
// group holding a sequence of its own, repeated min..max times.
struct HeaderPattern::Node {
  std::bitset<256> bytes;
  bool isGroup = false;
  int group = 0;      // the group's number
  int lastGroup = 0;  // the highest number of the groups inside it
  std::vector<Node> children;
  size_t min = 1;
  size_t max = 1;
  bool lazy = false;
};

using Node = HeaderPattern::Node;
using Sequence = std::vector<Node>;

namespace {

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Parser {
 public:
  explicit Parser(const std::string& pattern) : m_pattern(pattern) {}

  bool Parse(Sequence* sequence, int* groups) {
    if (!ParseSequence(sequence, false) || m_pos != m_pattern.size()) return false;
    *groups = m_nGroups;
    return true;
  }

 private:
  // A sequence up to the end of the pattern (top level) or up to the closing
  // brace of a group, which it leaves in place.
  bool ParseSequence(Sequence* sequence, bool inGroup) {
    while (m_pos < m_pattern.size()) {
      char c = m_pattern[m_pos];
      if (c == '}') return inGroup;
      if (c == '+' || c == '*' || c == '?') {
        if (sequence->empty() || m_bQuantified) return false;  // nothing to repeat
        Node& last = sequence->back();
        last.min = (c == '+') ? 1 : 0;
        last.max = (c == '?') ? 1 : kUnbounded;
        ++m_pos;
        if (m_pos < m_pattern.size() && m_pattern[m_pos] == '?') {
          last.lazy = true;
          ++m_pos;
        }
        m_bQuantified = true;
        continue;
      }
      m_bQuantified = false;
      Node node;
      if (c == '{') {
        if (m_nNesting == kNestingLimit) return false;
        ++m_pos;
        ++m_nNesting;
        node.isGroup = true;
        node.group = ++m_nGroups;
        if (!ParseSequence(&node.children, true) || m_pos >= m_pattern.size()) return false;
        ++m_pos;  // the closing brace
        --m_nNesting;
        node.lastGroup = m_nGroups;
        // The group's own last item may have been quantified; a quantifier
        // after the closing brace applies to the group.
        m_bQuantified = false;
      } else if (c == '[') {
        if (!ParseClass(&node.bytes)) return false;
      } else if (c == '\\') {
        if (!ParseEscape(&node.bytes)) return false;
      } else if (c == '|' || c == '^' || c == '$') {
        return false;
      } else {
        ++m_pos;
        if (c == '.') {
          node.bytes.set();
        } else {
          node.bytes.set(static_cast<unsigned char>(c));
        }
      }
      sequence->push_back(std::move(node));
    }
    return !inGroup;
  }

  // A backslash and what follows it, as a set of bytes.
  bool ParseEscape(std::bitset<256>* bytes) {
    if (m_pos + 1 >= m_pattern.size()) return false;
    char c = m_pattern[m_pos + 1];
    m_pos += 2;
    switch (c) {
      case 'b':
        bytes->set(' ');
        bytes->set('\t');
        return true;
      case 'n':
        bytes->set('\n');
        return true;
      case 't':
        bytes->set('\t');
        return true;
      case 'r':
        bytes->set('\r');
        return true;
      default:
        if (IsAlnum(c)) return false;
        bytes->set(static_cast<unsigned char>(c));
        return true;
    }
  }

  // One member of a class: a byte, or the two blanks of \b (then `single`
  // is false, and it cannot bound a range).
  bool ParseClassAtom(std::bitset<256>* bytes, unsigned char* byte, bool* single) {
    std::bitset<256> atom;
    if (m_pattern[m_pos] == '\\') {
      if (!ParseEscape(&atom)) return false;
    } else {
      atom.set(static_cast<unsigned char>(m_pattern[m_pos++]));
    }
    *single = atom.count() == 1;
    if (*single) {
      for (size_t b = 0; b < 256; ++b) {
        if (atom.test(b)) *byte = static_cast<unsigned char>(b);
      }
    }
    *bytes |= atom;
    return true;
  }

  // [...] or [^...]; a "]" right after the opening (or after ^) closes an
  // empty class. A "-" first, last or after a range stands for itself.
  bool ParseClass(std::bitset<256>* bytes) {
    ++m_pos;
    bool negate = false;
    if (m_pos < m_pattern.size() && m_pattern[m_pos] == '^') {
      negate = true;
      ++m_pos;
    }
    std::bitset<256> members;
    while (true) {
      if (m_pos >= m_pattern.size()) return false;  // no closing bracket
      if (m_pattern[m_pos] == ']') {
        ++m_pos;
        break;
      }
      unsigned char low = 0;
      bool lowSingle = false;
      if (!ParseClassAtom(&members, &low, &lowSingle)) return false;
      if (m_pos + 1 < m_pattern.size() && m_pattern[m_pos] == '-' && m_pattern[m_pos + 1] != ']') {
        ++m_pos;
        unsigned char high = 0;
        bool highSingle = false;
        std::bitset<256> ignored;
        if (!ParseClassAtom(&ignored, &high, &highSingle)) return false;
        if (!lowSingle || !highSingle || high < low) return false;
        for (unsigned b = low; b <= high; ++b) members.set(b);
      }
    }
    *bytes = negate ? ~members : members;
    return true;
  }

  const std::string& m_pattern;
  size_t m_pos = 0;
  int m_nGroups = 0;
  int m_nNesting = 0;
  bool m_bQuantified = false;
};

using Groups = std::vector<std::pair<size_t, size_t>>;

// What is left to match once a sequence is done: the end of one iteration
// of a group, then whatever follows that group, and so on outwards. An empty
// chain means the whole pattern has matched.
struct Continuation {
  const Node* group;
  const Sequence* sequence;  // the sequence holding the group
  size_t index;              // the group's place in it
  size_t start;              // where this iteration began
  size_t count;              // iterations finished before this one
  const Continuation* next;
};

class Matcher {
 public:
  Matcher(const std::string& text, size_t* steps, Groups* groups)
      : m_text(reinterpret_cast<const unsigned char*>(text.data())), m_size(text.size()), m_steps(steps),
        m_groups(groups) {}

  bool tooCostly() const { return m_bTooCostly; }
  size_t end() const { return m_end; }

  // Matches sequence[index...] at `pos`, then the continuation.
  bool MatchSequence(const Sequence& sequence, size_t index, size_t pos, const Continuation* next) {
    Depth depth(this);
    if (!Step(1) || m_depth > kDepthLimit) return Fail();
    if (index == sequence.size()) return Continue(next, pos);
    const Node& node = sequence[index];
    if (node.isGroup) return Repeat(node, sequence, index, pos, 0, next);

    // A set repeated: try the lengths in the order greed or laziness asks,
    // without a frame per byte. Laziness reaches no further than it needs.
    size_t limit = node.lazy ? node.min : node.max;
    size_t reach = 0;
    if (!Extend(node, pos, limit, &reach)) return Fail();
    if (reach < node.min) return false;
    if (node.lazy) {
      for (size_t n = reach;; ++n) {
        if (MatchSequence(sequence, index + 1, pos + n, next)) return true;
        if (m_bTooCostly || n == node.max) return false;
        if (!Extend(node, pos, n + 1, &reach)) return Fail();
        if (reach == n) return false;
      }
    }
    for (size_t n = reach + 1; n-- > node.min;) {
      if (MatchSequence(sequence, index + 1, pos + n, next)) return true;
      if (m_bTooCostly) return false;
    }
    return false;
  }

 private:
  struct Depth {
    explicit Depth(Matcher* m) : matcher(m) { ++matcher->m_depth; }
    ~Depth() { --matcher->m_depth; }
    Matcher* matcher;
  };

  // Grows `*reach` (bytes of the set matched from `pos`) up to `limit` or
  // the first byte outside the set; false when the steps run out.
  bool Extend(const Node& node, size_t pos, size_t limit, size_t* reach) {
    while (*reach < limit && pos + *reach < m_size && node.bytes.test(m_text[pos + *reach])) {
      ++*reach;
      if (!Step(1)) return false;
    }
    return true;
  }

  bool Step(size_t n) {
    *m_steps += n;
    return *m_steps <= HeaderPattern::kStepLimit;
  }

  bool Fail() {
    m_bTooCostly = true;
    return false;
  }

  // The group `node` at sequence[index] after `count` iterations: one more
  // iteration and/or going on after it, in the order its greed asks.
  bool Repeat(const Node& node, const Sequence& sequence, size_t index, size_t pos, size_t count,
              const Continuation* next) {
    Depth depth(this);
    if (!Step(1) || m_depth > kDepthLimit) return Fail();
    bool mayStop = count >= node.min;
    bool mayGoOn = count < node.max;
    if (node.lazy && mayStop) {
      if (MatchSequence(sequence, index + 1, pos, next)) return true;
      if (m_bTooCostly) return false;
    }
    if (mayGoOn) {
      // Inner groups start each iteration unset.
      Groups saved(m_groups->begin() + node.group, m_groups->begin() + node.lastGroup + 1);
      for (int g = node.group + 1; g <= node.lastGroup; ++g) (*m_groups)[g] = {kNone, kNone};
      Continuation iteration{&node, &sequence, index, pos, count, next};
      if (MatchSequence(node.children, 0, pos, &iteration)) return true;
      std::copy(saved.begin(), saved.end(), m_groups->begin() + node.group);
      if (m_bTooCostly) return false;
    }
    if (!node.lazy && mayStop) return MatchSequence(sequence, index + 1, pos, next);
    return false;
  }

  // One iteration of a group has matched up to `pos`: record it and go on.
  bool Continue(const Continuation* k, size_t pos) {
    if (!k) {
      m_end = pos;
      return true;
    }
    // An iteration beyond the minimum that consumed nothing ends the
    // repetition as a failure, which keeps "{}*" and "{a*}*" finite.
    if (pos == k->start && k->count >= k->group->min) return false;
    std::pair<size_t, size_t> saved = (*m_groups)[k->group->group];
    (*m_groups)[k->group->group] = {k->start, pos};
    if (Repeat(*k->group, *k->sequence, k->index, pos, k->count + 1, k->next)) return true;
    (*m_groups)[k->group->group] = saved;
    return false;
  }

  const unsigned char* m_text;
  size_t m_size;
  size_t* m_steps;
  Groups* m_groups;
  size_t m_end = 0;
  int m_depth = 0;
  bool m_bTooCostly = false;
};

}  // namespace

HeaderPattern::HeaderPattern() = default;
HeaderPattern::~HeaderPattern() = default;

bool HeaderPattern::Compile(const std::string& pattern) {
  m_pSequence.reset();
  m_nGroups = 0;
  auto sequence = std::make_unique<Sequence>();
  int groups = 0;
  if (!Parser(pattern).Parse(sequence.get(), &groups)) return false;
  m_pSequence = std::move(sequence);
  m_nGroups = groups;
  return true;
}

HeaderPattern::Result HeaderPattern::Search(const std::string& text, size_t from, size_t* steps,
                                            Match* match) const {
  if (!m_pSequence) return Result::kNoMatch;
  for (size_t start = from; start <= text.size(); ++start) {
    Groups groups(m_nGroups + 1, {kNone, kNone});
    Matcher matcher(text, steps, &groups);
    if (matcher.MatchSequence(*m_pSequence, 0, start, nullptr)) {
      match->begin = start;
      match->end = matcher.end();
      groups[0] = {start, matcher.end()};
      match->groups = std::move(groups);
      return Result::kMatch;
    }
    if (matcher.tooCostly()) return Result::kTooCostly;
  }
  return Result::kNoMatch;
}

}  // namespace lumora

bool scanHeaders(const std::string& text, const std::string& pattern, std::vector<std::string>* captures) {
  captures->clear();
  if (text.empty() || pattern.empty()) return false;
  lumora::HeaderPattern expression;
  if (!expression.Compile(pattern) || expression.GroupCount() < 1) return false;
  size_t position = 0;
  size_t steps = 0;
  lumora::HeaderPattern::Match match;
  while (position < text.size() &&
         expression.Search(text, position, &steps, &match) == lumora::HeaderPattern::Result::kMatch) {
    const std::pair<size_t, size_t>& group = match.groups[1];
    std::string capture = group.first == lumora::kNone ? std::string() : text.substr(group.first, group.second - group.first);
    if (std::find(captures->begin(), captures->end(), capture) == captures->end()) captures->push_back(capture);
    position = (match.end == position) ? position + 1 : match.end;
  }
  return true;
}
