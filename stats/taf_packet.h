// The TAF request packet that carries a remote call: the servant and
// function names and the call's arguments as a UniAttribute (argument name
// to JCE-encoded value). On the wire the packet's fields follow a 4-byte
// big-endian length that counts itself. Windows-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "stats/jce.h"

namespace jce {

// Argument name to encoded value, in byte-wise name order. Each value is one
// JCE field at tag 0. Encodes through the writer of the packet that owns it.
class UniAttribute {
 public:
  explicit UniAttribute(JceWriter& writer) : m_writer(writer) {}
  UniAttribute(const UniAttribute&) = delete;
  UniAttribute& operator=(const UniAttribute&) = delete;

  // Stores `value` encoded as a structure at tag 0 under `name`, replacing
  // any earlier value of that name.
  template <typename T>
  void setAttr(const std::string& name, const T& value) {
    m_writer.reset();
    m_writer.writeStruct(value, 0);
    m_data[name] = m_writer.bytes();
  }
  // The Int32 at tag 0 of the value stored under `name`. Raises
  // std::runtime_error "UniAttribute not found key:<name>" when absent and
  // the JCE exceptions when the value holds no integer at tag 0.
  int32_t getInt32(const std::string& name) const;

  std::map<std::string, JceBytes>& data() { return m_data; }
  const std::map<std::string, JceBytes>& data() const { return m_data; }

 private:
  JceWriter& m_writer;
  std::map<std::string, JceBytes> m_data;
};

class TafPacket {
 public:
  TafPacket() : m_attr(m_writer) {}
  TafPacket(const TafPacket&) = delete;
  TafPacket& operator=(const TafPacket&) = delete;

  UniAttribute& attr() { return m_attr; }
  const UniAttribute& attr() const { return m_attr; }

  // Replaces `out` with the framed request. Raises std::runtime_error when
  // ServantName or FuncName is empty (nothing is written then).
  void encode(std::string& out);
  // Reads a framed reply: every field optional, then the attribute map from
  // `body` (required). Raises std::runtime_error "packet length too short"
  // below 4 bytes, and the JCE exceptions for malformed fields.
  void decode(const uint8_t* bytes, size_t length);
  void decode(const std::string& bytes) {
    decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  int16_t version = 2;
  int8_t reservedChar2 = 0;
  int32_t reservedInt3 = 0;
  int32_t reservedInt4 = 0;
  int32_t reservedInt5 = 0;
  std::string ServantName;
  std::string FuncName;
  JceBytes body;
  int32_t reservedInt9 = 0;
  std::string reservedString10;
  std::map<std::string, std::string> reservedMap11;
  std::map<std::string, std::string> reservedMap12;

 private:
  JceWriter m_writer;
  UniAttribute m_attr;
};

}  // namespace jce
