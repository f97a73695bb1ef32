/*
 * Loads pictures named by image descriptors, from the skin or else a loose file, and decodes PNG
 * data straight into 32-bit DIB sections. The pictures stay in a map keyed by file name, within a
 * byte budget enforced by least-recently-used eviction. Draw parses the descriptor, clamps the
 * source to the picture, offsets and clips the destination, then either copies at native size or
 * resamples one or nine slices into a canvas of destination size before a single blit. Failed
 * loads are kept as null entries, so a missing file is not read again.
 */
#include "ui/image_cache.h"

#include <algorithm>
#include <vector>

#include "common/unique_handle.h"
#include "ui/pixel_scale.h"
#include "ui/png_decoder.h"
#include "ui/skin_source.h"

namespace lumora {
namespace ui {

// One decoded picture: a top-down 32-bit DIB section of premultiplied pixels.
struct ImageCache::Picture {
  lumora::ScopedGdiObject bitmap;
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  bool opaque = false;  // every pixel has alpha 255
  // Value of the m_uses counter at the last lookup; a larger value means more recent use.
  uint64_t lastUse = 0;
  // Four bytes per pixel: a 100 x 50 picture counts 20000 bytes.
  size_t Bytes() const { return size_t{4} * width * height; }
};

HBITMAP CreatePixelSection(int width, int height, uint8_t** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so row 0 comes first in memory, which the stride
  // arithmetic in Draw relies on.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  *bits = bitmap ? static_cast<uint8_t*>(memory) : nullptr;
  // Returns a null bitmap together with null bits, rather than a bitmap without pixel memory.
  if (bitmap && !memory) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

namespace {

bool ReadLooseFile(const std::string& name, std::vector<uint8_t>* out) {
  lumora::ScopedFileHandle file(
      ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  DWORD size = ::GetFileSize(file.get(), nullptr);
  // Rejects files of 32 MiB (33,554,432 bytes) or more, and any file whose size cannot be read.
  if (size == INVALID_FILE_SIZE || size >= (32u << 20)) return false;
  out->resize(size);
  DWORD got = 0;
  // An empty file counts as read, leaving an empty buffer for the decoder.
  return size == 0 || (::ReadFile(file.get(), out->data(), size, &got, nullptr) && got == size);
}

// Copies (when the source has no transparency) or alpha-blends `width` x
// `height` pixels from `source` at `from` to `dc` at `to`.
void Blit(HDC dc, POINT to, HDC source, POINT from, int width, int height, bool opaque) {
  if (width <= 0 || height <= 0) return;
  if (opaque) {
    ::BitBlt(dc, to.x, to.y, width, height, source, from.x, from.y, SRCCOPY);
  } else {
    // A constant alpha of 255 with AC_SRC_ALPHA blends by each pixel's own alpha, which requires
    // premultiplied pixels.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, to.x, to.y, width, height, source, from.x, from.y, width, height, blend);
  }
}

// The source and destination rectangles of the pieces a picture is drawn
// in: one, or nine when `corner` asks for slices that fit.
struct Piece {
  RECT dest;
  RECT source;
};

std::vector<Piece> Slice(const ImageDescriptor& d, const RECT& source, const RECT& dest) {
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const int l = d.corner[0], t = d.corner[1], r = d.corner[2], b = d.corner[3];
  // Falls back to one whole piece when any corner is negative, all corners are zero, the corners
  // cover the whole source, or they do not fit the destination.
  if (l < 0 || t < 0 || r < 0 || b < 0 || l + r >= sw || t + b >= sh || l + r > dw || t + b > dh ||
      (l | t | r | b) == 0) {
    return {Piece{dest, source}};
  }
  // Corners keep their size, edges and middle stretch.
  const LONG xs[4] = {dest.left, dest.left + l, dest.right - r, dest.right};
  const LONG ys[4] = {dest.top, dest.top + t, dest.bottom - b, dest.bottom};
  const LONG us[4] = {source.left, source.left + l, source.right - r, source.right};
  const LONG vs[4] = {source.top, source.top + t, source.bottom - b, source.bottom};
  std::vector<Piece> pieces;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Piece p{RECT{xs[col], ys[row], xs[col + 1], ys[row + 1]}, RECT{us[col], vs[row], us[col + 1], vs[row + 1]}};
      // Empty pieces are skipped; for example, the middle column is empty when l+r equals the
      // destination width.
      if (p.dest.right > p.dest.left && p.dest.bottom > p.dest.top && p.source.right > p.source.left &&
          p.source.bottom > p.source.top) {
        pieces.push_back(p);
      }
    }
  }
  return pieces;
}

}  // namespace

ImageCache::ImageCache(SkinSource* skin, size_t keptBytes) : m_skin(skin), m_keptBytes(keptBytes) {}
ImageCache::~ImageCache() = default;

void ImageCache::Clear() {
  m_pictures.clear();
  m_bytes = 0;
}

void ImageCache::MakeRoom(size_t incoming) {
  // Evicts the least recently used entry until the incoming picture fits. Null entries cost
  // nothing and are never chosen. When nothing is left to evict, it returns anyway, so a picture
  // larger than the budget is still kept.
  while (m_bytes + incoming > m_keptBytes) {
    auto oldest = m_pictures.end();
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
      if (it->second && (oldest == m_pictures.end() || it->second->lastUse < oldest->second->lastUse)) oldest = it;
    }
    if (oldest == m_pictures.end()) return;
    m_bytes -= oldest->second->Bytes();
    m_pictures.erase(oldest);
  }
}

const ImageCache::Picture* ImageCache::Get(const std::string& file) {
  auto found = m_pictures.find(file);
  if (found != m_pictures.end()) {
    // A null entry returns null here, so a failed load is not retried.
    if (found->second) found->second->lastUse = ++m_uses;
    return found->second.get();
  }
  std::vector<uint8_t> bytes;
  bool ok = m_skin && m_skin->Read(file, &bytes);
  if (!ok) {
    // Not in the skin: a file name relative to the current folder or absolute.
    std::string path = file;
    for (char& c : path) {
      // Forward slashes become backslashes for the Windows file path.
      if (c == '/') c = '\\';
    }
    ok = ReadLooseFile(path, &bytes);
  }
  std::unique_ptr<Picture> picture;
  if (ok) {
    auto decoded = std::make_unique<Picture>();
    // Decoded straight into the DIB section.
    ok = DecodePng(bytes.data(), bytes.size(), [&decoded](uint32_t width, uint32_t height) -> uint8_t* {
      decoded->bitmap.reset(CreatePixelSection(static_cast<int>(width), static_cast<int>(height), &decoded->bits));
      decoded->width = static_cast<int>(width);
      decoded->height = static_cast<int>(height);
      return decoded->bitmap ? decoded->bits : nullptr;
    });
    if (ok) {
      const uint8_t* end = decoded->bits + size_t{4} * decoded->width * decoded->height;
      decoded->opaque = true;
      // Checks every fourth byte, starting at the fourth, which is the alpha of each BGRA pixel,
      // and stops at the first value that is not 255.
      for (const uint8_t* p = decoded->bits + 3; p < end && decoded->opaque; p += 4) decoded->opaque = *p == 255;
      picture = std::move(decoded);
    }
  }
  if (picture) {
    // Never the picture about to be drawn: it is not in the map yet.
    MakeRoom(picture->Bytes());
    picture->lastUse = ++m_uses;
    m_bytes += picture->Bytes();
  }
  const Picture* raw = picture.get();
  // The entry is stored even when loading failed, which is what caches the failure.
  m_pictures[file] = std::move(picture);
  return raw;
}

SIZE ImageCache::GetSize(const std::string& descriptor) {
  ImageDescriptor d = ParseImageDescriptor(descriptor);
  const Picture* picture = d.file.empty() ? nullptr : Get(d.file);
  // A missing or undecodable picture has size 0 x 0.
  if (!picture) return SIZE{0, 0};
  return SIZE{picture->width, picture->height};
}

bool ImageCache::Draw(HDC dc, const std::string& descriptor, const RECT& rect, const RECT* clip) {
  if (descriptor.empty()) return false;
  ImageDescriptor d = ParseImageDescriptor(descriptor);
  const Picture* picture = d.file.empty() ? nullptr : Get(d.file);
  if (!picture) return false;
  RECT source{0, 0, picture->width, picture->height};
  if (d.hasSource) {
    // Only pixels of the picture are ever drawn.
    const RECT asked{d.source[0], d.source[1], d.source[2], d.source[3]};
    // Clamps the asked source to the picture: asking for (0,0,200,50) on a 128x64 picture gives
    // (0,0,128,50). A request that misses the picture entirely draws nothing.
    if (!::IntersectRect(&source, &asked, &source)) return false;
  }
  RECT dest = rect;
  if (d.hasDest) {
    // The destination numbers are offsets from the top-left of rect, not absolute coordinates.
    dest = RECT{rect.left + d.dest[0], rect.top + d.dest[1], rect.left + d.dest[2], rect.top + d.dest[3]};
  }
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  RECT visible = dest;
  // A destination clipped away entirely counts as drawn.
  if (clip && !::IntersectRect(&visible, &visible, clip)) return true;

  lumora::ScopedMemoryDc memory(::CreateCompatibleDC(dc));
  if (!memory) return false;
  const POINT to{visible.left, visible.top};
  const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (sw == dw && sh == dh) {
    // Drawn at its own size: straight from the picture (nine slices of a
    // picture drawn at its own size are the picture itself).
    lumora::ScopedSelectObject selected(memory.get(), picture->bitmap.get());
    // The source origin is moved by the amount the clip cut from the destination's left and top.
    const POINT from{source.left + (visible.left - dest.left), source.top + (visible.top - dest.top)};
    Blit(dc, to, memory.get(), from, vw, vh, picture->opaque);
    return true;
  }
  // Stretched: every piece resampled from its own part of the picture into
  // one buffer of the destination's size, then drawn at once.
  uint8_t* bits = nullptr;
  // The canvas covers the whole destination, even when the clip leaves only part of it visible.
  lumora::ScopedGdiObject canvas(CreatePixelSection(dw, dh, &bits));
  if (!canvas) return false;
  const size_t pictureStride = size_t{4} * picture->width, canvasStride = size_t{4} * dw;
  for (const Piece& piece : Slice(d, source, dest)) {
    PixelBlock from;
    // Rows are top-down and four bytes per pixel, so a pixel's offset is row times stride plus
    // four times column.
    from.pixels = picture->bits + piece.source.top * pictureStride + size_t{4} * piece.source.left;
    from.stride = pictureStride;
    from.width = piece.source.right - piece.source.left;
    from.height = piece.source.bottom - piece.source.top;
    PixelBlock into;
    into.pixels = bits + (piece.dest.top - dest.top) * canvasStride + size_t{4} * (piece.dest.left - dest.left);
    into.stride = canvasStride;
    into.width = piece.dest.right - piece.dest.left;
    into.height = piece.dest.bottom - piece.dest.top;
    ScalePixels(from, into);
  }
  lumora::ScopedSelectObject selected(memory.get(), canvas.get());
  // Only the visible part of the canvas is copied, starting at its offset inside the destination.
  Blit(dc, to, memory.get(), POINT{visible.left - dest.left, visible.top - dest.top}, vw, vh, picture->opaque);
  return true;
}

}  // namespace ui
}  // namespace lumora
