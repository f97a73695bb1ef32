// Pictures of one window, decoded with GDI+ from the skin (or, for names not
// in the skin, from files) once and drawn stretched or nine-sliced.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/attribute_values.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}

namespace lumora {
namespace ui {

class SkinSource;

// Starts GDI+ for the process on first use (and keeps it running).
void EnsureGdiplus();

class ImageCache {
 public:
  explicit ImageCache(SkinSource* skin);
  ~ImageCache();

  // Draws the picture `descriptor` names into `rect`. A picture that cannot
  // be found draws nothing and returns false.
  // With `clip`, only the part inside it is drawn.
  bool Draw(HDC dc, const std::string& descriptor, const RECT& rect, const RECT* clip = nullptr);
  // The same onto GDI+ graphics, for targets that keep an alpha channel.
  bool Draw(Gdiplus::Graphics* graphics, const std::string& descriptor, const RECT& rect);
  // Size of a picture, or {0,0} when missing.
  SIZE GetSize(const std::string& descriptor);

 private:
  Gdiplus::Bitmap* Get(const std::string& file);

  SkinSource* m_skin;
  std::map<std::string, std::unique_ptr<Gdiplus::Bitmap>> m_bitmaps;  // null for missing
};

}  // namespace ui
}  // namespace lumora
