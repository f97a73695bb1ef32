#include "ui/png_decoder.h"

#include <zlib.h>

#include <cstring>
#include <utility>

namespace lumora {
namespace ui {
namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate cannot expand one input byte into more than 1032 output bytes (a
// 258-byte match coded in two bits), so image data that claims more rows
// than its compressed size could hold is refused before anything is
// allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint32_t ReadBe16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// What the chunks before the image data say, and where the image data is.
struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 0;
  uint8_t colour = 0;
  uint32_t channels = 0;
  uint32_t paletteSize = 0;
  uint8_t palette[256][4] = {};  // R, G, B, A
  bool hasKey = false;           // tRNS for grey or RGB: the one transparent value
  uint32_t key[3] = {0, 0, 0};
  size_t firstIdat = 0;  // offset of the first IDAT chunk
  uint64_t idatBytes = 0;
};

bool ValidDepth(uint8_t colour, uint8_t depth) {
  switch (colour) {
    case kGrey:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

bool ReadHeader(const uint8_t* data, uint32_t length, Layout* layout) {
  if (length != 13) return false;
  layout->width = ReadBe32(data);
  layout->height = ReadBe32(data + 4);
  layout->depth = data[8];
  layout->colour = data[9];
  const uint8_t compression = data[10], filter = data[11], interlace = data[12];
  if (layout->width == 0 || layout->height == 0 || layout->width > kMaxPngSide || layout->height > kMaxPngSide) {
    return false;
  }
  if (uint64_t{layout->width} * layout->height > kMaxPngPixels) return false;
  if (!ValidDepth(layout->colour, layout->depth)) return false;
  // Adam7 interlacing (1) is not decoded.
  if (compression != 0 || filter != 0 || interlace != 0) return false;
  static const uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  layout->channels = kChannels[layout->colour];
  return true;
}

bool ReadPalette(const uint8_t* data, uint32_t length, Layout* layout) {
  if (layout->colour == kGrey || layout->colour == kGreyAlpha) return false;
  if (length == 0 || length % 3 != 0 || length / 3 > 256) return false;
  layout->paletteSize = length / 3;
  if (layout->colour == kPalette && layout->paletteSize > (1u << layout->depth)) return false;
  for (uint32_t i = 0; i < layout->paletteSize; ++i) {
    layout->palette[i][0] = data[3 * i];
    layout->palette[i][1] = data[3 * i + 1];
    layout->palette[i][2] = data[3 * i + 2];
    layout->palette[i][3] = 255;
  }
  return true;
}

bool ReadTransparency(const uint8_t* data, uint32_t length, Layout* layout) {
  switch (layout->colour) {
    case kPalette:
      if (layout->paletteSize == 0 || length > layout->paletteSize) return false;
      for (uint32_t i = 0; i < length; ++i) layout->palette[i][3] = data[i];
      return true;
    case kGrey:
      if (length != 2) return false;
      layout->hasKey = true;
      layout->key[0] = ReadBe16(data);
      return true;
    case kRgb:
      if (length != 6) return false;
      layout->hasKey = true;
      for (int i = 0; i < 3; ++i) layout->key[i] = ReadBe16(data + 2 * i);
      return true;
    default:  // pictures with an alpha channel have no tRNS
      return false;
  }
}

// Walks every chunk once: bounds, CRC-32, order, and the chunks that shape
// the decoding.
bool ReadLayout(const uint8_t* data, size_t size, Layout* layout) {
  if (size < sizeof(kSignature) || std::memcmp(data, kSignature, sizeof(kSignature)) != 0) return false;
  enum { kBeforeIdat, kInIdat, kAfterIdat } idat = kBeforeIdat;
  bool seenHeader = false, seenPalette = false, seenTransparency = false;
  size_t pos = sizeof(kSignature);
  while (pos < size) {
    if (size - pos < 12) return false;
    const uint32_t length = ReadBe32(data + pos);
    if (length > 0x7FFFFFFFu || length > size - pos - 12) return false;
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = data + pos + 8;
    for (int i = 0; i < 4; ++i) {
      const uint8_t letter = type[i] & ~0x20u;
      if (letter < 'A' || letter > 'Z') return false;
    }
    if (crc32(0, type, 4 + length) != ReadBe32(body + length)) return false;
    const size_t chunkStart = pos;
    pos += size_t{length} + 12;
    const bool isIdat = IsType(type, "IDAT");
    if (!isIdat && idat == kInIdat) idat = kAfterIdat;
    if (!seenHeader) {
      if (!IsType(type, "IHDR") || !ReadHeader(body, length, layout)) return false;
      seenHeader = true;
    } else if (IsType(type, "IHDR")) {
      return false;
    } else if (IsType(type, "PLTE")) {
      if (seenPalette || seenTransparency || idat != kBeforeIdat || !ReadPalette(body, length, layout)) return false;
      seenPalette = true;
    } else if (IsType(type, "tRNS")) {
      if (seenTransparency || idat != kBeforeIdat || !ReadTransparency(body, length, layout)) return false;
      seenTransparency = true;
    } else if (isIdat) {
      if (idat == kAfterIdat || (layout->colour == kPalette && !seenPalette)) return false;
      if (idat == kBeforeIdat) layout->firstIdat = chunkStart;
      idat = kInIdat;
      layout->idatBytes += length;
    } else if (IsType(type, "IEND")) {
      // The last chunk: nothing may follow it.
      return length == 0 && idat != kBeforeIdat && pos == size;
    } else if ((type[0] & 0x20) == 0) {
      return false;  // a critical chunk we do not know
    }
  }
  return false;  // no IEND
}

// Hands inflate the image data, one IDAT chunk after another.
class IdatReader {
 public:
  IdatReader(const uint8_t* data, const Layout& layout) : m_data(data), m_pos(layout.firstIdat) {}

  // The next IDAT chunk's data into the stream; false when there is none.
  // Empty chunks are passed over.
  bool Next(z_stream* zs) {
    while (IsType(m_data + m_pos + 4, "IDAT")) {
      const uint32_t length = ReadBe32(m_data + m_pos);
      zs->next_in = const_cast<Bytef*>(m_data + m_pos + 8);  // inflate only reads its input
      zs->avail_in = length;
      m_pos += size_t{length} + 12;
      if (length > 0) return true;
    }
    return false;
  }

 private:
  const uint8_t* m_data;
  size_t m_pos;
};

class Inflater {
 public:
  Inflater() = default;
  ~Inflater() {
    if (m_ready) inflateEnd(&m_zs);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Start() {
    m_ready = inflateInit(&m_zs) == Z_OK;
    return m_ready;
  }

  // Fills `out` completely from the stream. False on an inflate error or when
  // the stream or the image data ends first.
  bool Fill(IdatReader* idat, uint8_t* out, size_t size) {
    m_zs.next_out = out;
    m_zs.avail_out = static_cast<uInt>(size);
    while (m_zs.avail_out > 0) {
      if (m_ended) return false;
      if (m_zs.avail_in == 0 && !idat->Next(&m_zs)) return false;
      const int rc = inflate(&m_zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        m_ended = true;
      } else if (rc != Z_OK) {
        return false;
      }
    }
    return true;
  }

  // True when the stream ends here, with no data after it in any IDAT chunk.
  bool FinishedExactly(IdatReader* idat) {
    uint8_t extra = 0;
    while (!m_ended) {
      m_zs.next_out = &extra;
      m_zs.avail_out = 1;
      if (m_zs.avail_in == 0 && !idat->Next(&m_zs)) return false;
      const int rc = inflate(&m_zs, Z_NO_FLUSH);
      if (m_zs.avail_out == 0) return false;  // more rows than the picture has
      if (rc == Z_STREAM_END) {
        m_ended = true;
      } else if (rc != Z_OK) {
        return false;
      }
    }
    return m_zs.avail_in == 0 && !idat->Next(&m_zs);
  }

 private:
  z_stream m_zs = {};
  bool m_ready = false;
  bool m_ended = false;
};

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filter in place. `row` holds the filter type byte and then
// `length` bytes; `previous` is the row above, unfiltered (zeros for the
// first row). `step` is the number of bytes of a whole pixel, at least 1.
bool Unfilter(uint8_t* row, const uint8_t* previous, size_t length, size_t step) {
  const uint8_t filter = row[0];
  uint8_t* x = row + 1;
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = step; i < length; ++i) x[i] = static_cast<uint8_t>(x[i] + x[i - step]);
      return true;
    case 2:
      for (size_t i = 0; i < length; ++i) x[i] = static_cast<uint8_t>(x[i] + previous[i]);
      return true;
    case 3:
      for (size_t i = 0; i < length; ++i) {
        const int left = i >= step ? x[i - step] : 0;
        x[i] = static_cast<uint8_t>(x[i] + ((left + previous[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < length; ++i) {
        const int left = i >= step ? x[i - step] : 0;
        const int upLeft = i >= step ? previous[i - step] : 0;
        x[i] = static_cast<uint8_t>(x[i] + Paeth(left, previous[i], upLeft));
      }
      return true;
    default:
      return false;
  }
}

uint8_t Premultiply(uint32_t colour, uint32_t alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

void Store(uint8_t* out, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  out[0] = Premultiply(b, a);
  out[1] = Premultiply(g, a);
  out[2] = Premultiply(r, a);
  out[3] = static_cast<uint8_t>(a);
}

// A 16-bit sample scaled to 8 bits, rounded.
uint32_t To8(uint32_t sample16) { return (sample16 * 255 + 32767) / 65535; }

// Sample `index` of an unfiltered row: depths 1, 2, 4 and 8 read the packed
// bits (most significant first), 16 reads two bytes.
uint32_t Sample(const uint8_t* row, size_t index, uint8_t depth) {
  if (depth == 16) return ReadBe16(row + 2 * index);
  if (depth == 8) return row[index];
  const size_t bit = index * depth;
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// Converts one unfiltered row to premultiplied BGRA.
bool ConvertRow(const Layout& layout, const uint8_t* row, uint8_t* out) {
  const uint8_t depth = layout.depth;
  const uint32_t channels = layout.channels;
  // Scales a sample to 8 bits.
  const uint32_t maxSample = (1u << depth) - 1;
  auto scale = [&](uint32_t v) { return depth == 16 ? To8(v) : v * 255 / maxSample; };
  for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
    const size_t first = size_t{x} * channels;
    switch (layout.colour) {
      case kGrey: {
        const uint32_t v = Sample(row, first, depth);
        const uint32_t alpha = layout.hasKey && v == layout.key[0] ? 0 : 255;
        Store(out, scale(v), scale(v), scale(v), alpha);
        break;
      }
      case kRgb: {
        const uint32_t r = Sample(row, first, depth), g = Sample(row, first + 1, depth), b = Sample(row, first + 2, depth);
        const bool key = layout.hasKey && r == layout.key[0] && g == layout.key[1] && b == layout.key[2];
        Store(out, scale(r), scale(g), scale(b), key ? 0 : 255);
        break;
      }
      case kPalette: {
        const uint32_t index = Sample(row, first, depth);
        if (index >= layout.paletteSize) return false;
        const uint8_t* entry = layout.palette[index];
        Store(out, entry[0], entry[1], entry[2], entry[3]);
        break;
      }
      case kGreyAlpha: {
        const uint32_t v = scale(Sample(row, first, depth));
        Store(out, v, v, v, scale(Sample(row, first + 1, depth)));
        break;
      }
      default: {  // kRgba
        Store(out, scale(Sample(row, first, depth)), scale(Sample(row, first + 1, depth)),
              scale(Sample(row, first + 2, depth)), scale(Sample(row, first + 3, depth)));
        break;
      }
    }
  }
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, const PngPixelTarget& target) {
  if (!data || !target) return false;
  Layout layout;
  if (!ReadLayout(data, size, &layout)) return false;
  const size_t bitsPerPixel = size_t{layout.channels} * layout.depth;
  const size_t rowBytes = (size_t{layout.width} * bitsPerPixel + 7) / 8;
  const uint64_t imageBytes = uint64_t{layout.height} * (rowBytes + 1);
  if (imageBytes / kMaxInflateRatio > layout.idatBytes) return false;

  Inflater inflater;
  if (!inflater.Start()) return false;
  std::vector<uint8_t> current(rowBytes + 1), previous(rowBytes + 1, 0);
  uint8_t* pixels = target(layout.width, layout.height);
  if (!pixels) return false;
  const size_t step = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
  IdatReader idat(data, layout);
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (!inflater.Fill(&idat, current.data(), current.size())) return false;
    if (!Unfilter(current.data(), previous.data() + 1, rowBytes, step)) return false;
    if (!ConvertRow(layout, current.data() + 1, pixels + size_t{y} * layout.width * 4)) return false;
    std::swap(current, previous);
  }
  return inflater.FinishedExactly(&idat);
}

bool DecodePng(const uint8_t* data, size_t size, PngPicture* out) {
  *out = PngPicture();
  PngPicture picture;
  const bool ok = DecodePng(data, size, [&picture](uint32_t width, uint32_t height) {
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t{width} * height * 4);
    return picture.pixels.data();
  });
  if (ok) *out = std::move(picture);
  return ok;
}

}  // namespace ui
}  // namespace lumora
