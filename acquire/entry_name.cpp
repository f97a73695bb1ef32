/*
 * Checks archive entry names before extraction. IsSafeEntryName runs the folder-containment check,
 * rejects any colon, then tests every "/" or "\\" component against the device names, with
 * EachComponent driving both component checks.
 */
#include "acquire/entry_name.h"

#include <cstring>

namespace lumora {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII letters fold, and only `text` is folded, so `word` must already be uppercase.
bool EqualsNoCase(const std::string& text, const char* word) {
  if (text.size() != std::strlen(word)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != word[i]) return false;
  }
  return true;
}

// Calls `visit` with each component of `name` separated by "/" or "\\";
// stops and returns false as soon as `visit` does.
template <typename Visit>
bool EachComponent(const std::string& name, Visit visit) {
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    // Consecutive or trailing separators yield empty components: "a//b" visits "a", "", then "b".
    const size_t length = (end == std::string::npos ? name.size() : end) - start;
    if (!visit(name.substr(start, length))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

bool IsEntryNameInsideFolder(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // Only an exact ".." fails; "..." and "a..b" pass.
  return EachComponent(name, [](const std::string& component) { return component != ".."; });
}

bool IsDeviceName(const std::string& component) {
  // The device part is what comes before the first dot, less trailing spaces.
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsNoCase(stem, device)) return true;
  }
  // A four-character stem ending in a digit: "com1.txt" gives the stem "com1", whose first three
  // letters match COM.
  if (stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9') {
    const std::string prefix = stem.substr(0, 3);
    return EqualsNoCase(prefix, "COM") || EqualsNoCase(prefix, "LPT");
  }
  return false;
}

bool IsSafeEntryName(const std::string& name) {
  if (!IsEntryNameInsideFolder(name)) return false;
  if (name.find(':') != std::string::npos) return false;
  return EachComponent(name, [](const std::string& component) { return !IsDeviceName(component); });
}

}  // namespace lumora
