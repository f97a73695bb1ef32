// One per skinned window: owns the control tree, fonts, pictures and default
// styles; lays out and paints double-buffered; turns mouse and keyboard input
// into control states and notifications.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/attribute_values.h"
#include "ui/control.h"
#include "ui/skin_source.h"

namespace lumora {
namespace ui {

class Container;
class ImageCache;

// A notification from a control: "click", "textchanged", "killfocus",
// "setfocus", "selectchanged".
struct Notification {
  std::string sType;
  Control* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Window attributes of a layout's <Window> element.
struct WindowAttributes {
  SIZE size = {0, 0};
  RECT caption = {0, 0, 0, 0};
  SIZE roundCorner = {0, 0};
  SIZE minSize = {0, 0};
  RECT sizeBox = {0, 0, 0, 0};     // sizing borders (left, top, right, bottom)
  bool shadow = false;             // "showshadow"
  std::string shadowImage;         // a picture drawn nine-sliced as the shadow
  RECT shadowCorner = {0, 0, 0, 0};
  int shadowSize = 0;              // how far the shadow reaches out
  int shadowDarkness = 255;        // opacity next to the window, 0..255
  int shadowSharpness = 255;       // 255: a straight fade; lower: a softer one
  uint32_t shadowColor = 0xFF000000;
};

class PaintManager {
 public:
  // A posted message that clicks control number wParam (accessibility).
  static constexpr UINT kMsgActivateControl = WM_APP + 0x3A0;
  static constexpr UINT kMsgFocusControl = WM_APP + 0x3A1;

  PaintManager(HWND hwnd, std::shared_ptr<SkinSource> skin);
  ~PaintManager();
  PaintManager(const PaintManager&) = delete;
  PaintManager& operator=(const PaintManager&) = delete;

  HWND GetPaintWindow() const { return m_hwnd; }
  SkinSource* GetSkin() const { return m_skin.get(); }

  void SetRoot(std::unique_ptr<Control> root);
  Control* GetRoot() const { return m_root.get(); }
  // Every control in tree order; a control's index is its place here.
  const std::vector<Control*>& GetAllControls() const { return m_controls; }
  // The first control of that name in tree order.
  Control* FindControl(const std::string& name) const;
  // All controls of that name in tree order.
  std::vector<Control*> FindControls(const std::string& name) const;

  WindowAttributes& Attributes() { return m_attributes; }

  // Fonts: id -> font; the default is used for -1 and unknown ids.
  void AddFont(int id, const std::wstring& face, int size, bool bold, bool isDefault);
  HFONT GetFont(int id) const;
  // Default attribute lists by control class ("Button", "VScrollBar", ...).
  void AddDefault(const std::string& name, const std::string& value);
  const std::string* GetDefault(const std::string& name) const;

  ImageCache& Images() { return *m_images; }

  void SetNotifier(std::function<void(Notification&)> notifier) { m_notifier = std::move(notifier); }
  // Sends a notification to the window now.
  void SendNotify(Control* sender, const char* type, WPARAM wParam = 0, LPARAM lParam = 0);

  void NeedLayout();
  void Invalidate(const RECT& rect);
  void EnsureLayout();

  Control* GetFocus() const { return m_focus; }
  // Whether `control` draws a focus mark: it has the focus and got it from
  // the keyboard (or an assistive tool), not from a mouse click.
  bool ShowsFocusMark(const Control* control) const { return m_focus == control && m_focusFromKeyboard; }
  void SetFocus(Control* control, bool fromKeyboard = false);
  // Moves the focus to the next (or previous) enabled, visible, focusable control.
  void MoveFocus(bool backwards);
  // The control an Esc key acts on: the shown "closebtn".
  Control* FindShownControl(const std::string& name);

  // Handles a window message; returns true with `result` set when it did.
  bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Keys forwarded from native child windows (Tab, Enter, Esc).
  bool HandleKey(WPARAM key);
  // Whether a client point lies in the caption (drag) area.
  bool IsCaptionPoint(POINT pt);

 private:
  void Paint();
  void Collect(Control* control);
  void UpdateHot(POINT pt);
  // Shows the hot control's tooltip (a native tooltip window, made on first use).
  void UpdateToolTip();
  void RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND m_hwnd;
  std::shared_ptr<SkinSource> m_skin;
  std::unique_ptr<Control> m_root;
  std::vector<Control*> m_controls;
  WindowAttributes m_attributes;
  std::map<int, HFONT> m_fonts;
  HFONT m_defaultFont = nullptr;
  std::map<std::string, std::string> m_defaults;
  std::unique_ptr<ImageCache> m_images;
  std::function<void(Notification&)> m_notifier;
  bool m_needLayout = true;
  SIZE m_layoutSize = {0, 0};
  Control* m_hot = nullptr;
  Control* m_pushed = nullptr;
  Control* m_focus = nullptr;
  bool m_focusFromKeyboard = false;
  bool m_trackingMouse = false;
  HWND m_toolTip = nullptr;
  std::wstring m_toolTipText;
};

}  // namespace ui
}  // namespace lumora
