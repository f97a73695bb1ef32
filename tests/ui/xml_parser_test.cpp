/*
 * Checks ParseXml through the Parse helper in three ways: a well-formed layout must come back as a
 * tree of names, attributes and text; each malformed case must return null and fill the error
 * text; and nesting depth is capped. Parsing takes a pointer and a size, so the input does not
 * need a terminating NUL.
 */
#include "ui/xml_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace ui {
namespace {

// Passes the string's data and size. Error text is wanted only when a caller supplies a string to
// receive it.
std::unique_ptr<XmlNode> Parse(const std::string& text, std::string* error = nullptr) {
  return ParseXml(text.data(), text.size(), error);
}

TEST(XmlParserTest, ReadsElementsAttributesAndText) {
  // One input covers a byte order mark, a declaration, a comment, both quote styles, named
  // entities, hex and decimal character references, and a CDATA section.
  auto root = Parse(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- layout -->\n"
      "<Window size=\"530,360\" caption='0,0,0,64'>\n"
      "  <Font id=\"0\" name=\"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\" />\n"
      "  <Label text=\"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#x4E2D;&#25991;\">x<![CDATA[<y>]]>z</Label>\n"
      "</Window>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, "Window");
  ASSERT_EQ(root->attributes.size(), 2u);
  EXPECT_EQ(*root->Attribute("size"), "530,360");
  EXPECT_EQ(*root->Attribute("caption"), "0,0,0,64");
  EXPECT_EQ(root->Attribute("missing"), nullptr);
  // The comment and the declaration produce no nodes, so the Window element has only its two
  // element children.
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(*root->children[0]->Attribute("name"), "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91");
  const XmlNode& label = *root->children[1];
  // Entities are decoded inside attribute values, and each character reference is stored as its
  // UTF-8 bytes.
  EXPECT_EQ(*label.Attribute("text"), "a <b> & \"c\" 'd' \xE4\xB8\xAD\xE6\x96\x87");
  // Plain text and CDATA content are joined in document order: "x", then "<y>" taken literally,
  // then "z".
  EXPECT_EQ(label.text, "x<y>z");
}

// Each case must return null and also leave a message. The cases include empty input, an unquoted
// or duplicate attribute, a reference to code point zero, a surrogate or a code point above the
// maximum, two root elements, and unterminated comments or CDATA.
TEST(XmlParserTest, RefusesMalformedDocuments) {
  const char* cases[] = {
      "",
      "no markup",
      "<a>",
      "<a></b>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"1/>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#x110000;</a>",
      "<a><!-- open</a>",
      "<a/><b/>",
      "<a x=\"<\"/>",
      "<a><![CDATA[x</a>",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_EQ(Parse(text, &error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// A depth of 1000 is refused with a message that contains "deep", while a depth of 50 parses, so
// the limit lies between the two.
TEST(XmlParserTest, LimitsNesting) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<a>";
  for (int i = 0; i < 1000; ++i) deep += "</a>";
  std::string error;
  EXPECT_EQ(Parse(deep, &error), nullptr);
  EXPECT_NE(error.find("deep"), std::string::npos);

  std::string shallow;
  for (int i = 0; i < 50; ++i) shallow += "<a>";
  for (int i = 0; i < 50; ++i) shallow += "</a>";
  EXPECT_NE(Parse(shallow), nullptr);
}

}  // namespace
}  // namespace ui
}  // namespace lumora
