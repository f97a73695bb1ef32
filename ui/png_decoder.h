// A decoder of PNG pictures into 32-bit premultiplied BGRA pixels, over
// zlib's inflate and CRC-32. Windows-free: it parses bytes that come from
// outside (loose picture files), so it also builds natively for the
// sanitizers and the fuzzer.
//
// Decoded: every colour type (grey, RGB, palette, grey with alpha, RGBA) at
// every bit depth PNG allows for it, with tRNS transparency for grey, RGB and
// palette pictures. Interlaced (Adam7) pictures are refused.
//
// Refused, with a false return and nothing allocated for the caller: a bad
// signature, a chunk running past the end of the bytes, a chunk CRC-32 that
// does not match, chunks out of order (IHDR first, PLTE and tRNS before the
// image data, IDAT chunks together, IEND last with nothing after it), unknown
// critical chunks, invalid header fields, sizes above kMaxPngSide a side or
// kMaxPngPixels in all, image data that is not a single zlib stream holding
// exactly the picture's rows, a row filter type above 4, and a palette index
// past the end of the palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumora {
namespace ui {

// Longest side accepted.
constexpr uint32_t kMaxPngSide = 16384;
// Most pixels accepted (64 MiB of decoded pixels).
constexpr uint64_t kMaxPngPixels = uint64_t{1} << 24;

// Where the pixels go: called once, after the chunks are checked and before
// inflating, with the picture's size. Returns 4 * width * height writable
// bytes (rows top-down, 4 * width bytes each, pixels as B, G, R, A with the
// colour multiplied by alpha), or null to give up. The memory stays the
// caller's; on a failed decode its contents are unspecified.
using PngPixelTarget = std::function<uint8_t*(uint32_t width, uint32_t height)>;

// Decodes the PNG file `data` (`size` bytes) into the memory `target` hands
// out. Returns false for anything malformed or refused (see above), when
// `target` gives no memory, or when zlib cannot start.
bool DecodePng(const uint8_t* data, size_t size, const PngPixelTarget& target);

// A decoded picture held in memory of its own.
struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // premultiplied BGRA, top-down rows
};

// Decodes into `out`; on failure `out` is left empty.
bool DecodePng(const uint8_t* data, size_t size, PngPicture* out);

}  // namespace ui
}  // namespace lumora
