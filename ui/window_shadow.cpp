/*
 * Draws and places the drop shadow, a layered, click-through popup that WindowShadow keeps beside
 * the skinned window. Follow puts it shadowSize pixels up and to the left of the window. It calls
 * Render only when the window's size differs from the size last drawn. Render fills a 32-bit pixel
 * section, either with a per-pixel fade from ShadowAlpha or with a nine-sliced picture, and hands
 * it to UpdateLayeredWindow.
 */
#include "ui/window_shadow.h"

#include <algorithm>
#include <cmath>

#include "common/unique_handle.h"
#include "ui/image_cache.h"

namespace lumora {
namespace ui {
namespace {

const wchar_t kShadowClass[] = L"LumoraWindowShadow";

bool RegisterShadowClass() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExW(instance, kShadowClass, &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = kShadowClass;
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

int ShadowAlpha(double distance, int size, int darkness, int sharpness) {
  // The result is 0 when there is no shadow or at size pixels or more from the edge; negative
  // distances count as 0.
  if (size <= 0 || distance >= size) return 0;
  darkness = std::clamp(darkness, 0, 255);
  sharpness = std::clamp(sharpness, 0, 255);
  const double rest = 1.0 - std::max(distance, 0.0) / size;
  // Sharpness 255 fades in a straight line; lower values fall off faster.
  const double exponent = 1.0 + (255 - sharpness) / 64.0;
  return static_cast<int>(std::lround(darkness * std::pow(rest, exponent)));
}

void WindowShadow::Create(HWND window, const WindowAttributes& attributes, ImageCache* images) {
  // A second Create replaces the earlier shadow.
  Destroy();
  if (!attributes.shadow || attributes.shadowSize <= 0 || !window) return;
  // A named picture that the cache reports with zero width counts as missing, and then no shadow
  // is made.
  if (!attributes.shadowImage.empty() && (!images || images->GetSize(attributes.shadowImage).cx == 0)) return;
  if (!RegisterShadowClass()) return;
  m_window = window;
  m_attributes = attributes;
  m_images = images;
  // A zero size forces the first Follow to render.
  m_renderedFor = SIZE{0, 0};
  // Owned like the window itself, so that it stays in the window's group.
  m_hwnd = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kShadowClass,
                             L"", WS_POPUP, 0, 0, 0, 0, ::GetWindow(window, GW_OWNER), nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
  Follow();
}

void WindowShadow::Destroy() {
  if (m_hwnd) ::DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_window = nullptr;
}

bool WindowShadow::Follow() {
  if (!m_hwnd || !::IsWindow(m_window)) return false;
  // A hidden, minimised or maximised window hides the shadow and reports false, so WindowProc
  // posts no restack.
  if (!::IsWindowVisible(m_window) || ::IsIconic(m_window) || ::IsZoomed(m_window)) {
    if (::IsWindowVisible(m_hwnd)) ::ShowWindow(m_hwnd, SW_HIDE);
    return false;
  }
  RECT rect;
  ::GetWindowRect(m_window, &rect);
  const int size = m_attributes.shadowSize;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const POINT origin{rect.left - size, rect.top - size};
  // A pure move skips rendering. Render already passes origin to UpdateLayeredWindow, so after a
  // render SetWindowPos only repeats the position.
  if (width != m_renderedFor.cx || height != m_renderedFor.cy) Render(origin, width, height);
  ::SetWindowPos(m_hwnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOZORDER);
  if (!::IsWindowVisible(m_hwnd)) ::ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
  return true;
}

void WindowShadow::Restack() {
  if (!m_hwnd || !::IsWindow(m_window) || !::IsWindowVisible(m_hwnd)) return;
  // Inserted after the window: right behind it.
  ::SetWindowPos(m_hwnd, m_window, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void WindowShadow::Render(POINT origin, int width, int height) {
  const int size = m_attributes.shadowSize;
  // The bitmap is the window plus size on every side: a 400x300 window with size 10 gives 420x320.
  const int w = width + 2 * size, h = height + 2 * size;
  if (width <= 0 || height <= 0) return;
  uint8_t* bits = nullptr;
  ScopedGdiObject bitmap(CreatePixelSection(w, h, &bits));
  ScopedMemoryDc memory(::CreateCompatibleDC(nullptr));
  if (!bitmap || !memory || !bits) return;
  auto* pixels = reinterpret_cast<uint32_t*>(bits);

  if (!m_attributes.shadowImage.empty()) {
    std::fill(pixels, pixels + static_cast<size_t>(w) * h, 0u);
    const RECT& c = m_attributes.shadowCorner;
    const std::string descriptor = "file='" + m_attributes.shadowImage + "' corner='" + std::to_string(c.left) + "," +
                                   std::to_string(c.top) + "," + std::to_string(c.right) + "," +
                                   std::to_string(c.bottom) + "'";
    // Blended over the cleared pixels, the DIB receives the picture's own
    // premultiplied pixels and alpha.
    ScopedSelectObject selected(memory.get(), bitmap.get());
    m_images->Draw(memory.get(), descriptor, RECT{0, 0, w, h});
  } else {
    const uint32_t color = m_attributes.shadowColor;
    // shadowColor is read as 0xRRGGBB.
    const int red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF, blue = color & 0xFF;
    for (int y = 0; y < h; ++y) {
      // The window covers rows size to size+height-1. dy is the distance in rows from that span:
      // with size 10, row 9 gives 1, row 0 gives 10, and rows inside give 0.
      const int dy = std::max({size - y, 0, y - (size + height - 1)});
      for (int x = 0; x < w; ++x) {
        // dx works the same way on columns. The distance passed on is sqrt(dx²+dy²) - 1, so a
        // pixel next to the edge gets distance 0 and full darkness. At size 10, row 0 with dx 0
        // gets distance 9.
        const int dx = std::max({size - x, 0, x - (size + width - 1)});
        // A ring: nothing under the window itself, so that the shadow never
        // darkens the window even where a system stacks it in front.
        const int alpha = (dx == 0 && dy == 0) ? 0
                                               : ShadowAlpha(std::sqrt(double(dx * dx + dy * dy)) - 1.0, size,
                                                             m_attributes.shadowDarkness, m_attributes.shadowSharpness);
        // Premultiplied, as UpdateLayeredWindow wants it.
        pixels[static_cast<size_t>(y) * w + x] = (static_cast<uint32_t>(alpha) << 24) |
                                                 (static_cast<uint32_t>(red * alpha / 255) << 16) |
                                                 (static_cast<uint32_t>(green * alpha / 255) << 8) |
                                                 static_cast<uint32_t>(blue * alpha / 255);
      }
    }
  }

  ScopedSelectObject selected(memory.get(), bitmap.get());
  POINT source{0, 0};
  SIZE extent{w, h};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // m_renderedFor changes only when the update succeeds, so a failed update is retried on the next
  // Follow.
  if (::UpdateLayeredWindow(m_hwnd, nullptr, &origin, &extent, memory.get(), &source, 0, &blend, ULW_ALPHA)) {
    m_renderedFor = SIZE{width, height};
  }
}

}  // namespace ui
}  // namespace lumora
