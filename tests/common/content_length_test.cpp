/*
 * Checks ParseContentLength on narrow and wide text. Leading blanks are skipped and digits are
 * read up to the first non-digit. Leading zeros do not count toward the limit, and anything above
 * 4294967295 gives kTooLarge. Text with no leading digit, such as "" or "-5", or a null pointer
 * gives kMissing.
 */
#include "common/content_length.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ContentLengthTest, ReadsLeadingDigitsAndRefusesWhatWouldWrap) {
  struct Case {
    const char* text;
    ContentLength result;
    uint32_t value;
  };
  const Case cases[] = {
      {"300000", ContentLength::kOk, 300000},
      {" \t42", ContentLength::kOk, 42},
      {"0", ContentLength::kOk, 0},
      {"17abc", ContentLength::kOk, 17},
      {"4294967295", ContentLength::kOk, 4294967295u},
      {"00000000000000000000004294967295", ContentLength::kOk, 4294967295u},
      {"4294967296", ContentLength::kTooLarge, 0},
      {"4295267296", ContentLength::kTooLarge, 0},  // 2^32 + 300000
      {"18446744073709551616", ContentLength::kTooLarge, 0},
      {"99999999999999999999999999999999", ContentLength::kTooLarge, 0},
      {"", ContentLength::kMissing, 0},
      {"-5", ContentLength::kMissing, 0},
      {"abc", ContentLength::kMissing, 0},
  };
  for (const Case& c : cases) {
    // Preset to 77 so the table shows that failures also write 0.
    uint32_t value = 77;
    EXPECT_EQ(c.result, ParseContentLength(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
  uint32_t value = 77;
  EXPECT_EQ(ContentLength::kMissing, ParseContentLength(static_cast<const char*>(nullptr), &value));
  EXPECT_EQ(ContentLength::kOk, ParseContentLength(L"123", &value));
  EXPECT_EQ(123u, value);
  EXPECT_EQ(ContentLength::kTooLarge, ParseContentLength(L"5000000000", &value));
}

}  // namespace
}  // namespace lumora
