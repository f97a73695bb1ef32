#include "acquire/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumora {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;
// Deflate cannot expand data by more than about 1032:1; a member that claims
// more is damaged (and would only make us allocate for nothing).
constexpr uint64_t kMaxDeflateRatio = 1100;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Random access to the archive's bytes.
class ZipArchive::Source {
 public:
  virtual ~Source() = default;
  uint64_t size() const { return m_size; }
  // Reads exactly `size` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  // Makes bytes from `offset` on readable in place without copying them:
  // returns a pointer to between 1 and `want` of them (`*got` says how many),
  // valid until the next call on the source, or null when `offset` lies at or
  // past the end or the bytes cannot be read.
  virtual const uint8_t* View(uint64_t offset, size_t want, size_t* got) = 0;

 protected:
  uint64_t m_size = 0;
};

class ZipArchive::MemorySource : public ZipArchive::Source {
 public:
  MemorySource(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)) { m_size = size; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset > m_size || size > m_size - offset) return false;
    if (size) std::memcpy(buffer, m_data + offset, size);
    return true;
  }
  const uint8_t* View(uint64_t offset, size_t want, size_t* got) override {
    if (offset >= m_size || want == 0) return nullptr;
    *got = static_cast<size_t>(std::min<uint64_t>(want, m_size - offset));
    return m_data + offset;
  }

 private:
  const uint8_t* m_data;
};

// Reads the archive file through one buffer of kBufferSize bytes: a local
// header and the data behind it, and the compressed data of consecutive small
// entries, come from one read of the file. Reads of at least a buffer's size
// bypass the buffer.
class ZipArchive::FileSource : public ZipArchive::Source {
 public:
  static constexpr size_t kBufferSize = 65536;

  ~FileSource() override {
    if (m_file) std::fclose(m_file);
  }
  bool Open(const std::string& path) {
    // The C runtime opens with sharing allowed for other readers and writers.
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return false;
    // This class buffers; a second buffer in the C runtime would only copy.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    if (!Seek(0, SEEK_END)) return false;
    int64_t end = Tell();
    if (end < 0) return false;
    m_size = static_cast<uint64_t>(end);
    m_position = kUnknownPosition;
    m_buffer.reset(new uint8_t[kBufferSize]);
    return true;
  }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset > m_size || size > m_size - offset) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      if (offset >= m_bufferStart && offset - m_bufferStart < m_bufferLength) {
        const size_t at = static_cast<size_t>(offset - m_bufferStart);
        const size_t n = std::min(size, m_bufferLength - at);
        std::memcpy(out, m_buffer.get() + at, n);
        out += n;
        offset += n;
        size -= n;
      } else if (size >= kBufferSize) {
        return ReadFromFile(offset, out, size);
      } else if (!Fill(offset)) {
        return false;
      }
    }
    return true;
  }
  const uint8_t* View(uint64_t offset, size_t want, size_t* got) override {
    if (offset >= m_size || want == 0) return nullptr;
    if (!(offset >= m_bufferStart && offset - m_bufferStart < m_bufferLength) && !Fill(offset)) return nullptr;
    const size_t at = static_cast<size_t>(offset - m_bufferStart);
    *got = std::min(want, m_bufferLength - at);
    return m_buffer.get() + at;
  }

 private:
  static constexpr uint64_t kUnknownPosition = std::numeric_limits<uint64_t>::max();

  // Loads the buffer with the bytes from `offset` on (`offset` < size).
  bool Fill(uint64_t offset) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kBufferSize, m_size - offset));
    m_bufferLength = 0;
    if (!ReadFromFile(offset, m_buffer.get(), length)) return false;
    m_bufferStart = offset;
    m_bufferLength = length;
    return true;
  }
  bool ReadFromFile(uint64_t offset, void* buffer, size_t size) {
    if (m_position != offset && !Seek(static_cast<int64_t>(offset), SEEK_SET)) {
      m_position = kUnknownPosition;
      return false;
    }
    if (std::fread(buffer, 1, size, m_file) != size) {
      m_position = kUnknownPosition;
      return false;
    }
    m_position = offset + size;
    return true;
  }
  bool Seek(int64_t offset, int origin) {
#if defined(_WIN32)
    return _fseeki64(m_file, offset, origin) == 0;
#else
    return fseeko(m_file, static_cast<off_t>(offset), origin) == 0;
#endif
  }
  int64_t Tell() {
#if defined(_WIN32)
    return _ftelli64(m_file);
#else
    return static_cast<int64_t>(ftello(m_file));
#endif
  }

  std::FILE* m_file = nullptr;
  uint64_t m_position = 0;
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_bufferStart = 0;
  size_t m_bufferLength = 0;
};

// Decoding state of the entry being read. It lives from the first
// OpenEntryData() to Close(), so the inflate state is made once per archive
// and only reset for each entry.
struct ZipArchive::EntryStream {
  ZipEntryInfo info;
  uint64_t dataOffset = 0;        // next compressed byte to fetch from the source
  uint32_t compressedLeft = 0;    // compressed bytes not yet fetched
  uint32_t produced = 0;          // uncompressed bytes handed out
  uint32_t crc = 0;
  bool active = false;     // an entry is open for reading
  bool inflating = false;
  bool streamEnded = false;
  bool failed = false;
  bool finished = false;
  bool zlibReady = false;  // zs has been initialised
  z_stream zs{};

  ~EntryStream() {
    if (zlibReady) inflateEnd(&zs);
  }
};

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
  m_stream.reset();
  m_source.reset();
  m_centralDirectory.clear();
  m_centralDirectory.shrink_to_fit();
  m_entryOffsets.clear();
  m_entryOffsets.shrink_to_fit();
  m_centralDirectoryOffset = 0;
  m_current = 0;
}

bool ZipArchive::OpenMemory(const void* data, size_t size) {
  Close();
  if (!data && size) return false;
  return OpenSource(std::make_unique<MemorySource>(data, size));
}

bool ZipArchive::OpenFile(const std::string& path) {
  Close();
  auto source = std::make_unique<FileSource>();
  if (!source->Open(path)) return false;
  return OpenSource(std::move(source));
}

bool ZipArchive::OpenSource(std::unique_ptr<Source> source) {
  // Offsets in the format are 32-bit; larger archives would need ZIP64.
  if (source->size() > std::numeric_limits<uint32_t>::max()) return false;
  m_source = std::move(source);
  if (!ReadCentralDirectory()) {
    Close();
    return false;
  }
  m_current = 0;
  return true;
}

// Finds the end record (searching backwards over a possible comment), then
// loads the central directory and checks every record in it.
bool ZipArchive::ReadCentralDirectory() {
  const uint64_t fileSize = m_source->size();
  if (fileSize < kEndRecordSize) return false;
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize));
  std::vector<uint8_t> tail(tailSize);
  const uint64_t tailStart = fileSize - tailSize;
  if (!m_source->ReadAt(tailStart, tail.data(), tailSize)) return false;

  for (size_t pos = tailSize - kEndRecordSize + 1; pos-- > 0;) {
    const uint8_t* end = tail.data() + pos;
    if (Get32(end) != kEndSignature) continue;
    const uint16_t commentLength = Get16(end + 20);
    if (pos + kEndRecordSize + commentLength > tailSize) continue;  // comment would run past the file
    const uint16_t diskNumber = Get16(end + 4);
    const uint16_t centralDisk = Get16(end + 6);
    const uint16_t entriesOnDisk = Get16(end + 8);
    const uint16_t totalEntries = Get16(end + 10);
    const uint32_t centralSize = Get32(end + 12);
    const uint32_t centralOffset = Get32(end + 16);
    const uint64_t endOffset = tailStart + pos;
    if (diskNumber != 0 || centralDisk != 0 || entriesOnDisk != totalEntries) continue;  // spanned archives
    if (static_cast<uint64_t>(centralOffset) + centralSize > endOffset) continue;
    // Each record is at least 46 bytes: a count the directory cannot hold is
    // refused before anything is allocated for it.
    if (static_cast<uint64_t>(totalEntries) * kCentralRecordSize > centralSize) continue;

    m_centralDirectory.assign(centralSize, 0);
    if (!m_source->ReadAt(centralOffset, m_centralDirectory.data(), centralSize)) return false;
    m_centralDirectoryOffset = centralOffset;
    m_entryOffsets.clear();
    m_entryOffsets.reserve(totalEntries);
    size_t offset = 0;
    bool valid = true;
    for (uint32_t i = 0; i < totalEntries && valid; ++i) {
      if (centralSize - offset < kCentralRecordSize) {
        valid = false;
        break;
      }
      const uint8_t* record = m_centralDirectory.data() + offset;
      if (Get32(record) != kCentralSignature) {
        valid = false;
        break;
      }
      const size_t recordSize = kCentralRecordSize + Get16(record + 28) + Get16(record + 30) + Get16(record + 32);
      if (recordSize > centralSize - offset) {
        valid = false;
        break;
      }
      // The local header (at least) must lie before the central directory.
      const uint32_t localOffset = Get32(record + 42);
      if (static_cast<uint64_t>(localOffset) + kLocalHeaderSize > centralOffset) {
        valid = false;
        break;
      }
      m_entryOffsets.push_back(static_cast<uint32_t>(offset));
      offset += recordSize;
    }
    if (valid) return true;
    m_entryOffsets.clear();
    m_centralDirectory.clear();
    return false;
  }
  return false;
}

bool ZipArchive::ParseEntry(uint32_t index, ZipEntryInfo* info, std::string* name) const {
  if (!IsOpen() || index >= m_entryOffsets.size()) return false;
  const uint8_t* record = m_centralDirectory.data() + m_entryOffsets[index];
  if (info) {
    info->versionMadeBy = Get16(record + 4);
    info->flags = Get16(record + 8);
    info->method = Get16(record + 10);
    info->dosTime = Get16(record + 12);
    info->dosDate = Get16(record + 14);
    info->crc32 = Get32(record + 16);
    info->compressedSize = Get32(record + 20);
    info->uncompressedSize = Get32(record + 24);
    info->nameLength = Get16(record + 28);
    info->externalAttributes = Get32(record + 38);
    info->localHeaderOffset = Get32(record + 42);
  }
  if (name) name->assign(reinterpret_cast<const char*>(record + kCentralRecordSize), Get16(record + 28));
  return true;
}

bool ZipArchive::GoToFirstEntry() {
  CloseEntryData();
  m_current = 0;
  return HasCurrentEntry();
}

bool ZipArchive::GoToNextEntry() {
  CloseEntryData();
  if (!IsOpen() || m_current >= EntryCount()) return false;
  ++m_current;
  return HasCurrentEntry();
}

bool ZipArchive::GetEntryInfo(ZipEntryInfo* info) const { return ParseEntry(m_current, info, nullptr); }

bool ZipArchive::GetEntryName(std::string* name) const { return ParseEntry(m_current, nullptr, name); }

bool ZipArchive::FindEntry(const std::string& exactName) {
  std::string name;
  for (uint32_t i = 0; i < EntryCount(); ++i) {
    if (ParseEntry(i, nullptr, &name) && name == exactName) {
      CloseEntryData();
      m_current = i;
      return true;
    }
  }
  return false;
}

bool ZipArchive::OpenEntryData() {
  CloseEntryData();
  ZipEntryInfo info;
  if (!GetEntryInfo(&info)) return false;
  if (info.flags & kFlagEncrypted) return false;
  if (info.method != kMethodStored && info.method != kMethodDeflated) return false;
  if (info.method == kMethodStored && info.compressedSize != info.uncompressedSize) return false;
  if (info.method == kMethodDeflated &&
      info.uncompressedSize > (static_cast<uint64_t>(info.compressedSize) + 1) * kMaxDeflateRatio) {
    return false;
  }

  uint8_t local[kLocalHeaderSize];
  if (!m_source->ReadAt(info.localHeaderOffset, local, sizeof(local))) return false;
  if (Get32(local) != kLocalSignature) return false;
  const uint64_t dataOffset =
      static_cast<uint64_t>(info.localHeaderOffset) + kLocalHeaderSize + Get16(local + 26) + Get16(local + 28);
  // The data must end before the central directory starts.
  if (dataOffset + info.compressedSize > m_centralDirectoryOffset) return false;

  if (!m_stream) m_stream = std::make_unique<EntryStream>();
  EntryStream& s = *m_stream;
  s.info = info;
  s.dataOffset = dataOffset;
  s.compressedLeft = info.compressedSize;
  s.produced = 0;
  s.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  s.inflating = info.method == kMethodDeflated;
  s.streamEnded = false;
  s.failed = false;
  s.finished = false;
  if (s.inflating) {
    if (!s.zlibReady) {
      if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK) return false;
      s.zlibReady = true;
    } else if (inflateReset(&s.zs) != Z_OK) {
      return false;
    }
    s.zs.next_in = Z_NULL;
    s.zs.avail_in = 0;
  }
  s.active = true;
  return true;
}

void ZipArchive::CloseEntryData() {
  if (m_stream) m_stream->active = false;
}

// Gives inflate the next compressed bytes straight from the source's buffer.
bool ZipArchive::FeedInput() {
  EntryStream& s = *m_stream;
  size_t got = 0;
  const uint8_t* bytes = m_source->View(s.dataOffset, s.compressedLeft, &got);
  if (!bytes) return false;
  s.dataOffset += got;
  s.compressedLeft -= static_cast<uint32_t>(got);
  s.zs.next_in = const_cast<Bytef*>(bytes);  // inflate only reads its input
  s.zs.avail_in = static_cast<uInt>(got);
  return true;
}

// Called once every recorded byte has been handed out: the deflate stream
// must end there (no more output) and the CRC-32 must match.
int ZipArchive::FinishEntry() {
  EntryStream& s = *m_stream;
  if (s.inflating && !s.streamEnded) {
    uint8_t extra;
    for (;;) {
      if (s.zs.avail_in == 0 && s.compressedLeft > 0 && !FeedInput()) return -1;
      s.zs.next_out = &extra;
      s.zs.avail_out = 1;
      const int rc = inflate(&s.zs, Z_NO_FLUSH);
      if (s.zs.avail_out == 0) return -1;  // more data than recorded
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && !(rc == Z_BUF_ERROR && s.zs.avail_in == 0 && s.compressedLeft > 0)) return -1;
      if (s.zs.avail_in == 0 && s.compressedLeft == 0) return -1;  // stream cut short
    }
    s.streamEnded = true;
  }
  if (s.crc != s.info.crc32) return -1;
  s.finished = true;
  return 0;
}

int ZipArchive::ReadEntryData(void* buffer, size_t size) {
  if (!m_stream || !m_stream->active || m_stream->failed) return -1;
  EntryStream& s = *m_stream;
  if (s.finished) return 0;
  const uint32_t left = s.info.uncompressedSize - s.produced;
  size = std::min<size_t>({size, left, static_cast<size_t>(std::numeric_limits<int>::max())});
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;

  if (!s.inflating) {
    if (size && !m_source->ReadAt(s.dataOffset, out, size)) {
      s.failed = true;
      return -1;
    }
    s.dataOffset += size;
    s.compressedLeft -= static_cast<uint32_t>(size);
    got = size;
  } else {
    while (got < size) {
      if (s.streamEnded) break;
      if (s.zs.avail_in == 0 && s.compressedLeft > 0 && !FeedInput()) {
        s.failed = true;
        return -1;
      }
      s.zs.next_out = out + got;
      s.zs.avail_out = static_cast<uInt>(size - got);
      const int rc = inflate(&s.zs, Z_NO_FLUSH);
      got = size - s.zs.avail_out;
      if (rc == Z_STREAM_END) {
        s.streamEnded = true;
      } else if (rc != Z_OK) {
        if (!(rc == Z_BUF_ERROR && s.zs.avail_in == 0 && s.compressedLeft > 0)) {
          s.failed = true;
          return -1;
        }
      } else if (s.zs.avail_in == 0 && s.compressedLeft == 0 && s.zs.avail_out != 0) {
        // zlib consumed everything and still wants input: the stream is cut short.
        s.failed = true;
        return -1;
      }
    }
    // A stream that ends before the recorded size is damaged.
    if (s.streamEnded && got < size) {
      s.failed = true;
      return -1;
    }
  }

  s.crc = static_cast<uint32_t>(crc32(s.crc, out, static_cast<uInt>(got)));
  s.produced += static_cast<uint32_t>(got);
  if (s.produced == s.info.uncompressedSize && FinishEntry() != 0) {
    s.failed = true;
    return -1;
  }
  return static_cast<int>(got);
}

bool ZipArchive::ReadMember(const std::string& exactName, std::vector<uint8_t>* out) {
  if (!out || !FindEntry(exactName) || !OpenEntryData()) return false;
  out->clear();
  // OpenEntryData has bounded the recorded size by the compressed size and
  // the deflate ratio, so this allocation follows the archive's real size.
  out->resize(m_stream->info.uncompressedSize);
  size_t done = 0;
  for (;;) {
    const size_t want = std::min(kPieceSize, out->size() - done);
    const int got = ReadEntryData(out->data() + done, want);
    if (got < 0) {
      out->clear();
      CloseEntryData();
      return false;
    }
    done += static_cast<size_t>(got);
    if (done == out->size() && m_stream->finished) break;
    if (got == 0) {
      out->clear();
      CloseEntryData();
      return false;
    }
  }
  CloseEntryData();
  return true;
}

}  // namespace lumora
