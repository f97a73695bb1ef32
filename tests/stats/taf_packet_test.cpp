/*
 * Unit tests of TafPacket's wire format. encode writes a four-byte length prefix and then tagged
 * fields: version first, then the names at tags 6 and 7, then the attribute map as the body at tag
 * 8. decode reads them back. In the expected bytes each head byte holds the tag in its high nibble
 * and the type in its low nibble, so 0x66 is tag 6 and 0x8D is tag 8. The tests cover refusals,
 * short replies, a full round trip and reading the service's integer under the empty name.
 */
#include "stats/taf_packet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace jce {
namespace {

// Builds a string with one char per value, so values above 127 wrap to negative chars and still
// compare byte for byte with the encoder's output.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct Small {
  int32_t v = 0;
  void writeTo(JceWriter& w) const { w.writeInt32(v, 0); }
};

// Runs call and returns the message of the runtime_error it throws, or "no exception", so tests
// can compare messages with EXPECT_EQ; other exception types propagate.
template <typename Call>
std::string RuntimeErrorOf(Call call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

TEST(TafPacketTest, EncodesVersionNamesAndBodyInTagOrder) {
  TafPacket packet;
  packet.ServantName = "appstat";
  packet.FuncName = "report";
  packet.attr().setAttr("data", Small{1});
  std::string out;
  packet.encode(out);
  // The parts add up to 44: 4 prefix, 2 version, 9 servant name, 8 function name, 4 body head and
  // 17 body. So the prefix counts its own four bytes.
  std::string expected = Bytes({0x00, 0x00, 0x00, 0x2C, 0x10, 0x02})  // length 44, version 2
                         + Bytes({0x66, 0x07}) + "appstat" + Bytes({0x76, 0x06}) + "report" +
                         Bytes({0x8D, 0x00, 0x00, 0x11,               // body: 17 bytes
                                0x08, 0x00, 0x01, 0x06, 0x04}) +      // map of one entry, key "data"
                         "data" + Bytes({0x1D, 0x00, 0x00, 0x04,      // value: 4 bytes
                                         0x0A, 0x00, 0x01, 0x0B});    // struct { 1 }
  EXPECT_EQ(out, expected);
}

TEST(TafPacketTest, EmptyAttributeMapStillWritesBody) {
  TafPacket packet;
  packet.ServantName = "s";
  packet.FuncName = "f";
  std::string out = "previous";
  packet.encode(out);
  // With no attributes the body is still written as the map head 0x08 and 0x0C for a zero count,
  // 18 bytes in all; the earlier "previous" in out is replaced, not appended to.
  EXPECT_EQ(out, Bytes({0x00, 0x00, 0x00, 0x12, 0x10, 0x02, 0x66, 0x01, 's', 0x76, 0x01, 'f', 0x8D, 0x00, 0x00,
                        0x02, 0x08, 0x0C}));
}

TEST(TafPacketTest, LengthPrefixCountsItself) {
  TafPacket packet;
  packet.ServantName = std::string(82, 'n');  // 2 + 84 + 8 + 6 = 100 bytes of fields
  packet.FuncName = "report";
  std::string out;
  packet.encode(out);
  // The 100 bytes of fields plus the four-byte prefix give 104, which is 0x68, the value the
  // prefix must hold.
  ASSERT_EQ(out.size(), 104u);
  EXPECT_EQ(out.substr(0, 4), Bytes({0x00, 0x00, 0x00, 0x68}));
}

TEST(TafPacketTest, SetAttrTwiceKeepsTheSecondValue) {
  TafPacket packet;
  packet.attr().setAttr("x", Small{1});
  packet.attr().setAttr("x", Small{300});
  ASSERT_EQ(packet.attr().data().size(), 1u);
  // Only one entry remains and it holds the second value: struct begin 0x0A, then 300 as the
  // two-byte integer 0x01 0x2C, then struct end 0x0B.
  EXPECT_EQ(packet.attr().data().at("x"), (JceBytes{0x0A, 0x01, 0x01, 0x2C, 0x0B}));
}

TEST(TafPacketTest, EncodeRefusesMissingNamesWithoutWriting) {
  TafPacket packet;
  std::string out = "untouched";
  packet.FuncName = "report";
  // ServantName is checked before FuncName, and each refusal throws before out is written, as the
  // last check confirms.
  EXPECT_EQ(RuntimeErrorOf([&] { packet.encode(out); }), "ServantName must not be empty");
  packet.ServantName = "appstat";
  packet.FuncName.clear();
  EXPECT_EQ(RuntimeErrorOf([&] { packet.encode(out); }), "FuncName must not be empty");
  EXPECT_EQ(out, "untouched");
}

// A reply as the statistics service sends it: version 2 and a body whose map
// holds an integer under the empty name.
std::string Reply(std::initializer_list<int> value) {
  std::string v = Bytes(value);
  // The map has a count of one, the empty string as its key (0x06 0x00) and v as a byte run at tag
  // 1; v's length goes into a single byte, so it must stay below 256.
  std::string body = Bytes({0x08, 0x00, 0x01, 0x06, 0x00, 0x1D, 0x00, 0x00, static_cast<int>(v.size())}) + v;
  // Only the version and the body are written; the names and the reserved fields are absent from
  // the reply.
  std::string fields = Bytes({0x10, 0x02, 0x8D, 0x00, 0x00, static_cast<int>(body.size())}) + body;
  return Bytes({0x00, 0x00, 0x00, 0x00}) + fields;  // the prefix is not checked
}

TEST(TafPacketTest, DecodesReplyAndReadsReturnCode) {
  TafPacket packet;
  // 0x0C decodes as zero, 0x00 0x07 as a one-byte 7 and 0x02 plus four bytes as a 32-bit -2, so
  // getInt32 accepts each of these widths.
  packet.decode(Reply({0x0C}));
  EXPECT_EQ(packet.version, 2);
  EXPECT_EQ(packet.attr().getInt32(""), 0);
  packet.decode(Reply({0x00, 0x07}));
  EXPECT_EQ(packet.attr().getInt32(""), 7);
  packet.decode(Reply({0x02, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(packet.attr().getInt32(""), -2);
  // Only the empty name was stored, so any other key throws "not found".
  EXPECT_EQ(RuntimeErrorOf([&] { packet.attr().getInt32("ret"); }), "UniAttribute not found key:ret");
  // This value has a string at tag 1 and nothing at tag 0, so reading the integer fails with the
  // decoder's require error.
  packet.decode(Reply({0x16, 0x01, 'x'}));
  EXPECT_EQ(RuntimeErrorOf([&] { packet.attr().getInt32(""); }),
            "require field not exist, tag: 0 headType: 1, headTag: 1");
}

TEST(TafPacketTest, ShortReplyIsRefusedAndLeavesThePacket) {
  TafPacket packet;
  packet.ServantName = "keep";
  // Fewer than four bytes fail before anything is reset, so the set name and the default version 2
  // survive.
  EXPECT_EQ(RuntimeErrorOf([&] { packet.decode(Bytes({0, 0, 0})); }), "packet length too short");
  EXPECT_EQ(packet.ServantName, "keep");
  EXPECT_EQ(packet.version, 2);
}

TEST(TafPacketTest, FourByteReplyReadsNoFieldsAndFailsOnEmptyBody) {
  TafPacket packet;
  packet.ServantName = "gone";
  try {
    // Four bytes pass the length check; the fields are then reset (version 0, empty name) before
    // decode throws the require error for tag 0.
    packet.decode(Bytes({0, 0, 0, 4}));
    FAIL() << "no exception";
  } catch (const JceDecodeRequireNotExist& e) {
    EXPECT_STREQ(e.what(), "require field not exist, tag: 0");
  }
  EXPECT_EQ(packet.version, 0);
  EXPECT_EQ(packet.ServantName, "");
}

TEST(TafPacketTest, FourByteReplyKeepsThePreviousBody) {
  TafPacket packet;
  packet.decode(Reply({0x00, 0x05}));
  // A reply of only a zero prefix raises nothing, and the attributes from the previous decode stay
  // readable.
  packet.decode(Bytes({0, 0, 0, 0}));
  EXPECT_EQ(packet.attr().getInt32(""), 5);
}

TEST(TafPacketTest, RoundTripKeepsEveryField) {
  TafPacket sent;
  // Every field is moved off its default, including a 300-character string (more than one length
  // byte can count), a map with an empty key and two attributes; each is compared after decode.
  sent.version = 3;
  sent.reservedChar2 = -5;
  sent.reservedInt3 = 70000;
  sent.reservedInt4 = -1;
  sent.reservedInt5 = 300;
  sent.ServantName = "appstat";
  sent.FuncName = "report";
  sent.reservedInt9 = 9;
  sent.reservedString10 = std::string(300, 's');
  sent.reservedMap11 = {{"a", "1"}, {"b", "2"}};
  sent.reservedMap12 = {{"", "empty key"}};
  sent.attr().setAttr("data", Small{123456});
  sent.attr().setAttr("", Small{0});
  std::string wire;
  sent.encode(wire);

  TafPacket got;
  got.decode(wire);
  EXPECT_EQ(got.version, 3);
  EXPECT_EQ(got.reservedChar2, -5);
  EXPECT_EQ(got.reservedInt3, 70000);
  EXPECT_EQ(got.reservedInt4, -1);
  EXPECT_EQ(got.reservedInt5, 300);
  EXPECT_EQ(got.ServantName, "appstat");
  EXPECT_EQ(got.FuncName, "report");
  EXPECT_EQ(got.body, sent.body);
  EXPECT_EQ(got.reservedInt9, 9);
  EXPECT_EQ(got.reservedString10, sent.reservedString10);
  EXPECT_EQ(got.reservedMap11, sent.reservedMap11);
  EXPECT_EQ(got.reservedMap12, sent.reservedMap12);
  EXPECT_EQ(got.attr().data(), sent.attr().data());
}

TEST(TafPacketTest, MalformedFieldRaisesFromDecode) {
  TafPacket packet;
  // Tag 6 carries an Int32 where the servant name belongs.
  std::string reply = Bytes({0, 0, 0, 0, 0x62, 0, 0, 0, 1});
  // 0x62 is tag 6 with type 2, which decode reports as a type mismatch rather than as a missing
  // field.
  try {
    packet.decode(reply);
    FAIL() << "no exception";
  } catch (const JceDecodeMismatch& e) {
    EXPECT_STREQ(e.what(), "read 'string' type mismatch, tag: 6, get type: 2.");
  }
}

}  // namespace
}  // namespace jce
