// Fuzz target for one JCE read operation, chosen at build time by
// JCE_FUZZ_READ. The first input byte is the wanted tag, the rest is the
// encoded input; the read runs once required and once optional.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "stats/jce.h"

namespace {

void Read(jce::JceReader& reader, uint8_t tag, bool required) {
  int8_t c = 0;
  int16_t s = 0;
  int32_t i = 0;
  int64_t l = 0;
  std::string text;
  jce::JceBytes bytes;
  std::map<std::string, std::string> stringMap;
  std::map<std::string, jce::JceBytes> bytesMap;
  (void)c, (void)s, (void)i, (void)l, (void)tag, (void)required;
  JCE_FUZZ_READ;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  for (bool required : {true, false}) {
    jce::JceReader reader(data + 1, size - 1);
    try {
      Read(reader, data[0], required);
    } catch (const jce::JceException&) {
      // Malformed input is reported by exception; anything else escapes.
    }
  }
  return 0;
}
