/*
 * Checks ScalePixels, which resamples one block of 4-byte BGRA premultiplied pixels into another.
 * Each block is a pointer, a row stride in bytes and a size. Image owns a packed buffer and hands
 * out blocks into it, so a block can be a window inside a larger picture. The tests pin the
 * filter's weights on grey rows, check that nothing outside either block is read or written, and
 * check that results stay premultiplied.
 */
#include "ui/pixel_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace ui {
namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> pixels;
  Image(int w, int h) : width(w), height(h), pixels(size_t{4} * w * h, 0) {}
  // Byte offset of pixel (x, y): 4 bytes a pixel, rows 4 * width apart; in a 12-wide image, (3, 2)
  // starts at byte 4*12*2 + 12 = 108.
  uint8_t* At(int x, int y) { return pixels.data() + (size_t{4} * width * y + 4 * x); }
  // A negative w or h means the whole width or height; the stride stays that of the full image, so
  // a smaller block skips its neighbours on each row.
  PixelBlock Block(int x = 0, int y = 0, int w = -1, int h = -1) {
    PixelBlock block;
    block.pixels = At(x, y);
    block.stride = size_t{4} * width;
    block.width = w < 0 ? width : w;
    block.height = h < 0 ? height : h;
    return block;
  }
};

void Fill(Image* image, int x0, int y0, int x1, int y1, const uint8_t bgra[4]) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) std::copy(bgra, bgra + 4, image->At(x, y));
  }
}

// Grey opaque pixels in a row, for checking the filter's weights.
std::vector<int> ScaleRow(const std::vector<int>& values, int width) {
  Image source(static_cast<int>(values.size()), 1), dest(width, 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const uint8_t v = static_cast<uint8_t>(values[i]);
    const uint8_t pixel[4] = {v, v, v, 255};
    Fill(&source, static_cast<int>(i), 0, static_cast<int>(i) + 1, 1, pixel);
  }
  ScalePixels(source.Block(), dest.Block());
  std::vector<int> out;
  for (int x = 0; x < width; ++x) {
    // Grey input must come out grey, so blue is compared with red.
    EXPECT_EQ(dest.At(x, 0)[0], dest.At(x, 0)[2]);
    EXPECT_EQ(dest.At(x, 0)[3], 255);
    out.push_back(dest.At(x, 0)[0]);
  }
  return out;
}

// The shrinking cases fit a tent whose radius is the scale factor. Halving four pixels, output
// pixel 0 sits at source 0.5, and pixels 0 to 3 lie 0.5, 0.5, 1.5 and 2.5 away, with weights 0.75,
// 0.75, 0.25 and 0. That gives 255*0.25/1.75 = 36. Seven to one gives weights 1, then 6/7, 5/7 and
// 4/7 on each side, for a total of 37/7 and a result of 255*7/37 = 48.
TEST(PixelScaleTest, InterpolatesBetweenPixelCentresAndAveragesWhenShrinking) {
  // Growing two pixels to four maps the output centres to source -0.25, 0.25, 0.75 and 1.25,
  // clamped to the ends; 0.25 * 255 = 63.75 gives 64.
  EXPECT_EQ(ScaleRow({0, 255}, 4), (std::vector<int>{0, 64, 191, 255}));
  EXPECT_EQ(ScaleRow({0, 255}, 2), (std::vector<int>{0, 255}));
  EXPECT_EQ(ScaleRow({100}, 3), (std::vector<int>{100, 100, 100}));
  // Halving: a tent of radius two pixels, cut at the edges.
  EXPECT_EQ(ScaleRow({0, 0, 255, 255}, 2), (std::vector<int>{36, 219}));
  // Shrinking to one pixel weighs every source pixel.
  EXPECT_EQ(ScaleRow({0, 0, 0, 255, 0, 0, 0}, 1), (std::vector<int>{48}));
}

// The block is cut out of a larger picture whose other pixels are a loud
// colour: none of it may reach the result, whatever the scale.
TEST(PixelScaleTest, ReadsOnlyTheSourceBlockAndKeepsAFlatColourExact) {
  const uint8_t outside[4] = {0, 0, 255, 255};
  const uint8_t inside[4] = {40, 60, 80, 128};  // premultiplied, half transparent
  Image picture(12, 10);
  Fill(&picture, 0, 0, 12, 10, outside);
  Fill(&picture, 3, 2, 8, 6, inside);
  const struct {
    int width, height;
  } sizes[] = {{5, 4}, {1, 1}, {2, 3}, {13, 9}, {40, 4}, {5, 31}, {3, 40}};
  for (const auto& size : sizes) {
    Image dest(size.width, size.height);
    // The block at (3, 2), 5 by 4, is exactly the inside fill; the sizes cover growing, shrinking
    // and mixed directions.
    ScalePixels(picture.Block(3, 2, 5, 4), dest.Block());
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const uint8_t* p = dest.At(x, y);
        ASSERT_TRUE(std::equal(p, p + 4, inside)) << size.width << "x" << size.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(PixelScaleTest, SameSizeCopiesAndResultsStayPremultiplied) {
  Image source(9, 7);
  uint32_t state = 7;
  for (size_t i = 0; i < source.pixels.size(); i += 4) {
    state = state * 1103515245u + 12345u;
    const uint8_t alpha = static_cast<uint8_t>(state >> 24);
    for (int c = 0; c < 3; ++c) {
      state = state * 1103515245u + 12345u;
      // Each colour byte lies in 0..alpha and is 0 when alpha is 0, so the random source is itself
      // premultiplied.
      source.pixels[i + c] = static_cast<uint8_t>(alpha ? (state >> 16) % (alpha + 1) : 0);
    }
    source.pixels[i + 3] = alpha;
  }
  Image same(9, 7);
  ScalePixels(source.Block(), same.Block());
  EXPECT_EQ(same.pixels, source.pixels);
  for (const auto& size : {std::make_pair(20, 3), std::make_pair(4, 16), std::make_pair(2, 2)}) {
    Image dest(size.first, size.second);
    ScalePixels(source.Block(), dest.Block());
    for (size_t i = 0; i < dest.pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) EXPECT_LE(dest.pixels[i + c], dest.pixels[i + 3]) << i;
    }
  }
}

// Only the destination block is written: its neighbours in a larger
// picture keep their pixels.
TEST(PixelScaleTest, WritesOnlyTheDestinationBlock) {
  const uint8_t mark[4] = {1, 2, 3, 4};
  const uint8_t colour[4] = {9, 9, 9, 9};
  Image source(3, 3);
  Fill(&source, 0, 0, 3, 3, colour);
  Image dest(10, 8);
  Fill(&dest, 0, 0, 10, 8, mark);
  // The 6 by 5 destination block at (2, 1) covers x 2..7 and y 1..5, as inBlock tests below.
  ScalePixels(source.Block(), dest.Block(2, 1, 6, 5));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inBlock = x >= 2 && x < 8 && y >= 1 && y < 6;
      EXPECT_TRUE(std::equal(dest.At(x, y), dest.At(x, y) + 4, inBlock ? colour : mark)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace ui
}  // namespace lumora
