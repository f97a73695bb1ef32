// Fuzz target for TafPacket::decode and reading the return code.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "stats/taf_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jce::TafPacket packet;
  try {
    packet.decode(data, size);
    (void)packet.attr().getInt32("");
  } catch (const std::runtime_error&) {
    // The codec's family and the packet's own errors are runtime errors.
  }
  return 0;
}
