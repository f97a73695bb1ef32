// Fuzz target for scanHeaders: the first byte gives the pattern's length,
// the pattern follows and the rest is the header text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stats/header_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t patternLength = data[0];
  if (patternLength > size - 1) patternLength = size - 1;
  std::string pattern(reinterpret_cast<const char*>(data + 1), patternLength);
  std::string text(reinterpret_cast<const char*>(data + 1 + patternLength), size - 1 - patternLength);
  std::vector<std::string> captures;
  bool scanned = scanHeaders(text, pattern, &captures);
  if (!scanned && !captures.empty()) abort();
  for (size_t i = 0; i < captures.size(); ++i) {
    // Every capture is a piece of the text, and none repeats.
    if (text.find(captures[i]) == std::string::npos) abort();
    for (size_t j = 0; j < i; ++j) {
      if (captures[j] == captures[i]) abort();
    }
  }
  return 0;
}
