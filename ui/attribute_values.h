// Parsers for the value syntax of skin attributes and for skin member names.
// Includes no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumora {
namespace ui {

// The member name inside the skin archive for a name written in a layout or
// by code: backslashes become slashes, and leading "./" and "/" are dropped,
// so "bk_local\\1.png" and "bk_local/1.png" name the same member.
std::string NormalizeSkinName(const std::string& name);

// Only the exact text "true" is true; anything else (including "flase") is false.
bool ParseBool(const std::string& value);

// Up to `count` comma-separated integers; missing ones are 0. Returns the
// number of integers found.
int ParseInts(const std::string& value, int* out, int count);

// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB". Returns false on other text.
bool ParseColor(const std::string& value, uint32_t* argb);

// An image reference: either a bare member name or a list such as
// "file='icon/a.png' source='0,0,10,10' corner='2,2,2,2'".
struct ImageDescriptor {
  std::string file;  // normalised member name; empty for none
  bool hasSource = false;
  int source[4] = {0, 0, 0, 0};
  int corner[4] = {0, 0, 0, 0};
  bool hasDest = false;
  int dest[4] = {0, 0, 0, 0};
};
ImageDescriptor ParseImageDescriptor(const std::string& value);

// Splits `name="value" name2='value2'` lists (as used by default styles).
std::vector<std::pair<std::string, std::string>> ParseAttributeList(const std::string& value);

}  // namespace ui
}  // namespace lumora
