/*
 * Implements the JCE writer and reader. The writer appends heads and big-endian payloads to its
 * growable buffer, and shrinks integers by handing them down the chain writeInt32, writeShort,
 * writeChar, Zero head. The reader moves a position through borrowed bytes. Every typed read first
 * calls seekTag, which walks heads in order and skips the other fields with skipField until it
 * reaches the tag, a larger tag or StructEnd. need checks bounds before any copy or advance, and
 * DepthGuard counts nested container skips in m_depth. Counts of maps and byte vectors come from
 * readCount and are checked against the input length before anything is sized.
 */
#include "stats/jce.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace jce {
namespace {

// Formats into a fixed buffer of N bytes, as the messages are defined;
// longer texts are cut at N - 1 characters.
template <size_t N>
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
template <size_t N>
std::string Format(const char* format, ...) {
  // The buffer starts zeroed. vsnprintf writes at most N bytes including the terminator, so the
  // returned string is never longer than N - 1.
  char text[N] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, N, format, args);
  va_end(args);
  return text;
}

// Writes the low n bytes, most significant first. For example, value 0x1234 with n 2 gives 12 34.
void PutBigEndian(uint8_t* out, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

// The inverse of PutBigEndian: bytes 12 34 with n 2 give 0x1234. With n above 8, the leading bytes
// would be shifted out.
uint64_t GetBigEndian(const uint8_t* in, size_t n) {
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

// ---------------------------------------------------------------- writer

int32_t JceWriter::CountOf(size_t size) {
  // Counts are written with writeInt32, so a size above INT32_MAX raises instead of turning
  // negative.
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw JceDecodeInvalidValue("invalid size, count: " + std::to_string(size));
  }
  return static_cast<int32_t>(size);
}

void JceWriter::append(const void* bytes, size_t n) {
  if (n == 0) return;
  // Growth doubles the size needed, not the old capacity. With count 10 and n 5 on a capacity of
  // 12, the new buffer is 30 bytes. The old bytes are copied, and the old buffer is freed when
  // m_buffer is replaced.
  if (m_capacity < m_count + n) {
    size_t capacity = 2 * (m_count + n);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    // The copy is skipped while nothing is stored, when m_buffer may still be null.
    if (m_count) std::memcpy(grown.get(), m_buffer.get(), m_count);
    m_buffer = std::move(grown);
    m_capacity = capacity;
  }
  std::memcpy(m_buffer.get() + m_count, bytes, n);
  m_count += n;
}

void JceWriter::writeHead(uint8_t type, uint8_t tag) {
  // Tag 3 with type kInt32 gives the byte 0x32, and tag 20 gives F2 14. Tag 15 also takes two
  // bytes, because a high nibble of 15 tells the reader that the tag follows.
  if (tag < 15) {
    appendByte(static_cast<uint8_t>((tag << 4) | type));
  } else {
    uint8_t head[2] = {static_cast<uint8_t>(0xF0 | type), tag};
    append(head, 2);
  }
}

void JceWriter::writeChar(int8_t value, uint8_t tag) {
  // Zero is a head with no payload; takeInteger turns kZero back into 0.
  if (value == 0) {
    writeHead(kZero, tag);
    return;
  }
  writeHead(kChar, tag);
  appendByte(static_cast<uint8_t>(value));
}

void JceWriter::writeShort(int16_t value, uint8_t tag) {
  // Values pass down the chain: 100 ends as a Char head plus one byte, and 300 as a Short head
  // plus 01 2C.
  if (value >= -128 && value <= 127) {
    writeChar(static_cast<int8_t>(value), tag);
    return;
  }
  writeHead(kShort, tag);
  uint8_t bytes[2];
  PutBigEndian(bytes, static_cast<uint16_t>(value), 2);
  append(bytes, 2);
}

void JceWriter::writeInt32(int32_t value, uint8_t tag) {
  if (value >= -32768 && value <= 32767) {
    writeShort(static_cast<int16_t>(value), tag);
    return;
  }
  writeHead(kInt32, tag);
  uint8_t bytes[4];
  PutBigEndian(bytes, static_cast<uint32_t>(value), 4);
  append(bytes, 4);
}

void JceWriter::writeString(const std::string& text, uint8_t tag) {
  size_t length = text.size();
  // The length prefix is one byte up to 255 and four big-endian bytes beyond that; the text bytes
  // follow in either case.
  if (length <= 255) {
    writeHead(kString1, tag);
    appendByte(static_cast<uint8_t>(length));
  } else if (length <= kMaxStringLength) {
    writeHead(kString4, tag);
    uint8_t bytes[4];
    PutBigEndian(bytes, static_cast<uint32_t>(length), 4);
    append(bytes, 4);
  } else {
    throw JceDecodeInvalidValue(
        Format<128>("invalid string size, tag: %d, size: %u", tag, static_cast<unsigned>(length)));
  }
  append(text.data(), length);
}

void JceWriter::writeBytes(const JceBytes& bytes, uint8_t tag) {
  int32_t count = CountOf(bytes.size());
  // The SimpleList head is followed by the head byte 0x00 (Char at tag 0) for the element type.
  // The count goes through writeInt32 at tag 0, so it is compacted too. readBytes expects exactly
  // this layout.
  writeHead(kSimpleList, tag);
  writeHead(kChar, 0);
  writeInt32(count, 0);
  append(bytes.data(), bytes.size());
}

void JceWriter::writeStringMap(const std::map<std::string, std::string>& map, uint8_t tag) {
  writeMap(map, tag);
}

void JceWriter::writeBytesMap(const std::map<std::string, JceBytes>& map, uint8_t tag) {
  writeMap(map, tag);
}

// ---------------------------------------------------------------- reader

// Counts one level of container nesting while it is skipped.
class JceReader::DepthGuard {
 public:
  // The depth is incremented before the check so that it includes this level. When the limit is
  // passed, it is decremented here, because the destructor does not run for a constructor that
  // throws.
  explicit DepthGuard(JceReader& reader) : m_reader(reader) {
    if (++m_reader.m_depth > kMaxDepth) {
      --m_reader.m_depth;
      throw JceDecodeInvalidValue(Format<64>("nesting too deep, depth: %d", kMaxDepth));
    }
  }
  ~DepthGuard() { --m_reader.m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  JceReader& m_reader;
};

void JceReader::need(uint64_t n) const {
  // Written as n against the bytes left, so position plus n can never wrap. An n of UINT64_MAX
  // always fails. The position never passes m_length.
  if (n > m_length - m_position) {
    throw JceDecodeException(
        Format<64>("buffer overflow when peekBuf, over %u.", static_cast<unsigned>(m_length)));
  }
}

void JceReader::peekBuf(size_t n, void* destination) const {
  need(n);
  if (n) std::memcpy(destination, m_data + m_position, n);
}

void JceReader::advance(uint64_t n) {
  need(n);
  m_position += static_cast<size_t>(n);
}

uint64_t JceReader::takeBigEndian(size_t n) {
  uint8_t bytes[8];
  // The buffer holds the widest number, eight bytes; peekBuf throws before m_position moves.
  peekBuf(n, bytes);
  m_position += n;
  return GetBigEndian(bytes, n);
}

uint8_t JceReader::takeByte() {
  uint8_t byte = 0;
  peekBuf(1, &byte);
  m_position += 1;
  return byte;
}

JceReader::Head JceReader::peekHead() const {
  // Only peeks. Callers add head.length themselves. For example, F2 14 gives type 2, tag 20 and
  // length 2.
  uint8_t bytes[2] = {};
  peekBuf(1, bytes);
  Head head;
  head.type = bytes[0] & 0x0F;
  head.tag = bytes[0] >> 4;
  head.length = 1;
  if (head.tag == 15) {
    peekBuf(2, bytes);
    head.tag = bytes[1];
    head.length = 2;
  }
  return head;
}

bool JceReader::seekTag(uint8_t tag, uint8_t* type, uint8_t* headTag) {
  try {
    while (m_position < m_length) {
      Head head = peekHead();
      // Tags are taken as ascending, so a larger tag means the field is absent. That head is left
      // unconsumed for the next read. Skipped fields stay consumed, so reads have to ask for tags
      // in ascending order.
      if (head.type == kStructEnd || head.tag > tag) return false;
      m_position += head.length;
      if (head.tag == tag) {
        *type = head.type;
        *headTag = head.tag;
        return true;
      }
      skipField(head.type);
    }
  } catch (const JceDecodeException&) {
    return false;
  }
  return false;
}

void JceReader::skipField() {
  Head head = peekHead();
  m_position += head.length;
  skipField(head.type);
}

void JceReader::skipField(uint8_t type) {
  switch (type) {
    case kChar:
      advance(1);
      break;
    case kShort:
      advance(2);
      break;
    case kInt32:
    case kFloat:
      advance(4);
      break;
    case kInt64:
    case kDouble:
      advance(8);
      break;
    case kString1: {
      uint8_t length = 0;
      peekBuf(1, &length);
      advance(1 + static_cast<uint64_t>(length));
      break;
    }
    case kString4: {
      uint8_t bytes[4];
      peekBuf(4, bytes);
      advance(4 + GetBigEndian(bytes, 4));
      break;
    }
    case kMap:
    case kList: {
      DepthGuard guard(*this);
      int32_t count = 0;
      readInt32(count, 0, true);
      // A map entry is a key plus a value, so a count of 3 skips 6 fields. A zero or negative
      // count skips nothing. A missing count at tag 0 raises from readInt32.
      int64_t fields = count <= 0 ? 0 : (type == kMap ? 2 * static_cast<int64_t>(count) : count);
      for (int64_t i = 0; i < fields; ++i) skipField();
      break;
    }
    case kStructBegin: {
      DepthGuard guard(*this);
      // The StructEnd head is consumed before the loop stops. Input with no StructEnd ends in the
      // overflow from peekHead.
      for (;;) {
        Head head = peekHead();
        m_position += head.length;
        if (head.type == kStructEnd) break;
        skipField(head.type);
      }
      break;
    }
    case kStructEnd:
    case kZero:
      break;
    case kSimpleList: {
      DepthGuard guard(*this);
      Head inner = peekHead();
      m_position += inner.length;
      // The element type must be Char, as writeBytes writes it.
      if (inner.type != kChar) {
        throw JceDecodeMismatch(Format<64>("skipField with invalid type, type value: %d, %d, headTag: %d.",
                                           kSimpleList, inner.type, inner.tag));
      }
      int32_t count = 0;
      readInt32(count, 0, true);
      // A negative count is an overflow like any count past the end.
      advance(count < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(count));
      break;
    }
    case kSmallBytes: {
      uint8_t b = 0;
      peekBuf(1, &b);
      // The payload length is in the low four bits of the first byte: 0x23 skips 1 + 3 bytes.
      advance(1 + static_cast<uint64_t>(b & 15));
      break;
    }
    default:
      throw JceDecodeMismatch(Format<64>("skipField with invalid type, type value:%d.", type));
  }
}

// Reads an integer stored as `type`; every integer encoding up to `widest`
// is accepted, any other type gives false and reads nothing.
bool JceReader::takeInteger(uint8_t type, uint8_t widest, int64_t* value) {
  if (type == kZero) {
    *value = 0;
    return true;
  }
  // Type codes 0 to 3 are ordered by width, so type > widest rejects a wider encoding. readShort
  // accepts Char and Short but not Int32.
  if (type > kInt64 || type > widest) return false;
  switch (type) {
    case kChar:
      *value = static_cast<int8_t>(takeByte());
      break;
    case kShort:
      *value = static_cast<int16_t>(takeBigEndian(2));
      break;
    case kInt32:
      *value = static_cast<int32_t>(static_cast<uint32_t>(takeBigEndian(4)));
      break;
    default:
      *value = static_cast<int64_t>(takeBigEndian(8));
      break;
  }
  return true;
}

void JceReader::readChar(int8_t& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d.", tag));
    return;
  }
  int64_t number = 0;
  if (!takeInteger(type, kChar, &number)) {
    throw JceDecodeMismatch(
        Format<64>("read 'Char' type mismatch, tag: %d, headTag: %d, get type: %d.", tag, headTag, type));
  }
  // The value fits, because only Zero or Char got past takeInteger.
  value = static_cast<int8_t>(number);
}

void JceReader::readShort(int16_t& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d", tag));
    return;
  }
  int64_t number = 0;
  if (!takeInteger(type, kShort, &number)) {
    throw JceDecodeMismatch(
        Format<64>("read 'Short' type mismatch, tag: %d, get type: %d, headTag: %d.", tag, type, headTag));
  }
  value = static_cast<int16_t>(number);
}

void JceReader::readInt32(int32_t& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) {
      throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d headType: %d, headTag: %d", tag, 1, 1));
    }
    return;
  }
  int64_t number = 0;
  if (!takeInteger(type, kInt32, &number)) {
    throw JceDecodeMismatch(Format<64>("read 'Int32' type mismatch, tag: %d, get type: %d.", tag, type));
  }
  value = static_cast<int32_t>(number);
}

void JceReader::readInt64(int64_t& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d", tag));
    return;
  }
  int64_t number = 0;
  if (!takeInteger(type, kInt64, &number)) {
    throw JceDecodeMismatch(
        Format<64>("read 'Int64' type mismatch, tag: %d, headTag: %d, get type: %d.", tag, headTag, type));
  }
  value = static_cast<int64_t>(number);
}

void JceReader::readString(std::string& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d", tag));
    return;
  }
  uint32_t length = 0;
  if (type == kString1) {
    length = takeByte();
  } else if (type == kString4) {
    uint8_t bytes[4];
    peekBuf(4, bytes);
    m_position += 4;
    length = static_cast<uint32_t>(GetBigEndian(bytes, 4));
    // The limit is checked before need, the same limit that writeString keeps.
    if (length > kMaxStringLength) {
      throw JceDecodeInvalidValue(Format<128>("invalid string size, tag: %d, size: %d, headTag: %d", tag,
                                              static_cast<int>(length), headTag));
    }
  } else {
    throw JceDecodeMismatch(Format<64>("read 'string' type mismatch, tag: %d, get type: %d.", tag, type));
  }
  // Checked against the remaining input before the string is sized.
  need(length);
  value.assign(reinterpret_cast<const char*>(m_data + m_position), length);
  m_position += length;
}

// The count of a map or byte vector: an integer at tag 0, taken as its low
// 32 bits, unsigned.
uint32_t JceReader::readCount() {
  int64_t count = 0;
  readInt64(count, 0, true);
  // Only the low 32 bits are kept. 0x100000005 gives 5, and -1 gives 4294967295, which the callers
  // reject as larger than the input.
  return static_cast<uint32_t>(count);
}

void JceReader::readBytes(JceBytes& value, uint8_t tag, bool required) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<128>("require field not exist, tag: %d", tag));
    return;
  }
  if (type == kSimpleList) {
    Head inner = peekHead();
    m_position += inner.length;
    if (inner.type != kChar) {
      throw JceDecodeMismatch(Format<128>("type mismatch, tag: %d, type: %d, %d, headTag: %d, hheadTag: %d", tag,
                                          kSimpleList, inner.type, headTag, inner.tag));
    }
    uint32_t count = readCount();
    // First the whole input, then what is left after the count, before value is sized.
    if (count > m_length) {
      throw JceDecodeInvalidValue(
          Format<128>("invalid size, tag: %d, type: %d, %d, size: %d", tag, kSimpleList, 0, static_cast<int>(count)));
    }
    // Checked against the remaining input before the vector is sized.
    if (count > m_length - m_position) {
      throw JceDecodeException(Format<64>("buffer overflow when skip, over %u.", static_cast<unsigned>(m_length)));
    }
    value.assign(m_data + m_position, m_data + m_position + count);
    m_position += count;
  } else if (type == kList) {
    uint32_t count = readCount();
    if (count > m_length) {
      throw JceDecodeInvalidValue(
          Format<128>("invalid size, tag: %d, type: %d, size: %d", tag, kList, static_cast<int>(count)));
    }
    // Every element takes at least one byte: room for more than the rest of
    // the input is never reserved.
    value.clear();
    value.reserve(std::min<size_t>(count, m_length - m_position));
    for (uint32_t i = 0; i < count; ++i) {
      int8_t element = 0;
      // Each element is its own Char field at tag 0 and goes through seekTag, so Zero heads are
      // accepted too.
      readChar(element, 0, true);
      value.push_back(static_cast<uint8_t>(element));
    }
  } else {
    throw JceDecodeMismatch(Format<128>("type mismatch, tag: %d, type: %d", tag, type));
  }
}

template <typename Value, typename ReadItem>
void JceReader::readMapOfString(std::map<std::string, Value>& value, uint8_t tag, bool required, ReadItem readItem) {
  uint8_t type = 0, headTag = 0;
  if (!seekTag(tag, &type, &headTag)) {
    if (required) throw JceDecodeRequireNotExist(Format<64>("require field not exist, tag: %d", tag));
    return;
  }
  if (type != kMap) {
    throw JceDecodeMismatch(Format<64>("read 'map' type mismatch, tag: %d, get type: %d.", tag, type));
  }
  uint32_t count = readCount();
  // Every entry needs at least one byte, so a count larger than the whole input cannot be met and
  // is rejected before the loop.
  if (count > m_length) {
    throw JceDecodeInvalidValue(
        Format<128>("invalid map, tag: %d, size: %d, headTag: %d", tag, static_cast<int>(count), headTag));
  }
  value.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    Value item;
    // The key is at tag 0 and readItem reads the value at tag 1.
    readString(key, 0, true);
    readItem(item);
    // emplace does not overwrite, so for a repeated key the first value stays.
    value.emplace(std::move(key), std::move(item));
  }
}

void JceReader::readStringMap(std::map<std::string, std::string>& value, uint8_t tag, bool required) {
  // String values are read at tag 1, as writeMap writes them through writeField.
  readMapOfString(value, tag, required, [this](std::string& item) { readString(item, 1, true); });
}

void JceReader::readBytesMap(std::map<std::string, JceBytes>& value, uint8_t tag, bool required) {
  // Byte values come as SimpleList or List at tag 1, through readBytes.
  readMapOfString(value, tag, required, [this](JceBytes& item) { readBytes(item, 1, true); });
}

}  // namespace jce
