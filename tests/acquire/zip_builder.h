// Writes small ZIP archives in memory for the reader and extraction tests,
// with the knobs the tests need: stored or deflated members, data
// descriptors, external attributes, DOS times and an archive comment.
// Windows-free.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {
namespace testing {

// One member to write: its name, its content, and the header fields that the tests can override.
struct ZipBuilderEntry {
  std::string name;
  std::string data;
  // When true, the data is written as raw deflate with method 8; when false, it is stored with
  // method 0.
  bool deflate = true;
  // Sets general-purpose flag bit 3 and appends a signed descriptor of CRC and sizes after the
  // data.
  bool descriptor = false;  // sizes and CRC after the data, zeros in the local header
  // Written unchanged as the 32-bit external attributes of the central record, so the high half
  // can carry a Unix mode.
  uint32_t attributes = 0;
  uint16_t versionMadeBy = 20;  // 0x0314 would be Unix
  uint16_t dosTime = 0x6000;    // 12:00:00
  uint16_t dosDate = 0x5A21;    // 2025-01-01
};

// The archive bytes plus the offset of every record, so tests can patch fields at known positions
// after building.
struct BuiltZip {
  std::vector<uint8_t> bytes;
  uint32_t centralOffset = 0;
  std::vector<uint32_t> localOffsets;    // of each local header
  std::vector<uint32_t> centralRecords;  // of each central record
  uint32_t endOffset = 0;                // of the end record
};

// Little-endian, as every ZIP field is; only the low 16 bits of v are kept.
inline void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Overwrites four bytes in place, little-endian; at + 4 must not exceed the vector's size.
inline void Set32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Set16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = static_cast<uint8_t>(v);
  (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Negative window bits produce a raw deflate stream without the zlib header or trailer, which is
// the form ZIP method 8 stores.
inline std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus 16 bytes of slack lets a single Z_FINISH call finish the whole stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // The buffer is shrunk to the bytes actually produced.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Writes every local header and its data in entry order, then the central directory, then the end
// record with the optional comment. Offsets are stored as 32-bit values, so the archive must stay
// under 4 GB.
inline BuiltZip BuildZip(const std::vector<ZipBuilderEntry>& entries, const std::string& comment = "") {
  BuiltZip zip;
  std::vector<uint8_t>& out = zip.bytes;
  struct Written {
    uint32_t crc, csize, usize, offset;
  };
  std::vector<Written> written;
  for (const ZipBuilderEntry& e : entries) {
    const std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
    Written w;
    // The CRC covers the uncompressed data, which is what a reader checks after inflating.
    w.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    w.csize = static_cast<uint32_t>(packed.size());
    w.usize = static_cast<uint32_t>(e.data.size());
    // The offset is taken before the header is written, so the central record's local-header
    // offset points at the signature.
    w.offset = static_cast<uint32_t>(out.size());
    zip.localOffsets.push_back(w.offset);
    Put32(&out, 0x04034b50);
    // Version needed to extract is 20.
    Put16(&out, 20);
    Put16(&out, e.descriptor ? 8 : 0);
    Put16(&out, e.deflate ? 8 : 0);
    Put16(&out, e.dosTime);
    Put16(&out, e.dosDate);
    Put32(&out, e.descriptor ? 0 : w.crc);
    Put32(&out, e.descriptor ? 0 : w.csize);
    Put32(&out, e.descriptor ? 0 : w.usize);
    Put16(&out, static_cast<uint32_t>(e.name.size()));
    // No extra field, so the name starts at offset 30 and the data at 30 plus the name length.
    // Tests rely on this, for example 30 + 9 for "first.bin".
    Put16(&out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), packed.begin(), packed.end());
    if (e.descriptor) {
      Put32(&out, 0x08074b50);
      Put32(&out, w.crc);
      Put32(&out, w.csize);
      Put32(&out, w.usize);
    }
    written.push_back(w);
  }
  zip.centralOffset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipBuilderEntry& e = entries[i];
    const Written& w = written[i];
    zip.centralRecords.push_back(static_cast<uint32_t>(out.size()));
    Put32(&out, 0x02014b50);
    // Version made by is taken from the entry; the local header has no such field.
    Put16(&out, e.versionMadeBy);
    Put16(&out, 20);
    Put16(&out, e.descriptor ? 8 : 0);
    Put16(&out, e.deflate ? 8 : 0);
    Put16(&out, e.dosTime);
    Put16(&out, e.dosDate);
    Put32(&out, w.crc);
    Put32(&out, w.csize);
    Put32(&out, w.usize);
    Put16(&out, static_cast<uint32_t>(e.name.size()));
    // Extra length, comment length, disk start and internal attributes are all zero, which places
    // external attributes at record offset 38 and the local offset at 42.
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, 0);
    Put32(&out, e.attributes);
    Put32(&out, w.offset);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  // Size of the central directory, from its first record to the start of the end record.
  const uint32_t centralSize = static_cast<uint32_t>(out.size()) - zip.centralOffset;
  zip.endOffset = static_cast<uint32_t>(out.size());
  Put32(&out, 0x06054b50);
  // Disk number and directory start disk are both 0; the "spanned archive" damage sets the first
  // one to 1.
  Put16(&out, 0);
  Put16(&out, 0);
  // The same count is written as entries on this disk and as the total.
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put32(&out, centralSize);
  Put32(&out, zip.centralOffset);
  // The comment follows the end record directly, so the reader has to search backwards past it.
  Put16(&out, static_cast<uint32_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  return zip;
}

}  // namespace testing
}  // namespace lumora
