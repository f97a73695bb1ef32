#include "ui/image_cache.h"

#include "ui/gdiplus_headers.h"

#include <mutex>
#include <vector>

#include "common/unique_handle.h"
#include "ui/skin_source.h"

namespace lumora {
namespace ui {

void EnsureGdiplus() {
  static std::once_flag once;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
}

namespace {

std::unique_ptr<Gdiplus::Bitmap> Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  lumora::ScopedGlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!memory) return nullptr;
  void* p = ::GlobalLock(memory.get());
  if (!p) return nullptr;
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(p));
  ::GlobalUnlock(memory.get());
  lumora::ComPtr<IStream> stream;
  if (FAILED(::CreateStreamOnHGlobal(memory.get(), TRUE, stream.put()))) return nullptr;
  memory.release();  // the stream frees it now
  std::unique_ptr<Gdiplus::Bitmap> result;
  {
    Gdiplus::Bitmap decoded(stream.get());
    if (decoded.GetLastStatus() == Gdiplus::Ok && decoded.GetWidth() > 0) {
      // A private copy, so the stream can go now.
      auto copy = std::make_unique<Gdiplus::Bitmap>(decoded.GetWidth(), decoded.GetHeight(), PixelFormat32bppPARGB);
      Gdiplus::Graphics g(copy.get());
      g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
      g.DrawImage(&decoded, 0, 0, decoded.GetWidth(), decoded.GetHeight());
      if (copy->GetLastStatus() == Gdiplus::Ok) result = std::move(copy);
    }
  }
  return result;
}

bool ReadLooseFile(const std::string& name, std::vector<uint8_t>* out) {
  lumora::ScopedFileHandle file(
      ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  DWORD size = ::GetFileSize(file.get(), nullptr);
  if (size == INVALID_FILE_SIZE || size >= (32u << 20)) return false;
  out->resize(size);
  DWORD got = 0;
  return size == 0 || (::ReadFile(file.get(), out->data(), size, &got, nullptr) && got == size);
}

}  // namespace

ImageCache::ImageCache(SkinSource* skin) : m_skin(skin) { EnsureGdiplus(); }
ImageCache::~ImageCache() = default;

Gdiplus::Bitmap* ImageCache::Get(const std::string& file) {
  auto found = m_bitmaps.find(file);
  if (found != m_bitmaps.end()) return found->second.get();
  std::vector<uint8_t> bytes;
  bool ok = m_skin && m_skin->Read(file, &bytes);
  if (!ok) {
    // Not in the skin: a file name relative to the current folder or absolute.
    std::string path = file;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    ok = ReadLooseFile(path, &bytes);
  }
  auto bitmap = ok ? Decode(bytes) : nullptr;
  Gdiplus::Bitmap* raw = bitmap.get();
  m_bitmaps[file] = std::move(bitmap);
  return raw;
}

SIZE ImageCache::GetSize(const std::string& descriptor) {
  ImageDescriptor d = ParseImageDescriptor(descriptor);
  Gdiplus::Bitmap* bitmap = d.file.empty() ? nullptr : Get(d.file);
  if (!bitmap) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(bitmap->GetWidth()), static_cast<LONG>(bitmap->GetHeight())};
}

bool ImageCache::Draw(HDC dc, const std::string& descriptor, const RECT& rect, const RECT* clip) {
  if (descriptor.empty()) return false;
  Gdiplus::Graphics g(dc);
  if (clip) g.SetClip(Gdiplus::Rect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top));
  return Draw(&g, descriptor, rect);
}

bool ImageCache::Draw(Gdiplus::Graphics* graphics, const std::string& descriptor, const RECT& rect) {
  if (descriptor.empty()) return false;
  Gdiplus::Graphics& g = *graphics;
  ImageDescriptor d = ParseImageDescriptor(descriptor);
  Gdiplus::Bitmap* bitmap = d.file.empty() ? nullptr : Get(d.file);
  if (!bitmap) return false;
  int sx = 0, sy = 0, sw = static_cast<int>(bitmap->GetWidth()), sh = static_cast<int>(bitmap->GetHeight());
  if (d.hasSource) {
    sx = d.source[0];
    sy = d.source[1];
    sw = d.source[2] - d.source[0];
    sh = d.source[3] - d.source[1];
  }
  RECT dest = rect;
  if (d.hasDest) {
    dest = RECT{rect.left + d.dest[0], rect.top + d.dest[1], rect.left + d.dest[2], rect.top + d.dest[3]};
  }
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;

  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.SetInterpolationMode(sw == dw && sh == dh ? Gdiplus::InterpolationModeNearestNeighbor
                                              : Gdiplus::InterpolationModeHighQualityBilinear);
  Gdiplus::ImageAttributes attributes;
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  auto blit = [&](int x, int y, int w, int h, int srcX, int srcY, int srcW, int srcH) {
    if (w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0) return;
    g.DrawImage(bitmap, Gdiplus::Rect(x, y, w, h), srcX, srcY, srcW, srcH, Gdiplus::UnitPixel, &attributes);
  };
  const int l = d.corner[0], t = d.corner[1], r = d.corner[2], b = d.corner[3];
  if (l + r >= sw || t + b >= sh || l + r > dw || t + b > dh || (l | t | r | b) == 0) {
    blit(dest.left, dest.top, dw, dh, sx, sy, sw, sh);
    return true;
  }
  // Nine slices: corners keep their size, edges and middle stretch.
  const int xs[4] = {dest.left, dest.left + l, dest.right - r, dest.right};
  const int ys[4] = {dest.top, dest.top + t, dest.bottom - b, dest.bottom};
  const int us[4] = {sx, sx + l, sx + sw - r, sx + sw};
  const int vs[4] = {sy, sy + t, sy + sh - b, sy + sh};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      blit(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row], us[col], vs[row], us[col + 1] - us[col],
           vs[row + 1] - vs[row]);
    }
  }
  return true;
}

}  // namespace ui
}  // namespace lumora
