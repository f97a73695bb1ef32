// A reader of PKWARE ZIP archives (stored and deflated members) over zlib's
// raw inflate and CRC-32. Windows-free: it parses bytes that come from outside
// (the downloaded package, the skin resource), so it also builds natively for
// the sanitizers and the fuzzer.
//
// Everything is taken from the central directory: the end record is searched
// for backwards (it may sit in front of an archive comment), the entry sizes
// come from the central records (so members written with data descriptors
// read fine), and every offset and size is checked against the archive's
// bounds before anything is read or allocated. A member that decodes to other
// bytes than its recorded size and CRC-32 is a read error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// What the central directory says about one entry.
struct ZipEntryInfo {
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint32_t nameLength = 0;
  uint32_t localHeaderOffset = 0;
};

class ZipArchive {
 public:
  // Entry data is handed out in pieces of at most this many bytes.
  static constexpr size_t kPieceSize = 4096;
  // Central directories claiming more entries than this are refused.
  static constexpr uint32_t kMaxEntries = 65535;

  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens an archive held in memory. The bytes are not copied and must stay
  // valid until Close() or destruction. Positions on the first entry.
  bool OpenMemory(const void* data, size_t size);
  // Opens an archive file read-only (other readers and writers allowed).
  // The path is narrow text in the system code page. Positions on the first
  // entry. The file is read through one 64 KiB buffer.
  bool OpenFile(const std::string& path);
  // Releases the entry and inflate state and closes the file. Safe to call
  // twice.
  void Close();

  bool IsOpen() const { return m_source != nullptr; }
  // Number of entries recorded in the end-of-central-directory record.
  uint32_t EntryCount() const { return static_cast<uint32_t>(m_entryOffsets.size()); }
  // Index of the current entry; equals EntryCount() after the last one.
  uint32_t CurrentIndex() const { return m_current; }
  bool HasCurrentEntry() const { return IsOpen() && m_current < EntryCount(); }

  // Moves to the first entry / to the next one. False when there is none.
  bool GoToFirstEntry();
  bool GoToNextEntry();
  // Information and raw name bytes of the current entry.
  bool GetEntryInfo(ZipEntryInfo* info) const;
  bool GetEntryName(std::string* name) const;
  // Moves to the entry whose name is exactly `exactName`.
  bool FindEntry(const std::string& exactName);

  // Prepares reading the current entry's data (stored or deflated; anything
  // else, encrypted members and members whose data lies outside the archive
  // fail).
  bool OpenEntryData();
  // Copies up to `size` bytes (at most kPieceSize is what callers use) of the
  // entry's uncompressed data into `buffer`. Returns exactly `size` until the
  // last piece, fewer at the end, 0 once everything has been read, and -1 on a
  // read error, a damaged stream, or when the data does not match the
  // recorded size or CRC-32 (checked as the last byte is delivered).
  int ReadEntryData(void* buffer, size_t size);
  void CloseEntryData();

  // Reads the whole uncompressed content of the entry named `exactName`,
  // CRC-checked. The current entry moves to it.
  bool ReadMember(const std::string& exactName, std::vector<uint8_t>* out);

 private:
  class Source;
  class MemorySource;
  class FileSource;
  struct EntryStream;

  bool OpenSource(std::unique_ptr<Source> source);
  bool ReadCentralDirectory();
  bool ParseEntry(uint32_t index, ZipEntryInfo* info, std::string* name) const;
  int FinishEntry();
  bool FeedInput();

  std::unique_ptr<Source> m_source;
  std::vector<uint8_t> m_centralDirectory;
  std::vector<uint32_t> m_entryOffsets;  // offsets of the records inside m_centralDirectory
  uint32_t m_centralDirectoryOffset = 0;  // in the archive
  uint32_t m_current = 0;
  std::unique_ptr<EntryStream> m_stream;
};

}  // namespace lumora
