// A small, strict-enough XML reader for skin layouts: elements, attributes,
// text, comments, CDATA, processing instructions and the five named and the
// numeric character references. Text stays UTF-8. Includes no Windows header.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumora {
namespace ui {

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::string text;                                             // concatenated character data
  std::vector<std::unique_ptr<XmlNode>> children;

  // The value of an attribute, or nullptr when the element has none of that name.
  const std::string* Attribute(const std::string& key) const;
};

// Parses a whole document. On success returns the root element; on failure
// returns nullptr and, when `error` is given, a message with the byte offset.
std::unique_ptr<XmlNode> ParseXml(const char* data, size_t size, std::string* error = nullptr);

}  // namespace ui
}  // namespace lumora
