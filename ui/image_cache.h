// Pictures of one window, decoded from the skin (or, for names not in the
// skin, from files) once into premultiplied 32-bit DIB sections, and drawn
// with GDI at their own size, stretched, or nine-sliced.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/attribute_values.h"

namespace lumora {
namespace ui {

class SkinSource;

class ImageCache {
 public:
  explicit ImageCache(SkinSource* skin);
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

 private:
  struct Picture;
  const Picture* Get(const std::string& file);

  SkinSource* m_skin;
  std::map<std::string, std::unique_ptr<Picture>> m_pictures;  // null for missing
};

}  // namespace ui
}  // namespace lumora
