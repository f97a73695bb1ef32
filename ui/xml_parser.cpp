/*
 * Parses a byte buffer holding one XML document into a tree of XmlNode objects in a single
 * recursive-descent pass. ParseXml builds a Parser over the buffer and calls Document, which skips
 * prolog markup and hands the one root element to Element. Element reads the start tag, then calls
 * itself for each child until the matching end tag. Every method moves one shared cursor, m_p,
 * through the buffer. The first Fail records its message and cursor position, each loop stops once
 * an error is set, and the whole parse then returns nullptr with that one message.
 */
#include "ui/xml_parser.h"

#include <cstdint>
#include <cstring>

namespace lumora {
namespace ui {
namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  // Any byte with the high bit set counts as a name character, so UTF-8 encoded names pass through
  // without being checked.
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

// Encodes a code point as one to four UTF-8 bytes; for example 233 (0xE9) gives 0xC3 then 0xA9.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Parser {
 public:
  Parser(const char* data, size_t size) : m_p(data), m_end(data + size), m_begin(data) {}

  std::unique_ptr<XmlNode> Document(std::string* error) {
    // A leading UTF-8 byte order mark is skipped, while m_begin stays put so error offsets still
    // count from the true start of the buffer.
    if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
    std::unique_ptr<XmlNode> root;
    while (Ok()) {
      SkipSpace();
      if (m_p == m_end) break;
      if (Starts("<?")) {
        SkipPast("?>");
      } else if (Starts("<!--")) {
        SkipPast("-->");
      } else if (Starts("<!")) {
        SkipPast(">");
      } else if (*m_p == '<' && !root) {
        root = Element(0);
      } else {
        Fail("unexpected content outside the root element");
      }
    }
    if (Ok() && !root) Fail("no root element");
    if (!Ok()) {
      if (error) *error = m_error + " at offset " + std::to_string(m_errorAt - m_begin);
      return nullptr;
    }
    return root;
  }

 private:
  bool Ok() const { return m_error.empty(); }
  // Later failures are ignored, so the message and position describe the first problem found.
  void Fail(const char* message) {
    if (Ok()) {
      m_error = message;
      m_errorAt = m_p;
    }
  }
  bool Starts(const char* s) const {
    size_t n = std::strlen(s);
    return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, s, n) == 0;
  }
  void SkipSpace() {
    while (m_p < m_end && IsSpace(*m_p)) ++m_p;
  }
  void SkipPast(const char* terminator) {
    size_t n = std::strlen(terminator);
    while (m_p < m_end) {
      if (static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, terminator, n) == 0) {
        m_p += n;
        return;
      }
      ++m_p;
    }
    // On this path m_p has reached m_end, so the reported offset is the end of the buffer.
    Fail("unterminated markup");
  }
  std::string Name() {
    const char* start = m_p;
    while (m_p < m_end && IsNameChar(*m_p)) ++m_p;
    if (m_p == start) Fail("name expected");
    return std::string(start, m_p);
  }

  // Decodes character data up to `stop` (exclusive), resolving references.
  void Decode(const char* from, const char* to, std::string* out) {
    while (from < to) {
      if (*from != '&') {
        out->push_back(*from++);
        continue;
      }
      // A reference must close with ';' within 12 bytes of the '&', which bounds the name copied
      // into ref.
      const char* semi = static_cast<const char*>(std::memchr(from, ';', to - from));
      if (!semi || semi - from > 12) {
        m_p = from;
        Fail("bad character reference");
        return;
      }
      std::string ref(from + 1, semi);
      if (ref == "lt") out->push_back('<');
      else if (ref == "gt") out->push_back('>');
      else if (ref == "amp") out->push_back('&');
      else if (ref == "quot") out->push_back('"');
      else if (ref == "apos") out->push_back('\'');
      else if (ref.size() > 1 && ref[0] == '#') {
        uint32_t cp = 0;
        bool hex = ref[1] == 'x' || ref[1] == 'X';
        size_t i = hex ? 2 : 1;
        if (i >= ref.size()) cp = 0;
        for (; i < ref.size(); ++i) {
          char c = ref[i];
          int digit = -1;
          if (c >= '0' && c <= '9') digit = c - '0';
          else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
          else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
          // Checking the bound before multiplying keeps cp within uint32_t, at most 0x10FFFF * 16
          // + 15. A bad digit or an oversized value sets cp to 0, which the next check rejects;
          // &#x41; yields 0x41, while &#0; fails.
          if (digit < 0 || cp > 0x10FFFF) {
            cp = 0;
            break;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          // Moving the cursor back to the '&' makes the reported offset point at the reference
          // itself.
          m_p = from;
          Fail("bad character reference");
          return;
        }
        AppendUtf8(cp, out);
      } else {
        m_p = from;
        Fail("unknown entity");
        return;
      }
      from = semi + 1;
    }
  }

  // Expects m_p on '<'. The root is depth 0, so at most 201 nested levels are accepted.
  std::unique_ptr<XmlNode> Element(int depth) {
    if (depth > kMaxDepth) {
      Fail("nesting too deep");
      return nullptr;
    }
    ++m_p;  // '<'
    auto node = std::make_unique<XmlNode>();
    node->name = Name();
    while (Ok()) {
      SkipSpace();
      if (m_p == m_end) {
        Fail("unterminated start tag");
        break;
      }
      if (*m_p == '/') {
        // A self-closing "/>" ends the element here with no content.
        if (m_end - m_p < 2 || m_p[1] != '>') Fail("'>' expected");
        m_p += 2;
        return Ok() ? std::move(node) : nullptr;
      }
      if (*m_p == '>') {
        ++m_p;
        break;
      }
      std::string key = Name();
      SkipSpace();
      if (m_p == m_end || *m_p != '=') {
        Fail("'=' expected");
        break;
      }
      ++m_p;
      SkipSpace();
      if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) {
        Fail("quoted value expected");
        break;
      }
      char quote = *m_p++;
      // The value ends at the first matching quote, so the other quote character may appear inside
      // it.
      const char* close = static_cast<const char*>(std::memchr(m_p, quote, m_end - m_p));
      if (!close) {
        Fail("unterminated attribute value");
        break;
      }
      if (std::memchr(m_p, '<', close - m_p)) {
        Fail("'<' in attribute value");
        break;
      }
      std::string value;
      Decode(m_p, close, &value);
      m_p = close + 1;
      // Each new key is compared against every earlier one, so attribute names stay unique on
      // success.
      for (const auto& existing : node->attributes) {
        if (existing.first == key) Fail("duplicate attribute");
      }
      node->attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content.
    while (Ok()) {
      if (m_p == m_end) {
        Fail("unterminated element");
        break;
      }
      if (Starts("</")) {
        m_p += 2;
        std::string closeName = Name();
        SkipSpace();
        if (closeName != node->name) Fail("mismatched end tag");
        else if (m_p == m_end || *m_p != '>') Fail("'>' expected");
        else ++m_p;
        break;
      }
      if (Starts("<!--")) {
        SkipPast("-->");
      } else if (Starts("<![CDATA[")) {
        m_p += 9;
        const char* start = m_p;
        SkipPast("]]>");
        // m_p is already past "]]>", so m_p - 3 leaves out the terminator; CDATA text is appended
        // raw, without resolving references.
        if (Ok()) node->text.append(start, m_p - 3);
      } else if (Starts("<?")) {
        SkipPast("?>");
      } else if (*m_p == '<') {
        auto child = Element(depth + 1);
        if (child) node->children.push_back(std::move(child));
      } else {
        const char* start = m_p;
        const char* lt = static_cast<const char*>(std::memchr(m_p, '<', m_end - m_p));
        m_p = lt ? lt : m_end;
        // Text runs and CDATA from around child elements all go into one string, so <a>x<b/>y</a>
        // gives the text "xy".
        Decode(start, m_p, &node->text);
      }
    }
    return Ok() ? std::move(node) : nullptr;
  }

  const char* m_p;
  const char* m_end;
  const char* m_begin;
  std::string m_error;
  const char* m_errorAt = nullptr;
};

}  // namespace

// Returns the first pair whose key matches, scanning in document order.
const std::string* XmlNode::Attribute(const std::string& key) const {
  for (const auto& attribute : attributes) {
    if (attribute.first == key) return &attribute.second;
  }
  return nullptr;
}

// Each call builds its own Parser, so no state carries over from one parse to the next.
std::unique_ptr<XmlNode> ParseXml(const char* data, size_t size, std::string* error) {
  Parser parser(data, size);
  return parser.Document(error);
}

}  // namespace ui
}  // namespace lumora
