// Pictures of one window, decoded from the skin (or, for names not in the
// skin, from files) once into premultiplied 32-bit DIB sections, and drawn
// with GDI at their own size, stretched, or nine-sliced.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ui/attribute_values.h"

namespace lumora {
namespace ui {

class SkinSource;

// A top-down 32-bit DIB section of `width` x `height` pixels; `bits` receives
// its pixels (null, as is the result, when it cannot be made).
HBITMAP CreatePixelSection(int width, int height, uint8_t** bits);

class ImageCache {
 public:
  // Decoded pixels are kept up to this many bytes; beyond it the pictures
  // drawn longest ago are let go and decoded again when next drawn. A window
  // draws a background or two and small pieces at a time, so a slideshow's
  // backgrounds do not pile up.
  static constexpr size_t kDefaultKeptBytes = 2u << 20;

  explicit ImageCache(SkinSource* skin, size_t keptBytes = kDefaultKeptBytes);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Draws the picture `descriptor` names into `rect`, blended over what is
  // there by its alpha (a 32-bit target with an alpha channel gets the
  // combined, premultiplied alpha). A picture that cannot be found draws
  // nothing and returns false. With `clip`, only the part inside it is drawn.
  bool Draw(HDC dc, const std::string& descriptor, const RECT& rect, const RECT* clip = nullptr);
  // Size of a picture, or {0,0} when missing.
  SIZE GetSize(const std::string& descriptor);

  // Lets every decoded picture go (a window that will draw no more); a later
  // draw decodes again.
  void Clear();
  // Bytes of decoded pixels held now.
  size_t DecodedBytes() const { return m_bytes; }

 private:
  struct Picture;
  const Picture* Get(const std::string& file);
  // Lets the least recently used pictures go until `incoming` more bytes fit
  // (or nothing else is held).
  void MakeRoom(size_t incoming);

  SkinSource* m_skin;
  const size_t m_keptBytes;
  size_t m_bytes = 0;
  uint64_t m_uses = 0;
  std::map<std::string, std::unique_ptr<Picture>> m_pictures;  // null for missing
};

}  // namespace ui
}  // namespace lumora
