// Resampling of 32-bit premultiplied pixels (B, G, R, A bytes), for pictures
// drawn larger or smaller than they are. Windows-free, so it is tested
// natively too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora {
namespace ui {

// A rectangle of pixels in memory: `stride` bytes from one row to the next.
struct PixelBlock {
  uint8_t* pixels = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
};

// Scales `source` to fill `dest` (both of at least one pixel; they must not
// overlap). Enlarging interpolates bilinearly between pixel centres;
// shrinking widens the same tent filter to the scale, so every source pixel
// counts. Only pixels of `source` are ever read: at its edges the filter is
// cut and renormalised, so nothing from outside the block bleeds in. The same
// size copies the pixels unchanged, and a block of one colour stays exactly
// that colour.
void ScalePixels(const PixelBlock& source, const PixelBlock& dest);

}  // namespace ui
}  // namespace lumora
