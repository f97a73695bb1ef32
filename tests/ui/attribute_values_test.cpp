/*
 * Tests of the skin attribute parsers: booleans, skin member names, integer lists, colours, image
 * descriptors and attribute lists.
 */
#include "ui/attribute_values.h"

#include <gtest/gtest.h>

namespace lumora {
namespace ui {
namespace {

TEST(AttributeValuesTest, OnlyTrueIsTrue) {
  EXPECT_TRUE(ParseBool("true"));
  // The comparison is exact, so other cases, digits, typos and trailing spaces all read as false.
  for (const char* text : {"false", "flase", "TRUE", "True", "1", "", "true "}) {
    EXPECT_FALSE(ParseBool(text)) << text;
  }
}

TEST(AttributeValuesTest, BackslashAndSlashNameTheSameMember) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"bk_local\\1.png", "bk_local/1.png"},
      {"bk_local/1.png", "bk_local/1.png"},
      {"bk\\defaultbk.png", "bk/defaultbk.png"},
      {"./icon\\close.png", "icon/close.png"},
      {"\\main.xml", "main.xml"},
      {"main.xml", "main.xml"},
  };
  // Backslashes become slashes and a leading ./ or backslash is dropped, so both spellings name
  // the same skin member.
  for (const auto& c : cases) EXPECT_EQ(NormalizeSkinName(c.in), c.out) << c.in;
}

TEST(AttributeValuesTest, ParsesIntegerLists) {
  int v[4];
  EXPECT_EQ(ParseInts("183,183,345,229", v, 4), 4);
  EXPECT_EQ(v[0], 183);
  EXPECT_EQ(v[3], 229);
  // Spaces after commas are allowed; slots past the parsed count are set to 0, as v[3] shows after
  // having held 229.
  EXPECT_EQ(ParseInts("10, 0,10", v, 4), 3);
  EXPECT_EQ(v[2], 10);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(ParseInts("x", v, 4), 0);
  // An out-of-range number still counts as parsed and is clamped to 100000.
  EXPECT_EQ(ParseInts("99999999999", v, 1), 1);
  EXPECT_EQ(v[0], 100000);
}

TEST(AttributeValuesTest, ParsesColours) {
  uint32_t c = 0;
  // #AARRGGBB is taken as is, #RRGGBB gets alpha FF and a 0x prefix is also accepted; anything
  // else fails, including five digits or non-hex letters.
  EXPECT_TRUE(ParseColor("#FF2786E4", &c));
  EXPECT_EQ(c, 0xFF2786E4u);
  EXPECT_TRUE(ParseColor("#333333", &c));
  EXPECT_EQ(c, 0xFF333333u);
  EXPECT_TRUE(ParseColor("0x80ff0000", &c));
  EXPECT_EQ(c, 0x80FF0000u);
  for (const char* bad : {"", "#", "#12345", "#GG000000", "red"}) EXPECT_FALSE(ParseColor(bad, &c)) << bad;
}

TEST(AttributeValuesTest, ParsesImageDescriptors) {
  ImageDescriptor bare = ParseImageDescriptor("bk_local\\1.png");
  EXPECT_EQ(bare.file, "bk_local/1.png");
  EXPECT_FALSE(bare.hasSource);

  // Keys take single-quoted values, and corner and source hold four integers each; hasSource is
  // set only when source is given.
  ImageDescriptor full = ParseImageDescriptor("file='icon/thumbbar_default.png' corner='0,5,0,5' source='0,0,11,40'");
  EXPECT_EQ(full.file, "icon/thumbbar_default.png");
  EXPECT_EQ(full.corner[1], 5);
  EXPECT_EQ(full.corner[3], 5);
  EXPECT_TRUE(full.hasSource);
  EXPECT_EQ(full.source[3], 40);
}

TEST(AttributeValuesTest, SplitsAttributeLists) {
  auto items = ParseAttributeList("width=\"11\" showbutton1=\"false\" bkimage=\"file='a.png' corner='0,5,0,5'\"");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].first, "width");
  EXPECT_EQ(items[0].second, "11");
  EXPECT_EQ(items[2].second, "file='a.png' corner='0,5,0,5'");
  // An unclosed quote gives an empty list rather than a partial one.
  EXPECT_TRUE(ParseAttributeList("broken=\"x").empty());
}

}  // namespace
}  // namespace ui
}  // namespace lumora
