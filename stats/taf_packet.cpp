/*
 * Encodes and decodes TAF packets. encode first serializes the attribute map into `body`. It then
 * writes the header fields and body through the same writer and prefixes the total length. decode
 * reverses this and rebuilds the attribute map from `body`. The writer is shared with
 * UniAttribute, so encode discards whatever setAttr left in it.
 */
#include "stats/taf_packet.h"

#include <stdexcept>

namespace jce {

int32_t UniAttribute::getInt32(const std::string& name) const {
  auto found = m_data.find(name);
  if (found == m_data.end()) throw std::runtime_error("UniAttribute not found key:" + name);
  JceReader reader(found->second);
  int32_t value = 0;
  reader.readInt32(value, 0, true);
  return value;
}

void TafPacket::encode(std::string& out) {
  if (ServantName.empty()) throw std::runtime_error("ServantName must not be empty");
  if (FuncName.empty()) throw std::runtime_error("FuncName must not be empty");

  m_writer.reset();
  m_writer.writeBytesMap(m_attr.data(), 0);
  body = m_writer.bytes();

  // Only the fields that are set are written.
  m_writer.reset();
  if (version != 0) m_writer.writeShort(version, 1);
  if (reservedChar2 != 0) m_writer.writeChar(reservedChar2, 2);
  if (reservedInt3 != 0) m_writer.writeInt32(reservedInt3, 3);
  if (reservedInt4 != 0) m_writer.writeInt32(reservedInt4, 4);
  if (reservedInt5 != 0) m_writer.writeInt32(reservedInt5, 5);
  m_writer.writeString(ServantName, 6);
  m_writer.writeString(FuncName, 7);
  if (!body.empty()) m_writer.writeBytes(body, 8);
  if (reservedInt9 != 0) m_writer.writeInt32(reservedInt9, 9);
  if (!reservedString10.empty()) m_writer.writeString(reservedString10, 10);
  if (!reservedMap11.empty()) m_writer.writeStringMap(reservedMap11, 11);
  if (!reservedMap12.empty()) m_writer.writeStringMap(reservedMap12, 12);

  // The prefix counts its own four bytes: a 96-byte encoding gives total 100, written high byte
  // first as 00 00 00 64.
  uint32_t total = static_cast<uint32_t>(m_writer.size() + 4);
  out.clear();
  out.reserve(total);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(total >> shift));
  out.append(reinterpret_cast<const char*>(m_writer.data()), m_writer.size());
}

void TafPacket::decode(const uint8_t* bytes, size_t length) {
  if (length < 4) throw std::runtime_error("packet length too short");

  // Reset first so a tag missing from the reply reads as zero or empty, not as a value left by an
  // earlier encode or decode; a reply without tag 1 leaves version 0, not the default 2.
  version = 0;
  reservedChar2 = 0;
  reservedInt3 = 0;
  reservedInt4 = 0;
  reservedInt5 = 0;
  ServantName.clear();
  FuncName.clear();
  reservedInt9 = 0;
  reservedString10.clear();

  // The length prefix is not checked against the input.
  JceReader reader(bytes + 4, length - 4);
  reader.readShort(version, 1, false);
  reader.readChar(reservedChar2, 2, false);
  reader.readInt32(reservedInt3, 3, false);
  reader.readInt32(reservedInt4, 4, false);
  reader.readInt32(reservedInt5, 5, false);
  reader.readString(ServantName, 6, false);
  reader.readString(FuncName, 7, false);
  reader.readBytes(body, 8, false);
  reader.readInt32(reservedInt9, 9, false);
  reader.readString(reservedString10, 10, false);
  reader.readStringMap(reservedMap11, 11, false);
  reader.readStringMap(reservedMap12, 12, false);

  // Cleared so the map holds only the reply's arguments and none of the request's.
  m_attr.data().clear();
  JceReader bodyReader(body);
  bodyReader.readBytesMap(m_attr.data(), 0, true);
}

}  // namespace jce
