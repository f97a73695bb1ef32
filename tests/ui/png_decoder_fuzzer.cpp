// Fuzz target: loose picture files come from outside; the decoder must refuse
// anything malformed without reading or writing out of bounds. Each input is
// decoded as it is and again with every chunk's CRC-32 made right, so that
// mutations get past the checksums to the chunk rules and the image data.
// Decoded pictures are checked for premultiplied pixels and scaled once.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/pixel_scale.h"
#include "ui/png_decoder.h"

namespace {

// Rewrites the CRC-32 of every whole chunk after the signature.
void FixChunkCrcs(std::vector<uint8_t>* bytes) {
  size_t pos = 8;
  while (bytes->size() >= 12 && pos <= bytes->size() - 12) {
    const uint8_t* p = bytes->data() + pos;
    const uint32_t length = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    if (length > bytes->size() - pos - 12) return;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, p + 4, 4 + length));
    uint8_t* out = bytes->data() + pos + 8 + length;
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    pos += size_t{length} + 12;
  }
}

void Check(const uint8_t* data, size_t size) {
  lumora::ui::PngPicture picture;
  if (!lumora::ui::DecodePng(data, size, &picture)) {
    if (!picture.pixels.empty() || picture.width != 0) std::abort();
    return;
  }
  if (picture.pixels.size() != size_t{picture.width} * picture.height * 4) std::abort();
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (picture.pixels[i + c] > picture.pixels[i + 3]) std::abort();
    }
  }
  lumora::ui::PixelBlock source;
  source.pixels = picture.pixels.data();
  source.stride = size_t{4} * picture.width;
  source.width = static_cast<int>(picture.width);
  source.height = static_cast<int>(picture.height);
  const int width = 1 + static_cast<int>(size % 37), height = 1 + static_cast<int>(data[size - 1] % 29);
  std::vector<uint8_t> scaled(size_t{4} * width * height);
  lumora::ui::PixelBlock dest;
  dest.pixels = scaled.data();
  dest.stride = size_t{4} * width;
  dest.width = width;
  dest.height = height;
  lumora::ui::ScalePixels(source, dest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  std::vector<uint8_t> fixed(data, data + size);
  FixChunkCrcs(&fixed);
  Check(fixed.data(), fixed.size());
  return 0;
}
