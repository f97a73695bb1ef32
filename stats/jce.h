// JCE, the tagged binary encoding of the statistics report: every value is
// preceded by a head holding its tag (field number) and type code; integers
// and lengths are big-endian. The writer compacts integers to the smallest
// type that holds them; the reader finds a field by tag, skipping the others.
// Windows-free: builds natively for the sanitizers and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jce {

using JceBytes = std::vector<uint8_t>;

enum JceType : uint8_t {
  kChar = 0,
  kShort = 1,
  kInt32 = 2,
  kInt64 = 3,
  kFloat = 4,
  kDouble = 5,
  kString1 = 6,
  kString4 = 7,
  kMap = 8,
  kList = 9,
  kStructBegin = 10,
  kStructEnd = 11,
  kZero = 12,
  kSimpleList = 13,
  kSmallBytes = 14,
};

// Deepest nesting of containers the reader skips over.
constexpr int kMaxDepth = 100;

// Longest string the encoding carries.
constexpr uint32_t kMaxStringLength = 104857600;

// The codec's exception family. what() is the formatted message.
class JceException : public std::runtime_error {
 public:
  explicit JceException(const std::string& message) : std::runtime_error(message) {}
};
// Running past the end of the input.
class JceDecodeException : public JceException {
 public:
  explicit JceDecodeException(const std::string& message) : JceException(message) {}
};
// A field whose type the read cannot accept, or an unknown type code.
class JceDecodeMismatch : public JceDecodeException {
 public:
  explicit JceDecodeMismatch(const std::string& message) : JceDecodeException(message) {}
};
// A required tag is absent.
class JceDecodeRequireNotExist : public JceDecodeException {
 public:
  explicit JceDecodeRequireNotExist(const std::string& message) : JceDecodeException(message) {}
};
// A length or count out of range (also raised by the writer for an over-long
// string).
class JceDecodeInvalidValue : public JceDecodeException {
 public:
  explicit JceDecodeInvalidValue(const std::string& message) : JceDecodeException(message) {}
};

// Output stream: a growable buffer owned by the writer. reset() empties it
// but keeps the allocation; appending n bytes to a full buffer reallocates it
// to 2 * (count + n) bytes.
class JceWriter {
 public:
  JceWriter() = default;
  JceWriter(const JceWriter&) = delete;
  JceWriter& operator=(const JceWriter&) = delete;

  void reset() { m_count = 0; }
  const uint8_t* data() const { return m_buffer.get(); }
  size_t size() const { return m_count; }
  size_t capacity() const { return m_capacity; }
  JceBytes bytes() const { return m_count ? JceBytes(m_buffer.get(), m_buffer.get() + m_count) : JceBytes(); }

  // One- or two-byte head: tags of 15 and more take the second byte.
  void writeHead(uint8_t type, uint8_t tag);

  void writeChar(int8_t value, uint8_t tag);
  void writeShort(int16_t value, uint8_t tag);
  void writeInt32(int32_t value, uint8_t tag);
  // String1 up to 255 bytes, String4 up to kMaxStringLength, longer raises
  // JceDecodeInvalidValue.
  void writeString(const std::string& text, uint8_t tag);
  // SimpleList: head, 0x00, the count as an integer at tag 0, the raw bytes.
  void writeBytes(const JceBytes& bytes, uint8_t tag);
  void writeStringMap(const std::map<std::string, std::string>& map, uint8_t tag);
  void writeBytesMap(const std::map<std::string, JceBytes>& map, uint8_t tag);

  // A structure: StructBegin head, the fields value.writeTo(*this) writes,
  // the StructEnd byte 0x0B.
  template <typename T>
  void writeStruct(const T& value, uint8_t tag) {
    writeHead(kStructBegin, tag);
    value.writeTo(*this);
    writeHead(kStructEnd, 0);
  }
  // A list of structures, each at tag 0.
  template <typename T>
  void writeList(const std::vector<T>& items, uint8_t tag) {
    writeHead(kList, tag);
    writeInt32(CountOf(items.size()), 0);
    for (const T& item : items) writeStruct(item, 0);
  }
  // A string-keyed map whose values are structures, strings, byte vectors or
  // further such maps; entries in ascending byte-wise key order.
  template <typename V>
  void writeMap(const std::map<std::string, V>& map, uint8_t tag) {
    writeHead(kMap, tag);
    writeInt32(CountOf(map.size()), 0);
    for (const auto& entry : map) {
      writeString(entry.first, 0);
      writeField(entry.second, 1);
    }
  }

  void writeField(const std::string& text, uint8_t tag) { writeString(text, tag); }
  void writeField(const JceBytes& bytes, uint8_t tag) { writeBytes(bytes, tag); }
  template <typename V>
  void writeField(const std::map<std::string, V>& map, uint8_t tag) {
    writeMap(map, tag);
  }
  template <typename T>
  void writeField(const T& value, uint8_t tag) {
    writeStruct(value, tag);
  }

 private:
  static int32_t CountOf(size_t size);
  void append(const void* bytes, size_t n);
  void appendByte(uint8_t byte) { append(&byte, 1); }

  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_count = 0;
  size_t m_capacity = 0;
};

// Input cursor over borrowed bytes. Every read first searches its tag
// (seekTag); an absent optional field leaves the destination unchanged, an
// absent required one raises JceDecodeRequireNotExist. A failed read leaves
// the position wherever the failure happened.
class JceReader {
 public:
  JceReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
  explicit JceReader(const JceBytes& bytes) : JceReader(bytes.data(), bytes.size()) {}

  size_t position() const { return m_position; }
  size_t length() const { return m_length; }

  void readChar(int8_t& value, uint8_t tag, bool required);
  void readShort(int16_t& value, uint8_t tag, bool required);
  void readInt32(int32_t& value, uint8_t tag, bool required);
  void readInt64(int64_t& value, uint8_t tag, bool required);
  void readString(std::string& value, uint8_t tag, bool required);
  // SimpleList, or List of Char fields.
  void readBytes(JceBytes& value, uint8_t tag, bool required);
  // Clears `value` and reads the entries; a repeated key keeps the first.
  void readStringMap(std::map<std::string, std::string>& value, uint8_t tag, bool required);
  void readBytesMap(std::map<std::string, JceBytes>& value, uint8_t tag, bool required);

  // Copies n bytes at the position without advancing.
  void peekBuf(size_t n, void* destination) const;
  // Advances over one payload of `type`.
  void skipField(uint8_t type);
  // Reads a head, consumes it and skips its payload.
  void skipField();
  // Finds the field `tag` before any larger tag or StructEnd; on success the
  // head is consumed and its type and tag are returned. Decoding failures
  // during the search count as "not found".
  bool seekTag(uint8_t tag, uint8_t* type, uint8_t* headTag);

 private:
  struct Head {
    uint8_t type;
    uint8_t tag;
    size_t length;
  };
  Head peekHead() const;
  // Raises the overflow when fewer than n bytes remain.
  void need(uint64_t n) const;
  void advance(uint64_t n);
  uint8_t takeByte();
  // Reads an n-byte (n <= 8) big-endian number and moves past it.
  uint64_t takeBigEndian(size_t n);
  bool takeInteger(uint8_t type, uint8_t widest, int64_t* value);
  uint32_t readCount();
  // Reads a map with string keys (tag 0) whose values (tag 1) `readItem` reads.
  template <typename Value, typename ReadItem>
  void readMapOfString(std::map<std::string, Value>& value, uint8_t tag, bool required, ReadItem readItem);
  class DepthGuard;

  const uint8_t* m_data;
  size_t m_length;
  size_t m_position = 0;
  // Nesting of skipped containers, bounded (kMaxDepth) so hostile input
  // cannot exhaust the stack.
  int m_depth = 0;
};

}  // namespace jce
