// The PNG decoder against fixtures made by make_png_fixtures.py: pictures of
// every format with their expected pixels worked out from the samples they
// were written from, the skin's pictures with the pixels of the canvas they
// were drawn on, and malformed files.
#include "ui/png_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace ui {
namespace {

// Reads a fixture below the LUMORA_PNG_FIXTURES folder in binary mode; a file that cannot be
// opened yields an empty vector, which the callers check for.
std::vector<uint8_t> ReadFixture(const std::string& relative) {
  std::ifstream in(std::string(LUMORA_PNG_FIXTURES) + "/" + relative, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when equal; else where the first difference is.
std::string FirstDifference(const PngPicture& picture, const std::vector<uint8_t>& expected) {
  // A size mismatch is reported before any byte is compared, so the loop below never reads past
  // either buffer.
  if (picture.pixels.size() != expected.size()) {
    return "size " + std::to_string(picture.pixels.size()) + " instead of " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (picture.pixels[i] != expected[i]) {
      std::ostringstream text;
      // Turns the byte index into pixel coordinates: with width 7, byte 37 is pixel 9, reported as
      // 2,1 byte 1.
      const size_t pixel = i / 4;
      text << "pixel " << pixel % picture.width << "," << pixel / picture.width << " byte " << i % 4 << ": "
           << int{picture.pixels[i]} << " instead of " << int{expected[i]};
      return text.str();
    }
  }
  return "";
}

// Each case names a pair of fixtures under good/: the PNG, and the bytes picture.pixels must hold
// after decoding, 4 a pixel in row order.
TEST(PngDecoderTest, DecodesEveryColourTypeDepthAndFilter) {
  const struct {
    const char* name;
    uint32_t width, height;
  } cases[] = {
      {"rgba8", 7, 5},         {"rgba16", 5, 6},          {"rgb8", 9, 5},
      {"rgb16", 4, 5},         {"rgb8_key", 6, 5},        {"rgb16_key", 6, 5},
      {"grey1", 13, 5},        {"grey2", 11, 5},          {"grey4", 7, 6},
      {"grey8", 8, 5},         {"grey16", 5, 5},          {"grey4_key", 9, 5},
      {"grey8_key", 6, 5},     {"grey16_key", 6, 5},      {"grey_alpha8", 7, 5},
      {"grey_alpha16", 5, 5},  {"palette1", 17, 5},       {"palette2", 10, 5},
      {"palette4", 9, 6},      {"palette8", 8, 5},        {"palette4_alpha", 7, 5},
      {"palette8_alpha", 8, 6}, {"rgb8_suggested_palette", 5, 5}, {"filter_none", 6, 4},
      {"filter_sub", 6, 4},    {"filter_up", 6, 4},       {"filter_average", 6, 4},
      {"filter_paeth", 6, 4},  {"filter_paeth_grey1", 20, 4}, {"one_pixel", 1, 1},
      {"one_row", 300, 1},     {"one_column", 1, 40},     {"split_idat", 12, 8},
      {"one_byte_idats", 5, 3}, {"ancillary_chunks", 6, 4},
  };
  // Width and height are checked apart from the pixels, so a wrong size is reported as such
  // instead of only as a size mismatch.
  for (const auto& c : cases) {
    const std::string name = c.name;
    const std::vector<uint8_t> png = ReadFixture("good/" + name + ".png");
    const std::vector<uint8_t> expected = ReadFixture("good/" + name + ".bgra");
    ASSERT_FALSE(png.empty()) << name;
    PngPicture picture;
    // ASSERT ends the test at the first fixture that fails to decode, since its picture would have
    // nothing to compare.
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &picture)) << name;
    EXPECT_EQ(picture.width, c.width) << name;
    EXPECT_EQ(picture.height, c.height) << name;
    EXPECT_EQ(FirstDifference(picture, expected), "") << name;
  }
}

// skin/list.txt names one picture per line; each name has a PNG and the bytes expected from
// decoding it.
TEST(PngDecoderTest, DecodesEverySkinPictureToTheCanvasItWasDrawnOn) {
  std::istringstream list(std::string(
      [] {
        const std::vector<uint8_t> bytes = ReadFixture("skin/list.txt");
        return std::string(bytes.begin(), bytes.end());
      }()));
  int count = 0;
  for (std::string name; std::getline(list, name);) {
    const std::vector<uint8_t> png = ReadFixture("skin/" + name + ".png");
    const std::vector<uint8_t> expected = ReadFixture("skin/" + name + ".bgra");
    PngPicture picture;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &picture)) << name;
    // The list gives no sizes, so the length of the expected file stands in as the check on width
    // times height.
    EXPECT_EQ(size_t{picture.width} * picture.height * 4, expected.size()) << name;
    EXPECT_EQ(FirstDifference(picture, expected), "") << name;
    ++count;
  }
  // Guards against a missing or short list, with which the loop would pass without checking
  // anything.
  EXPECT_GE(count, 40);
}

// Refused files. Those wrong in their chunks are refused before the pixels
// are asked for; the rest once the image data shows the fault.
TEST(PngDecoderTest, RefusesMalformedFiles) {
  // Whether the decoder should have asked for the pixel buffer before refusing: never for faults
  // in the chunks or header, exactly once for faults found in the image data.
  enum When { kBeforePixels, kWhileDecoding };
  const struct {
    const char* name;
    When when;
  } cases[] = {
      {"empty", kBeforePixels},
      {"signature_only", kBeforePixels},
      {"bad_signature", kBeforePixels},
      {"truncated_in_header", kBeforePixels},
      {"truncated_in_data", kBeforePixels},
      {"truncated_before_end", kBeforePixels},
      {"truncated_in_end", kBeforePixels},
      {"bad_header_crc", kBeforePixels},
      {"bad_data_crc", kBeforePixels},
      {"bad_ancillary_crc", kBeforePixels},
      {"length_past_end", kBeforePixels},
      {"length_huge", kBeforePixels},
      {"data_before_header", kBeforePixels},
      {"two_headers", kBeforePixels},
      {"header_too_short", kBeforePixels},
      {"header_too_long", kBeforePixels},
      {"width_zero", kBeforePixels},
      {"height_zero", kBeforePixels},
      {"width_over_limit", kBeforePixels},
      {"height_over_limit", kBeforePixels},
      {"width_huge", kBeforePixels},
      {"pixels_over_limit", kBeforePixels},
      {"more_rows_than_data_could_hold", kBeforePixels},
      {"depth_3", kBeforePixels},
      {"colour_type_5", kBeforePixels},
      {"colour_type_7", kBeforePixels},
      {"rgb_depth_4", kBeforePixels},
      {"rgba_depth_1", kBeforePixels},
      {"palette_depth_16", kBeforePixels},
      {"compression_method_1", kBeforePixels},
      {"filter_method_1", kBeforePixels},
      {"interlaced", kBeforePixels},
      {"interlace_method_2", kBeforePixels},
      {"no_data", kBeforePixels},
      {"no_end", kBeforePixels},
      {"end_not_empty", kBeforePixels},
      {"bytes_after_end", kBeforePixels},
      {"chunk_after_end", kBeforePixels},
      {"data_after_end", kBeforePixels},
      {"data_chunks_apart", kBeforePixels},
      {"unknown_critical_chunk", kBeforePixels},
      {"chunk_type_not_letters", kBeforePixels},
      {"chunk_cut_in_type", kBeforePixels},
      {"palette_missing", kBeforePixels},
      {"palette_after_data", kBeforePixels},
      {"palette_twice", kBeforePixels},
      {"palette_empty", kBeforePixels},
      {"palette_length_not_triples", kBeforePixels},
      {"palette_too_long", kBeforePixels},
      {"palette_longer_than_depth_allows", kBeforePixels},
      {"palette_for_grey", kBeforePixels},
      {"transparency_before_palette", kBeforePixels},
      {"transparency_longer_than_palette", kBeforePixels},
      {"transparency_twice", kBeforePixels},
      {"transparency_after_data", kBeforePixels},
      {"transparency_with_alpha_channel", kBeforePixels},
      {"rgb_transparency_short", kBeforePixels},
      {"grey_transparency_long", kBeforePixels},
      {"row_filter_5", kWhileDecoding},
      {"row_filter_255", kWhileDecoding},
      {"not_zlib", kWhileDecoding},
      {"corrupt_deflate", kWhileDecoding},
      {"zlib_bad_checksum", kWhileDecoding},
      {"zlib_no_checksum", kWhileDecoding},
      {"zlib_preset_dictionary", kWhileDecoding},
      {"zlib_window_64k", kWhileDecoding},
      {"one_row_missing", kWhileDecoding},
      {"part_row_missing", kWhileDecoding},
      {"extra_row", kWhileDecoding},
      {"extra_byte", kWhileDecoding},
      {"bytes_after_stream", kWhileDecoding},
      {"data_chunk_after_stream", kWhileDecoding},
      {"only_empty_data", kWhileDecoding},
      {"palette_index_past_end", kWhileDecoding},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    const std::vector<uint8_t> png = ReadFixture("bad/" + name + ".png");
    // Only the "empty" fixture may be zero bytes long; any other empty read means the file is
    // missing.
    EXPECT_TRUE(!png.empty() || name == "empty") << name;
    int asked = 0;
    std::vector<uint8_t> pixels;
    // This overload takes a callback that receives the width and height and returns the buffer to
    // write into; here the buffer is sized width * height * 4, zeroed, and each call is counted.
    const bool ok = DecodePng(png.data(), png.size(), [&](uint32_t width, uint32_t height) {
      ++asked;
      pixels.assign(size_t{width} * height * 4, 0);
      return pixels.data();
    });
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(asked, c.when == kBeforePixels ? 0 : 1) << name;
    PngPicture picture;
    // The PngPicture overload must leave a refused picture with width 0 and no pixels.
    EXPECT_FALSE(DecodePng(png.data(), png.size(), &picture)) << name;
    EXPECT_EQ(picture.width, 0u) << name;
    EXPECT_TRUE(picture.pixels.empty()) << name;
  }
}

// Every shorter prefix of a file and every file with one byte changed is
// refused: the chunk bounds and CRC-32s leave no damage unnoticed.
TEST(PngDecoderTest, RefusesEveryTruncationAndEveryChangedByte) {
  // Each fixture must decode whole before it is damaged, so any refusal below comes from the
  // damage.
  for (const char* name : {"rgba8", "palette4_alpha", "split_idat"}) {
    const std::vector<uint8_t> png = ReadFixture(std::string("good/") + name + ".png");
    ASSERT_FALSE(png.empty()) << name;
    PngPicture picture;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &picture)) << name;
    // Every prefix from 0 bytes up to one byte short of the file.
    for (size_t length = 0; length < png.size(); ++length) {
      EXPECT_FALSE(DecodePng(png.data(), length, &picture)) << name << " cut to " << length;
    }
    for (size_t i = 0; i < png.size(); ++i) {
      // Flips the lowest and then the highest bit of each byte in turn, each time on a fresh copy.
      for (uint8_t change : {0x01, 0x80}) {
        std::vector<uint8_t> damaged = png;
        damaged[i] ^= change;
        EXPECT_FALSE(DecodePng(damaged.data(), damaged.size(), &picture)) << name << " byte " << i;
      }
    }
  }
}

// A callback that returns nullptr makes DecodePng fail; it is still called exactly once, with the
// header's 7 by 5.
TEST(PngDecoderTest, AsksOnceForThePixelsAndGivesUpWithoutThem) {
  const std::vector<uint8_t> png = ReadFixture("good/rgba8.png");
  ASSERT_FALSE(png.empty());
  int asked = 0;
  EXPECT_FALSE(DecodePng(png.data(), png.size(), [&](uint32_t width, uint32_t height) -> uint8_t* {
    ++asked;
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 5u);
    return nullptr;
  }));
  EXPECT_EQ(asked, 1);
  // A default-constructed PngPixelTarget is refused whether or not there is any data.
  EXPECT_FALSE(DecodePng(nullptr, 0, PngPixelTarget()));
  EXPECT_FALSE(DecodePng(png.data(), png.size(), PngPixelTarget()));
  PngPicture picture;
  // A null pointer with a non-zero size is refused.
  EXPECT_FALSE(DecodePng(nullptr, 10, &picture));
}

}  // namespace
}  // namespace ui
}  // namespace lumora
