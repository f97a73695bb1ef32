// Fuzz target: layouts come from a resource that a designer edits; the
// reader must refuse anything malformed without crashing.
#include <cstddef>
#include <cstdint>

#include "ui/attribute_values.h"
#include "ui/xml_parser.h"

namespace {

void Walk(const lumora::ui::XmlNode& node) {
  for (const auto& a : node.attributes) {
    int v[4];
    uint32_t color;
    lumora::ui::ParseInts(a.second, v, 4);
    lumora::ui::ParseColor(a.second, &color);
    lumora::ui::ParseImageDescriptor(a.second);
    lumora::ui::ParseAttributeList(a.second);
  }
  for (const auto& child : node.children) Walk(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto root = lumora::ui::ParseXml(reinterpret_cast<const char*>(data), size);
  if (root) Walk(*root);
  return 0;
}
