// Feeds arbitrary bytes to the ZIP reader: end record search, central
// directory, local headers and inflate, as extraction and the skin loader
// use them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumora::ZipArchive zip;
  if (!zip.OpenMemory(data, size)) return 0;
  std::string firstName;
  for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
    lumora::ZipEntryInfo info;
    std::string name;
    if (!zip.GetEntryInfo(&info) || !zip.GetEntryName(&name)) break;
    if (firstName.empty()) firstName = name;
    if (!zip.OpenEntryData()) continue;
    uint8_t buffer[lumora::ZipArchive::kPieceSize];
    // Bounded: at most 4 MB per entry keeps each run fast.
    for (int pieces = 0; pieces < 1024; ++pieces) {
      if (zip.ReadEntryData(buffer, sizeof(buffer)) <= 0) break;
    }
    zip.CloseEntryData();
  }
  std::vector<uint8_t> member;
  zip.ReadMember(firstName, &member);
  return 0;
}
