/*
 * Turns the text of skin attributes into values: archive member names, booleans, integer lists,
 * colours, quoted attribute lists, and image descriptors built from the last of these. These are
 * stateless string functions; ParseImageDescriptor combines ParseAttributeList, ParseInts and
 * NormalizeSkinName.
 */
#include "ui/attribute_values.h"

#include <cstdlib>

namespace lumora {
namespace ui {

// Backslashes are converted before stripping, and stripping repeats. For example, "/./a.png"
// becomes "./a.png" and then "a.png", and ".\\a.png" also becomes "a.png".
std::string NormalizeSkinName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  for (;;) {
    if (out.compare(0, 2, "./") == 0) out.erase(0, 2);
    else if (!out.empty() && out[0] == '/') out.erase(0, 1);
    else break;
  }
  return out;
}

bool ParseBool(const std::string& value) { return value == "true"; }

// All outputs are zeroed first, so values not found stay 0. Runs of spaces and commas separate
// numbers, and parsing stops at the first non-number. For example, "10, 20,,30" fills 10, 20 and
// 30 and returns 3, while "1,x,3" returns 1. Values are clamped to ±100000 before being narrowed
// to int.
int ParseInts(const std::string& value, int* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0;
  int found = 0;
  const char* p = value.c_str();
  while (found < count && *p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;
    if (v > 100000) v = 100000;
    if (v < -100000) v = -100000;
    out[found++] = static_cast<int>(v);
    p = end;
  }
  return found;
}

// A prefix is required. Six digits are made opaque by setting the alpha byte, so "#336699" gives
// 0xFF336699. On false, *argb is left untouched.
bool ParseColor(const std::string& value, uint32_t* argb) {
  std::string hex;
  if (!value.empty() && value[0] == '#') hex = value.substr(1);
  else if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) hex = value.substr(2);
  else return false;
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint32_t v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  if (hex.size() == 6) v |= 0xFF000000u;
  *argb = v;
  return true;
}

// Keys end at '=' or a space, and values must be enclosed in matching single or double quotes.
// Parsing stops at the first malformed entry but keeps the pairs already read; an entry with an
// empty key is skipped while parsing continues.
std::vector<std::pair<std::string, std::string>> ParseAttributeList(const std::string& value) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  const size_t n = value.size();
  while (i < n) {
    while (i < n && (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n')) ++i;
    size_t keyStart = i;
    while (i < n && value[i] != '=' && value[i] != ' ') ++i;
    std::string key = value.substr(keyStart, i - keyStart);
    while (i < n && value[i] == ' ') ++i;
    if (i >= n || value[i] != '=') break;
    ++i;
    while (i < n && value[i] == ' ') ++i;
    if (i >= n || (value[i] != '"' && value[i] != '\'')) break;
    char quote = value[i++];
    size_t close = value.find(quote, i);
    if (close == std::string::npos) break;
    if (!key.empty()) out.emplace_back(key, value.substr(i, close - i));
    i = close + 1;
  }
  return out;
}

// Text without '=' is taken as a bare member name. source and dest are flagged only when all four
// numbers are present, whereas corner accepts partial lists. Unknown keys are ignored, and a
// repeated key overwrites the earlier one.
ImageDescriptor ParseImageDescriptor(const std::string& value) {
  ImageDescriptor d;
  if (value.find('=') == std::string::npos) {
    d.file = NormalizeSkinName(value);
    return d;
  }
  for (const auto& item : ParseAttributeList(value)) {
    if (item.first == "file") {
      d.file = NormalizeSkinName(item.second);
    } else if (item.first == "source") {
      d.hasSource = ParseInts(item.second, d.source, 4) == 4;
    } else if (item.first == "corner") {
      ParseInts(item.second, d.corner, 4);
    } else if (item.first == "dest") {
      d.hasDest = ParseInts(item.second, d.dest, 4) == 4;
    }
  }
  return d;
}

}  // namespace ui
}  // namespace lumora
