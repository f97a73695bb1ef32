// Feeds arbitrary bytes to the install folder rules. Besides the sanitizers'
// checks: completing a folder twice changes nothing more, and a valid path
// without slashes stays valid once completed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The properties below are for text the edit can hold: code page 936
  // without NUL, every lead byte followed by a trail byte (a lead byte cut
  // off at the end would pair with the backslash that completion appends).
  bool whole = true;
  for (size_t i = 0; i < text.size() && whole; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) whole = false;
    if (!IsGbkLeadByte(c)) continue;
    unsigned char t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    whole = t >= 0x40 && t <= 0xFE && t != 0x7F;
    ++i;
  }
  std::vector<DriveInfo> drives(2, DriveInfo{});
  drives[0].szDrive[0] = 'C';
  drives[1].szDrive[0] = 'd';
  int valid = IsValidInstallPath(text, drives);
  IsValidFolderName(text);
  std::string once = text;
  EnsureProductFolder(once);
  std::string twice = once;
  EnsureProductFolder(twice);
  if (whole && twice != once) __builtin_trap();
  // (A "file:///" is dropped wherever it stands, so text with slashes can
  // change meaning when something is appended.)
  bool slashes = text.find('/') != std::string::npos;
  if (whole && !slashes && valid && !IsValidInstallPath(once, drives)) __builtin_trap();
  return 0;
}
