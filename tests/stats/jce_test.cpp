/*
 * Checks the JCE writer and reader against byte strings written out by hand. Each field starts
 * with a head byte whose high nibble is the tag and low nibble the type; a tag of 15 or more puts
 * 0xF in the nibble and the tag in the next byte. Writer tests pass a lambda to Written, which
 * runs it on a fresh JceWriter and returns the bytes. Reader tests build a JceReader over a byte
 * vector and call a read method with a tag and a required flag. MessageOf turns an expected throw
 * into its text, so the exact wording of each error can be compared.
 */
#include "stats/jce.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace jce {
namespace {

// Each call gets its own writer, so rows of a table never see each other's output.
JceBytes Written(const std::function<void(JceWriter&)>& write) {
  JceWriter writer;
  write(writer);
  return writer.bytes();
}

// Joins byte vectors in the order given, so a head can be placed before a payload too long to list
// by hand.
JceBytes Concat(std::initializer_list<JceBytes> parts) {
  JceBytes all;
  for (const JceBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

JceBytes Text(const std::string& text) { return JceBytes(text.begin(), text.end()); }

// One row of the writer table: a label printed on failure, the write to run, and the exact bytes
// it must produce.
struct WriteCase {
  const char* name;
  std::function<void(JceWriter&)> write;
  JceBytes expected;
};

// Integers shrink to the smallest type that holds them: 0 becomes a bare Zero head (type 12),
// -128..127 a Char, -32768..32767 a Short, then Int32, all big-endian. For example, 300 at tag 0
// is head 0x01 then 0x01 0x2C. Byte vectors are a SimpleList head (type 13), an inner 0x00 head
// and the length written as an Int32 at tag 0. Maps write their count the same way, then each key
// at tag 0 and value at tag 1, in std::map key order.
TEST(JceWriterTest, WritesTheTableBytes) {
  const WriteCase cases[] = {
      {"char 0 tag 3 is Zero", [](JceWriter& w) { w.writeChar(0, 3); }, {0x3C}},
      {"char 5 tag 1", [](JceWriter& w) { w.writeChar(5, 1); }, {0x10, 0x05}},
      {"char -1 tag 0", [](JceWriter& w) { w.writeChar(-1, 0); }, {0x00, 0xFF}},
      {"char 0 tag 20", [](JceWriter& w) { w.writeChar(0, 20); }, {0xFC, 0x14}},
      {"char 5 tag 20", [](JceWriter& w) { w.writeChar(5, 20); }, {0xF0, 0x14, 0x05}},
      {"char 1 tag 15", [](JceWriter& w) { w.writeChar(1, 15); }, {0xF0, 0x0F, 0x01}},
      {"char 1 tag 14", [](JceWriter& w) { w.writeChar(1, 14); }, {0xE0, 0x01}},
      {"short 127 tag 0 as char", [](JceWriter& w) { w.writeShort(127, 0); }, {0x00, 0x7F}},
      {"short -128 tag 0 as char", [](JceWriter& w) { w.writeShort(-128, 0); }, {0x00, 0x80}},
      {"short 128 tag 0", [](JceWriter& w) { w.writeShort(128, 0); }, {0x01, 0x00, 0x80}},
      {"short 2 tag 1", [](JceWriter& w) { w.writeShort(2, 1); }, {0x10, 0x02}},
      {"int32 0 tag 3", [](JceWriter& w) { w.writeInt32(0, 3); }, {0x3C}},
      {"int32 2 tag 1", [](JceWriter& w) { w.writeInt32(2, 1); }, {0x10, 0x02}},
      {"int32 300 tag 0", [](JceWriter& w) { w.writeInt32(300, 0); }, {0x01, 0x01, 0x2C}},
      {"int32 -129 tag 0", [](JceWriter& w) { w.writeInt32(-129, 0); }, {0x01, 0xFF, 0x7F}},
      {"int32 32767 tag 0", [](JceWriter& w) { w.writeInt32(32767, 0); }, {0x01, 0x7F, 0xFF}},
      {"int32 -32768 tag 0", [](JceWriter& w) { w.writeInt32(-32768, 0); }, {0x01, 0x80, 0x00}},
      {"int32 32768 tag 2", [](JceWriter& w) { w.writeInt32(32768, 2); }, {0x22, 0x00, 0x00, 0x80, 0x00}},
      {"int32 0x12345678 tag 2", [](JceWriter& w) { w.writeInt32(0x12345678, 2); }, {0x22, 0x12, 0x34, 0x56, 0x78}},
      {"int32 -32769 tag 0", [](JceWriter& w) { w.writeInt32(-32769, 0); }, {0x02, 0xFF, 0xFF, 0x7F, 0xFF}},
      {"int32 5000 tag 0", [](JceWriter& w) { w.writeInt32(5000, 0); }, {0x01, 0x13, 0x88}},
      {"empty string tag 6", [](JceWriter& w) { w.writeString("", 6); }, {0x66, 0x00}},
      {"string abc tag 1", [](JceWriter& w) { w.writeString("abc", 1); }, {0x16, 0x03, 'a', 'b', 'c'}},
      {"bytes 1 2 3 tag 8", [](JceWriter& w) { w.writeBytes({1, 2, 3}, 8); }, {0x8D, 0x00, 0x00, 0x03, 1, 2, 3}},
      {"empty bytes tag 0", [](JceWriter& w) { w.writeBytes({}, 0); }, {0x0D, 0x00, 0x0C}},
      {"string map in key order",
       [](JceWriter& w) { w.writeStringMap({{"b", "2"}, {"ab", "x"}, {"a", ""}}, 11); },
       {0xB8, 0x00, 0x03, 0x06, 0x01, 'a', 0x16, 0x00, 0x06, 0x02, 'a', 'b', 0x16, 0x01, 'x', 0x06, 0x01, 'b',
        0x16, 0x01, '2'}},
      {"empty string map", [](JceWriter& w) { w.writeStringMap({}, 0); }, {0x08, 0x0C}},
      {"bytes map", [](JceWriter& w) { w.writeBytesMap({{"k", {9}}}, 0); },
       {0x08, 0x00, 0x01, 0x06, 0x01, 'k', 0x1D, 0x00, 0x00, 0x01, 0x09}},
  };
  // The name is streamed into the failure message, so a failing row can be told apart from the
  // rest.
  for (const WriteCase& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

// String1 has a one-byte length, so 255 is its largest size; 256 moves to type 7 with the
// four-byte length 0x00000100.
TEST(JceWriterTest, StringOf255BytesIsString1And256IsString4) {
  std::string s255(255, 'x'), s256(256, 'y');
  EXPECT_EQ(Written([&](JceWriter& w) { w.writeString(s255, 0); }), Concat({{0x06, 0xFF}, Text(s255)}));
  EXPECT_EQ(Written([&](JceWriter& w) { w.writeString(s256, 0); }),
            Concat({{0x07, 0x00, 0x00, 0x01, 0x00}, Text(s256)}));
}

// A length of 16 fits a Char, so it is written as 0x00 0x10 after the inner head.
TEST(JceWriterTest, SixteenZeroBytes) {
  EXPECT_EQ(Written([](JceWriter& w) { w.writeBytes(JceBytes(16, 0), 0); }),
            Concat({{0x0D, 0x00, 0x00, 0x10}, JceBytes(16, 0)}));
}

// writeTo leaves out a zero value entirely and always writes the code at tag 2; the tests below
// depend on both rules.
struct Item {
  int32_t value = 0;
  std::string code;
  void writeTo(JceWriter& w) const {
    if (value) w.writeInt32(value, 0);
    w.writeString(code, 2);
  }
};

TEST(JceWriterTest, StructsListsAndNestedMaps) {
  // 0x1A opens a struct at tag 1, 0x00 0x07 is the value at tag 0, 0x26 0x01 'c' is the code, and
  // 0x0B is the StructEnd head at tag 0.
  EXPECT_EQ(Written([](JceWriter& w) { w.writeStruct(Item{7, "c"}, 1); }),
            (JceBytes{0x1A, 0x00, 0x07, 0x26, 0x01, 'c', 0x0B}));
  // The count 2 is written as a Char and each element is a struct at tag 0; the first has value 0,
  // so it holds only its code.
  EXPECT_EQ(Written([](JceWriter& w) { w.writeList(std::vector<Item>{{0, "a"}, {1, "b"}}, 1); }),
            (JceBytes{0x19, 0x00, 0x02, 0x0A, 0x26, 0x01, 'a', 0x0B, 0x0A, 0x00, 0x01, 0x26, 0x01, 'b', 0x0B}));
  // The inner map is the value at tag 1 (0x18), and its Item is a struct at tag 1 (0x1A) holding
  // only an empty code.
  std::map<std::string, std::map<std::string, Item>> nested = {{"o", {{"e", Item{0, ""}}}}};
  EXPECT_EQ(Written([&](JceWriter& w) { w.writeMap(nested, 4); }),
            (JceBytes{0x48, 0x00, 0x01, 0x06, 0x01, 'o', 0x18, 0x00, 0x01, 0x06, 0x01, 'e', 0x1A, 0x26, 0x00, 0x0B}));
}

TEST(JceWriterTest, BufferGrowsToTwiceTheNeededSizeAndIsReusedAfterReset) {
  JceWriter w;
  EXPECT_EQ(w.capacity(), 0u);
  w.writeInt32(300, 0);  // 3 bytes: 2 * (0 + 1) = 2 for the head, then 2 * (1 + 2) = 6
  EXPECT_EQ(w.size(), 3u);
  EXPECT_EQ(w.capacity(), 6u);
  w.writeString("abcd", 1);  // 3 + 2 fits, then 5 + 4 > 6 gives 18
  EXPECT_EQ(w.capacity(), 18u);
  // After reset the size drops to zero but the allocation is kept, so the next write reuses the
  // same 18-byte block.
  const uint8_t* before = w.data();
  w.reset();
  EXPECT_EQ(w.size(), 0u);
  w.writeChar(1, 0);
  EXPECT_EQ(w.capacity(), 18u);
  EXPECT_EQ(w.data(), before);
}

TEST(JceWriterTest, OverlongStringRaisesInvalidValue) {
  JceWriter w;
  // One byte over the limit; the writer raises the decode exception class, and the message carries
  // both the tag and the size.
  std::string big(kMaxStringLength + 1, 'a');
  try {
    w.writeString(big, 3);
    FAIL() << "no exception";
  } catch (const JceDecodeInvalidValue& e) {
    EXPECT_STREQ(e.what(), "invalid string size, tag: 3, size: 104857601");
  }
}

TEST(JceExceptionTest, FamilyIsRootedInRuntimeError) {
  // These are compile-time checks; SUCCEED only gives the test a runtime assertion. Because of
  // this tree, catching JceException, as the fuzzer does, also catches all three decode kinds.
  static_assert(std::is_base_of<std::runtime_error, JceException>::value, "");
  static_assert(std::is_base_of<JceException, JceDecodeException>::value, "");
  static_assert(std::is_base_of<JceDecodeException, JceDecodeMismatch>::value, "");
  static_assert(std::is_base_of<JceDecodeException, JceDecodeRequireNotExist>::value, "");
  static_assert(std::is_base_of<JceDecodeException, JceDecodeInvalidValue>::value, "");
  SUCCEED();
}

// ---------------------------------------------------------------- reader

template <typename Exception>
std::string MessageOf(const std::function<void()>& call) {
  // Exception is tried first, so its subclasses also count as a match. Any other std::exception is
  // reported with a "wrong class: " prefix, and a call that doesn't throw gives "no exception".
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong class: ") + e.what();
  }
  return "no exception";
}

TEST(JceReaderTest, ReadsCompactedIntegersSignExtended) {
  struct Case {
    JceBytes input;
    int64_t expected;
  };
  // Each input is read once as int32 and once as int64 from fresh readers. The preset 99 shows the
  // value is overwritten, and the position check shows every byte was consumed; 0xFF as a Char
  // comes back as -1, not 255.
  const Case cases[] = {
      {{0x0C}, 0},
      {{0x00, 0xFF}, -1},
      {{0x01, 0xFF, 0x7F}, -129},
      {{0x01, 0x80, 0x00}, -32768},
      {{0x02, 0x80, 0x00, 0x00, 0x00}, INT32_MIN},
      {{0x02, 0x12, 0x34, 0x56, 0x78}, 0x12345678},
  };
  for (const Case& c : cases) {
    int32_t v32 = 99;
    JceReader r32(c.input);
    r32.readInt32(v32, 0, true);
    EXPECT_EQ(v32, c.expected);
    EXPECT_EQ(r32.position(), c.input.size());
    int64_t v64 = 99;
    JceReader r64(c.input);
    r64.readInt64(v64, 0, true);
    EXPECT_EQ(v64, c.expected);
  }
  // Type 3 carries eight big-endian bytes; with the top bit set, the result is negative.
  JceBytes int64Field = {0x03, 0x80, 0, 0, 0, 0, 0, 0, 1};
  int64_t v = 0;
  JceReader(int64Field).readInt64(v, 0, true);
  EXPECT_EQ(v, static_cast<int64_t>(0x8000000000000001ull));

  int16_t s = 0;
  JceBytes shortField = {0x01, 0xFF, 0x7F};
  JceReader(shortField).readShort(s, 0, true);
  EXPECT_EQ(s, -129);
  int8_t c = 0;
  JceBytes charField = {0x00, 0x80};
  // 0x80 read as a Char is sign-extended to -128.
  JceReader(charField).readChar(c, 0, true);
  EXPECT_EQ(c, -128);
}

TEST(JceReaderTest, AbsentOptionalLeavesDestinationAndRequiredRaises) {
  JceBytes input = {0x10, 0x05};  // only tag 1
  int32_t v = 42;
  JceReader r(input);
  // The only head has tag 1, above the wanted 0, so the reader stops there and v keeps 42.
  r.readInt32(v, 0, false);
  EXPECT_EQ(v, 42);
  JceReader r2(input);
  r2.readInt32(v, 2, false);  // past tag 1, then the end
  EXPECT_EQ(v, 42);
  // Each read method words this error its own way: readInt32 adds the head it stopped at, readChar
  // ends with a period, and readString adds nothing.
  EXPECT_EQ(MessageOf<JceDecodeRequireNotExist>([&] { JceReader(input).readInt32(v, 2, true); }),
            "require field not exist, tag: 2 headType: 1, headTag: 1");
  int8_t c = 0;
  EXPECT_EQ(MessageOf<JceDecodeRequireNotExist>([&] { JceReader(input).readChar(c, 3, true); }),
            "require field not exist, tag: 3.");
  std::string s;
  EXPECT_EQ(MessageOf<JceDecodeRequireNotExist>([&] { JceReader(input).readString(s, 0, true); }),
            "require field not exist, tag: 0");
}

TEST(JceReaderTest, LargerTagOrStructEndStopsWithoutConsuming) {
  int32_t v = 7;
  JceBytes larger = {0x40, 0x01};
  JceReader r(larger);
  // Tag 4 is above 3, so the search stops; the position stays 0, so a later read of tag 4 can
  // still find that field.
  r.readInt32(v, 3, false);
  EXPECT_EQ(r.position(), 0u);
  EXPECT_EQ(v, 7);
  // A StructEnd head ends the search too, even though a tag 3 field follows it.
  JceBytes end = {0x0B, 0x30, 0x01};
  JceReader r2(end);
  r2.readInt32(v, 3, false);
  EXPECT_EQ(r2.position(), 0u);
  EXPECT_EQ(v, 7);
}

TEST(JceReaderTest, SkipsEarlierFieldsOfEveryType) {
  // Reading tag 32 has to skip every field before it, so each line gives one type's layout as the
  // skipper must size it.
  JceBytes input = {
      0x00, 0x01,                                      // tag 0 Char
      0x11, 0x00, 0x02,                                // tag 1 Short
      0x22, 0, 0, 0, 3,                                // tag 2 Int32
      0x33, 0, 0, 0, 0, 0, 0, 0, 4,                    // tag 3 Int64
      0x44, 0, 0, 0, 0,                                // tag 4 Float
      0x55, 0, 0, 0, 0, 0, 0, 0, 0,                    // tag 5 Double
      0x66, 0x02, 'h', 'i',                            // tag 6 String1
      0x77, 0, 0, 0, 1, 'x',                           // tag 7 String4
      0x88, 0x00, 0x01, 0x06, 0x01, 'k', 0x1C,         // tag 8 Map
      0x99, 0x00, 0x02, 0x00, 0x01, 0x0C,              // tag 9 List
      0xAA, 0x00, 0x01, 0x16, 0x01, 'z', 0x0B,         // tag 10 Struct
      0xBC,                                            // tag 11 Zero
      0xDD, 0x00, 0x00, 0x02, 0xEE, 0xEE,              // tag 13 SimpleList
      0xEE, 0x02, 0xAA, 0xBB,                          // tag 14 SmallBytes
      0xF2, 0x20, 0x00, 0x01, 0x00, 0x00,              // tag 32 Int32 65536
  };
  int32_t v = 0;
  JceReader r(input);
  // 0xF2 0x20 is an Int32 at tag 32 holding 0x00010000, which is 65536; ending exactly at
  // input.size() shows no skip over- or under-ran.
  r.readInt32(v, 32, true);
  EXPECT_EQ(v, 65536);
  EXPECT_EQ(r.position(), input.size());
}

TEST(JceReaderTest, TypeMismatchMessages) {
  JceBytes string1 = {0x36, 0x01, 'a'};
  int8_t c;
  int16_t s;
  int32_t i;
  int64_t l;
  std::string text;
  JceBytes bytes;
  std::map<std::string, std::string> smap;
  // Each read method builds its own mismatch text, so the wording and the order of tag, head tag
  // and type differ from one call to the next.
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readInt32(i, 3, true); }),
            "read 'Int32' type mismatch, tag: 3, get type: 6.");
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readChar(c, 3, true); }),
            "read 'Char' type mismatch, tag: 3, headTag: 3, get type: 6.");
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readShort(s, 3, true); }),
            "read 'Short' type mismatch, tag: 3, get type: 6, headTag: 3.");
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readInt64(l, 3, true); }),
            "read 'Int64' type mismatch, tag: 3, headTag: 3, get type: 6.");
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readStringMap(smap, 3, true); }),
            "read 'map' type mismatch, tag: 3, get type: 6.");
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(string1).readBytes(bytes, 3, true); }),
            "type mismatch, tag: 3, type: 6");
  JceBytes zero = {0x3C};
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(zero).readString(text, 3, true); }),
            "read 'string' type mismatch, tag: 3, get type: 12.");
  // The inner head 0x01 has type Short, so the SimpleList is refused; the message lists outer type
  // 13, inner type 1 and both tags.
  JceBytes badSimple = {0x3D, 0x01, 0x00, 0x01};
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(badSimple).readBytes(bytes, 3, true); }),
            "type mismatch, tag: 3, type: 13, 1, headTag: 3, hheadTag: 0");
  // A 64-byte message buffer cuts long texts at 63 characters.
  JceBytes far = {0xF6, 0xC8, 0x01, 'a'};
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(far).readShort(s, 200, true); }),
            "read 'Short' type mismatch, tag: 200, get type: 6, headTag: 200");
}

TEST(JceReaderTest, StringsAndLengthChecks) {
  std::string text = "keep";
  JceBytes string4 = {0x07, 0x00, 0x00, 0x00, 0x02, 'o', 'k'};
  // The old "keep" is replaced, not appended to.
  JceReader(string4).readString(text, 0, true);
  EXPECT_EQ(text, "ok");
  // The String4 length 0x06400001 is 104857601, one more than the writer test's limit.
  JceBytes tooLong = {0x17, 0x06, 0x40, 0x00, 0x01};
  EXPECT_EQ(MessageOf<JceDecodeInvalidValue>([&] { JceReader(tooLong).readString(text, 1, true); }),
            "invalid string size, tag: 1, size: 104857601, headTag: 1");
  // A String1 promises 5 bytes but only 2 follow; in this case and the next, the number in the
  // message equals the input's length.
  JceBytes cut = {0x16, 0x05, 'a', 'b'};
  EXPECT_EQ(MessageOf<JceDecodeException>([&] { JceReader(cut).readString(text, 1, true); }),
            "buffer overflow when peekBuf, over 4.");
  // An Int32 needs four bytes after the head; only two are there.
  JceBytes cutInt = {0x02, 0x00, 0x01};
  int32_t v = 0;
  EXPECT_EQ(MessageOf<JceDecodeException>([&] { JceReader(cutInt).readInt32(v, 0, true); }),
            "buffer overflow when peekBuf, over 3.");
}

TEST(JceReaderTest, TruncatedEarlierFieldMakesLaterTagAbsent) {
  JceBytes input = {0x06, 0x09, 'a', 'b'};  // tag 0 string cut short
  int32_t v = 5;
  JceReader r(input);
  // Skipping tag 0 runs out of bytes, and the reader takes that as the end of the fields: an
  // optional read leaves v alone, and a required one raises RequireNotExist, not an overflow.
  r.readInt32(v, 1, false);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(MessageOf<JceDecodeRequireNotExist>([&] { JceReader(input).readInt32(v, 1, true); }),
            "require field not exist, tag: 1 headType: 1, headTag: 1");
}

TEST(JceReaderTest, UnknownTypeWhileSkippingReadsAsAbsent) {
  JceBytes input = {0x0F, 0x10, 0x01};  // tag 0 with type 15
  int32_t v = 5;
  // Type 15 can't be skipped, so tag 1 after it counts as absent.
  JceReader(input).readInt32(v, 1, false);
  EXPECT_EQ(v, 5);
  JceReader direct(input);
  // Called on its own, skipField reads the head itself and reports the unknown type.
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { direct.skipField(); }), "skipField with invalid type, type value:15.");
  JceBytes badSimple = {0x01, 0x00};  // SimpleList inner head of type Short
  // Given the type, skipField starts at the inner head and refuses the Short type it finds there.
  EXPECT_EQ(MessageOf<JceDecodeMismatch>([&] { JceReader(badSimple).skipField(kSimpleList); }),
            "skipField with invalid type, type value: 13, 1, headTag: 0.");
  // A count of -1 ends in the overflow error, not in a skip.
  JceBytes negative = {0x00, 0x00, 0xFF};  // SimpleList with count -1
  EXPECT_EQ(MessageOf<JceDecodeException>([&] { JceReader(negative).skipField(kSimpleList); }),
            "buffer overflow when peekBuf, over 3.");
}

TEST(JceReaderTest, MapCountLargerThanInputRaisesBeforeReadingEntries) {
  // The count is an Int32 of 0x7FFFFFFF, with no bytes left for entries, so the map is refused
  // before anything is read.
  JceBytes input = {0x08, 0x02, 0x7F, 0xFF, 0xFF, 0xFF};
  std::map<std::string, std::string> m = {{"old", "kept"}};
  EXPECT_EQ(MessageOf<JceDecodeInvalidValue>([&] { JceReader(input).readStringMap(m, 0, true); }),
            "invalid map, tag: 0, size: 2147483647, headTag: 0");
  // "old" survives, so the target is only cleared once the count passes; the next test shows it
  // cleared on success.
  EXPECT_EQ(m.size(), 1u);
  // A negative count is taken as a large unsigned one.
  JceBytes negative = {0x08, 0x00, 0xFF};
  std::map<std::string, JceBytes> bm;
  EXPECT_EQ(MessageOf<JceDecodeInvalidValue>([&] { JceReader(negative).readBytesMap(bm, 0, true); }),
            "invalid map, tag: 0, size: -1, headTag: 0");
}

TEST(JceReaderTest, MapsKeepTheFirstOfRepeatedKeys) {
  JceBytes input = {0x08, 0x00, 0x02, 0x06, 0x01, 'k', 0x16, 0x01, '1', 0x06, 0x01, 'k', 0x16, 0x01, '2'};
  std::map<std::string, std::string> m = {{"old", "gone"}};
  // The earlier contents are dropped, and the second "k" does not replace the first.
  JceReader(input).readStringMap(m, 0, true);
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"k", "1"}}));
  // The key is a String1 of length zero, and the value is a SimpleList holding 0xAB 0xCD.
  JceBytes bytesMap = {0x08, 0x00, 0x01, 0x06, 0x00, 0x1D, 0x00, 0x00, 0x02, 0xAB, 0xCD};
  std::map<std::string, JceBytes> bm;
  JceReader(bytesMap).readBytesMap(bm, 0, true);
  EXPECT_EQ(bm, (std::map<std::string, JceBytes>{{"", {0xAB, 0xCD}}}));
}

TEST(JceReaderTest, ByteVectorsFromSimpleListAndList) {
  JceBytes simple = {0x0D, 0x00, 0x00, 0x03, 1, 2, 3};
  JceBytes out;
  JceReader(simple).readBytes(out, 0, true);
  EXPECT_EQ(out, (JceBytes{1, 2, 3}));
  // A List is also accepted: each element is read as an integer and kept as a byte, so Char 0xFE
  // and a Zero head give 0xFE 0x00.
  JceBytes list = {0x09, 0x00, 0x02, 0x00, 0xFE, 0x0C};
  JceReader(list).readBytes(out, 0, true);
  EXPECT_EQ(out, (JceBytes{0xFE, 0x00}));

  // A length of 8 with one byte left is refused as an invalid size.
  JceBytes bigSimple = {0x0D, 0x00, 0x00, 0x08, 1};
  EXPECT_EQ(MessageOf<JceDecodeInvalidValue>([&] { JceReader(bigSimple).readBytes(out, 0, true); }),
            "invalid size, tag: 0, type: 13, 0, size: 8");
  // A length of 3 with one byte left gets past that check but overflows when the bytes are
  // skipped.
  JceBytes cutSimple = {0x0D, 0x00, 0x00, 0x03, 1};
  EXPECT_EQ(MessageOf<JceDecodeException>([&] { JceReader(cutSimple).readBytes(out, 0, true); }),
            "buffer overflow when skip, over 5.");
  // The count 0x01 0x00 is a Short of 256, which readBytes refuses for a List.
  JceBytes bigList = {0x09, 0x01, 0x01, 0x00};
  EXPECT_EQ(MessageOf<JceDecodeInvalidValue>([&] { JceReader(bigList).readBytes(out, 0, true); }),
            "invalid size, tag: 0, type: 9, size: 256");
  // The input holds only tag 0, so a required tag 1 is missing.
  EXPECT_EQ(MessageOf<JceDecodeRequireNotExist>([&] { JceReader(simple).readBytes(out, 1, true); }),
            "require field not exist, tag: 1");
}

TEST(JceReaderTest, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  // 100000 struct heads that are never closed.
  JceBytes input(100000, 0x0A);  // tag 0 StructBegin, over and over
  input.push_back(0x10);
  input.push_back(0x01);
  int32_t v = 3;
  // Skipping them is refused rather than recursed through, so tag 1 counts as absent and v stays
  // 3.
  JceReader(input).readInt32(v, 1, false);
  EXPECT_EQ(v, 3);
}

}  // namespace
}  // namespace jce
