/*
 * Checks and completes install-folder paths held as code page 936 text, treating a lead byte and
 * the byte after it as one character. Every walk steps by CharLength, so a trail byte that equals
 * a backslash, a forbidden sign or an ASCII letter is never taken for one. IsValidInstallPath
 * builds on the backslash offsets and the folder-name check, and EnsureProductFolder builds on the
 * backslash offsets and the case-insensitive comparison.
 */
#include "app/path_rules.h"

#include <cstddef>
#include <cstring>

const char kProductFolderName[] = "KAVOEM";

namespace {

// Single-byte characters a folder name may not hold.
const char kForbiddenInName[] = "\\/:,;*?\"<>|";

// Length in bytes of the character starting at `i`.
size_t CharLength(const std::string& text, size_t i) {
  // A lead byte in the last position counts as one byte, so a walk never steps past the end.
  return IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Offsets of the single-byte backslashes of `text`, in order.
std::vector<size_t> BackslashOffsets(const std::string& text) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    if (text[i] == '\\' && CharLength(text, i) == 1) offsets.push_back(i);
  }
  return offsets;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The next search starts after the inserted text, so turning "/" into "//" never matches its own
  // output and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return lumora::UpperCaseAnsi(a) == lumora::UpperCaseAnsi(b);
}

}  // namespace

bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

namespace lumora {

std::string UpperCaseAnsi(const std::string& text) {
  std::string upper = text;
  for (size_t i = 0; i < upper.size(); i += CharLength(upper, i)) {
    char& c = upper[i];
    // A trail byte can lie in 'a'..'z', so only single-byte positions are changed.
    if (CharLength(upper, i) == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace lumora

bool EndsWithBackslash(const std::string& path) {
  std::vector<size_t> slashes = BackslashOffsets(path);
  return !slashes.empty() && slashes.back() + 1 == path.size();
}

int IsValidFolderName(const std::string& name) {
  if (name.empty()) return 0;
  for (size_t i = 0; i < name.size(); i += CharLength(name, i)) {
    // strchr also matches the terminating NUL, so without the '\0' test a NUL byte would count as
    // forbidden.
    if (CharLength(name, i) == 1 && name[i] != '\0' && std::strchr(kForbiddenInName, name[i])) return 0;
  }
  return 1;
}

int IsValidInstallPath(const std::string& path, std::vector<DriveInfo> drives) {
  // A leading file:/// goes; any other slash becomes a doubled backslash.
  std::string text = path;
  ReplaceAll(text, "/", "//");
  text = lumora::UpperCaseAnsi(text);
  for (size_t at = text.find("FILE://////"); at != std::string::npos; at = text.find("FILE://////")) {
    text.erase(at, std::strlen("FILE://////"));
  }
  ReplaceAll(text, "/", "\\");

  if (text.size() < 2 || text[1] != ':') return 0;
  if (text.size() >= 3 && text[2] != '\\') return 0;
  std::vector<size_t> slashes = BackslashOffsets(text);
  for (size_t k = 1; k < slashes.size(); ++k) {
    if (slashes[k] == slashes[k - 1] + 1) return 0;
  }
  if (text[0] < 'A' || text[0] > 'Z') return 0;

  bool listed = false;
  for (const DriveInfo& drive : drives) {
    char letter = drive.szDrive[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == text[0]) {
      listed = true;
      break;
    }
  }
  if (!listed) return 0;

  // The folder names after "X:\"; empty pieces are skipped.
  size_t start = text.size() < 3 ? text.size() : 3;
  std::vector<size_t> cuts;
  for (size_t at : slashes) {
    if (at >= start) cuts.push_back(at);
  }
  cuts.push_back(text.size());
  for (size_t at : cuts) {
    if (at > start && !IsValidFolderName(text.substr(start, at - start))) return 0;
    start = at + 1;
  }
  return 1;
}

void EnsureProductFolder(std::string& path) {
  if (path.empty()) return;
  std::vector<size_t> slashes = BackslashOffsets(path);
  if (EndsWithBackslash(path)) {
    if (path.size() < 4) {
      path += kProductFolderName;
      return;
    }
    // The trailing backslash and its offset both go, so the name before it is compared as the last
    // component.
    path.erase(path.size() - 1);
    slashes.pop_back();
  } else if (path.size() < 3) {
    path += "\\";
    path += kProductFolderName;
    return;
  }
  std::string last = slashes.empty() ? path : path.substr(slashes.back() + 1);
  if (!EqualsIgnoringCase(last, kProductFolderName)) {
    path += "\\";
    path += kProductFolderName;
  }
}
