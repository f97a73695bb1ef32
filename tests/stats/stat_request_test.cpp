/*
 * Checks CountStatCodes and EncodeStatRequest byte for byte. The full-request test spells out
 * every byte of the JCE "data" report, wraps it in a one-entry attribute map, and then in the
 * packet with its servant and function names. The later tests look for fragments in the encoding
 * and decode a request back through TafPacket.
 */
#include "stats/stat_request.h"

#include <gtest/gtest.h>

#include <string>

#include "stats/taf_packet.h"

namespace {

// 48 characters, which is why its String1 length byte below is 0x30.
const char kToken[] = "5e0a9b13d7f24c68e1b05a3f9d72c4e806b1f3a59e2d7c40";

// Each int is cast to char, so values above 127 still give the intended byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(StatRequestTest, CountsCodesSkippingEmptyAndZero) {
  // "0" and "" are skipped, repeats are counted, and the keys come out sorted.
  std::map<std::string, int32_t> counts = CountStatCodes({"9100", "9003", "9100", "0", ""});
  EXPECT_EQ(counts, (std::map<std::string, int32_t>{{"9003", 1}, {"9100", 2}}));
}

TEST(StatRequestTest, FullRequestBytes) {
  StatRequestInputs inputs;
  inputs.codes = {"9100", "9003", "9100", "0", ""};
  inputs.packageSize = 0;
  inputs.downloadMs = 5000;
  inputs.installMs = 70000;
  inputs.xua = "SN=WIN_x";
  inputs.appToken = kToken;

  // The "data" value: 224 bytes.
  std::string data =
      Bytes({0x0A}) +                                                     // report, struct at tag 0
      Bytes({0x0D, 0x00, 0x00, 0x10}) + std::string(16, '\0') +           // reserved
      Bytes({0x16, 0x08}) + "SN=WIN_x" +                                  // xua
      Bytes({0x26, 0x30}) + kToken +                                      // appToken
      Bytes({0x48, 0x00, 0x01, 0x06, 0x0A}) + "oemstockpc" +              // events
      Bytes({0x18, 0x00, 0x02}) +                                         // two events
      Bytes({0x06, 0x10}) + "pc_vexqt_install" + Bytes({0x1A, 0x00, 0x04, 0x19, 0x00, 0x02}) +
      Bytes({0x0A, 0x00, 0x01, 0x10, 0x01, 0x26, 0x04}) + "9003" + Bytes({0x0B}) +
      Bytes({0x0A, 0x00, 0x02, 0x10, 0x01, 0x26, 0x04}) + "9100" + Bytes({0x0B}) + Bytes({0x0B}) +
      Bytes({0x06, 0x1C}) + "pc_vexqt_install_time_report" + Bytes({0x1A, 0x00, 0x03, 0x19, 0x00, 0x03}) +
      Bytes({0x0A, 0x10, 0x01, 0x26, 0x04}) + "9210" + Bytes({0x0B}) +                    // size 0: no value
      Bytes({0x0A, 0x01, 0x13, 0x88, 0x10, 0x01, 0x26, 0x04}) + "9211" + Bytes({0x0B}) +  // 5000
      Bytes({0x0A, 0x02, 0x00, 0x01, 0x11, 0x70, 0x10, 0x01, 0x26, 0x04}) + "9212" + Bytes({0x0B}) +  // 70000
      Bytes({0x0B}) +                                                     // end of the time event
      Bytes({0x0B});                                                      // end of the report
  // 224 is 0xE0, the length given for "data" as a Short in the map below; the map totals 238,
  // which is 0xEE in the packet's SimpleList at tag 8.
  ASSERT_EQ(data.size(), 224u);
  // The attribute map: 238 bytes.
  std::string body = Bytes({0x08, 0x00, 0x01, 0x06, 0x04}) + "data" + Bytes({0x1D, 0x00, 0x01, 0x00, 0xE0}) + data;
  // The leading four bytes are the big-endian total, counting themselves: 4 + 2 + 9 + 8 + 5 + 238
  // = 266.
  std::string expected = Bytes({0x00, 0x00, 0x01, 0x0A}) +                // 266 bytes in all
                         Bytes({0x10, 0x02, 0x66, 0x07}) + "appstat" + Bytes({0x76, 0x06}) + "report" +
                         Bytes({0x8D, 0x00, 0x01, 0x00, 0xEE}) + body;
  EXPECT_EQ(EncodeStatRequest(inputs), expected);
}

TEST(StatRequestTest, NoCodesGivesCodeEventWithoutItems) {
  StatRequestInputs inputs;
  inputs.packageSize = 1;
  inputs.xua = "x";
  inputs.appToken = kToken;
  // With no codes, the install event struct closes (0x0B) right after its count, with no list.
  std::string request = EncodeStatRequest(inputs);
  std::string codeEvent = Bytes({0x06, 0x10}) + "pc_vexqt_install" + Bytes({0x1A, 0x00, 0x04, 0x0B}) +
                          Bytes({0x06, 0x1C}) + "pc_vexqt_install_time_report";
  EXPECT_NE(request.find(codeEvent), std::string::npos);
  // A package size of 1 gives a 9210 item with a Char value of 1 at tag 0.
  std::string sizeItem = Bytes({0x0A, 0x00, 0x01, 0x10, 0x01, 0x26, 0x04}) + "9210";
  EXPECT_NE(request.find(sizeItem), std::string::npos);
}

TEST(StatRequestTest, LongXuaUsesString4) {
  StatRequestInputs inputs;
  inputs.xua = std::string(256, 'u');
  inputs.appToken = kToken;
  std::string request = EncodeStatRequest(inputs);
  // The 256-byte XUA goes to String4 at tag 1, followed directly by the token at tag 2.
  EXPECT_NE(request.find(Bytes({0x17, 0x00, 0x00, 0x01, 0x00}) + inputs.xua + Bytes({0x26, 0x30})),
            std::string::npos);
}

TEST(StatRequestTest, DecodesBackThroughThePacket) {
  StatRequestInputs inputs;
  inputs.codes = {"9100"};
  inputs.xua = "x";
  inputs.appToken = kToken;
  jce::TafPacket packet;
  packet.decode(EncodeStatRequest(inputs));
  EXPECT_EQ(packet.ServantName, "appstat");
  EXPECT_EQ(packet.FuncName, "report");
  ASSERT_EQ(packet.attr().data().count("data"), 1u);
  // The data value starts with 0x0A, the struct head of the report.
  EXPECT_EQ(packet.attr().data().at("data").front(), 0x0A);
}

}  // namespace
