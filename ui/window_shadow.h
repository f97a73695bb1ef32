// The drop shadow of a borderless skinned window, drawn by the kit: a
// click-through layered window of its own that sits right behind the window,
// reaches `shadowSize` pixels beyond it on every side and follows its
// position, size and visibility.
#pragma once

#include <windows.h>

#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

class ImageCache;

class WindowShadow {
 public:
  WindowShadow() = default;
  ~WindowShadow() { Destroy(); }
  WindowShadow(const WindowShadow&) = delete;
  WindowShadow& operator=(const WindowShadow&) = delete;

  // Makes the shadow of `window` as its layout asks ("showshadow" with a
  // "shadowsize"): faded from "shadowdarkness" by "shadowsharpness" in
  // "shadowcolor", or the "shadowimage" picture nine-sliced by
  // "shadowcorner". Nothing when the layout asks for no shadow or names a
  // picture the skin does not hold. `images` must outlive the shadow.
  void Create(HWND window, const WindowAttributes& attributes, ImageCache* images);
  // Moves the shadow with the window, or hides it while the window is
  // hidden, minimised or maximised. Called whenever the window's position
  // changes; true when the shadow is shown and should be restacked.
  bool Follow();
  // Puts the shadow right behind the window in the Z order. Called once the
  // window's own move has been completed (a posted kMsgRestack): inside
  // WM_WINDOWPOSCHANGED the system may still reorder the window itself.
  void Restack();
  static constexpr UINT kMsgRestack = WM_APP + 0x3A2;
  void Destroy();

  HWND GetHWND() const { return m_hwnd; }

 private:
  // Draws the shadow for a window of `width` x `height` and hands it to the
  // layered window at `origin`.
  void Render(POINT origin, int width, int height);

  HWND m_window = nullptr;
  HWND m_hwnd = nullptr;
  WindowAttributes m_attributes;
  ImageCache* m_images = nullptr;
  SIZE m_renderedFor = {0, 0};  // the window size the current picture fits
};

// Opacity (0..255) of the kit-drawn shadow `distance` pixels out from the
// window's edge (0 at the edge), for a shadow of `size` pixels.
int ShadowAlpha(double distance, int size, int darkness, int sharpness);

}  // namespace ui
}  // namespace lumora
