// The base of every skin control: name, geometry, the common attributes and
// painting of background colour, background picture and text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/attribute_values.h"

namespace lumora {
namespace ui {

class Container;
class PaintManager;

// Accessible kinds of controls, mapped to MSAA roles by the accessibility layer.
enum class ControlKind { kOther, kPicture, kText, kButton, kOption, kEdit, kProgress, kRichEdit, kTabList };

class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual const char* GetClass() const { return "Control"; }
  virtual ControlKind GetKind() const;
  virtual Container* AsContainer() { return nullptr; }

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }

  // Text in the system ANSI code page; the wide forms are the stored text.
  std::string GetText() const;
  void SetText(const std::string& text);
  const std::wstring& GetTextW() const { return m_text; }
  virtual void SetTextW(const std::wstring& text);

  std::string GetToolTip() const;
  const std::wstring& GetToolTipW() const { return m_toolTip; }
  std::string GetUserData() const;
  void SetUserData(const std::string& data);

  bool IsEnabled() const { return m_enabled; }
  virtual void SetEnabled(bool enabled);
  bool IsVisible() const { return m_visible; }
  virtual void SetVisible(bool visible);
  // Visible itself, inside visible containers, on the selected tab page.
  bool IsReallyVisible() const;

  // Background picture, as a skin member or file name ("\\" or "/").
  std::string GetBkImage() const { return m_bkImage; }
  void SetBkImage(const std::string& image);
  uint32_t GetBkColor() const { return m_bkColor; }
  void SetBkColor(uint32_t argb);
  uint32_t GetTextColor() const { return m_textColor; }

  // Rectangle in client coordinates after layout.
  RECT GetPos() const { return m_rect; }
  // For a floating control, moves it: the new place is kept across layouts.
  void SetPos(const RECT& rect);
  int GetWidth() const { return m_rect.right - m_rect.left; }
  int GetHeight() const { return m_rect.bottom - m_rect.top; }
  bool IsFloat() const { return m_float; }
  const RECT& GetFloatPos() const { return m_floatPos; }
  const RECT& GetPadding() const { return m_padding; }
  int GetFixedWidth() const { return m_fixedWidth; }
  int GetFixedHeight() const { return m_fixedHeight; }

  Container* GetParent() const { return m_parent; }
  PaintManager* GetManager() const { return m_manager; }
  void SetOwner(PaintManager* manager, Container* parent);
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

  // Applies one attribute of a layout (value in UTF-8).
  virtual void SetAttribute(const std::string& name, const std::string& value);

  // The size the control wants inside `available`; 0 means "stretch".
  virtual SIZE EstimateSize(SIZE available);
  // Places the control (layout pass).
  virtual void Arrange(const RECT& rect);
  virtual void Paint(HDC dc);

  // Input. A control that takes clicks, keyboard focus or the mouse.
  virtual bool IsInteractive() const { return false; }
  virtual bool IsFocusable() const { return false; }
  virtual Control* FindControlAt(POINT pt);
  // Performs the control's action as a click would (notification first).
  virtual void Activate() {}
  virtual void OnMouseDown(POINT pt) {}
  virtual void OnMouseMove(POINT pt) {}
  virtual void OnMouseUp(POINT pt) {}
  virtual void OnMouseWheel(int delta) {}
  virtual void OnFocusChanged(bool focused) {}
  void SetHot(bool hot);
  void SetPushed(bool pushed);
  bool IsHot() const { return m_hot; }
  bool IsPushed() const { return m_pushed; }

  // Accessible value text (edit text, progress percentage); empty for none.
  virtual std::wstring GetAccessibleValue() const { return std::wstring(); }
  virtual bool IsChecked() const { return false; }

 protected:
  void Invalidate();
  void NeedLayout();
  void PaintImage(HDC dc, const std::string& image, const RECT& rect);
  void PaintText(HDC dc, const RECT& rect, UINT format, uint32_t color);
  UINT TextFormat(UINT defaultHorizontal, bool wordBreak) const;
  SIZE MeasureText(int maxWidth) const;

  std::string m_name;
  std::wstring m_text;
  std::wstring m_toolTip;
  std::wstring m_userData;
  std::string m_bkImage;
  uint32_t m_bkColor = 0;
  uint32_t m_textColor = 0xFF000000;
  uint32_t m_disabledTextColor = 0xFFA0A0A0;
  uint32_t m_hotTextColor = 0;
  int m_font = -1;
  std::string m_align;
  std::string m_valign;
  bool m_autoWidth = false;
  int m_maxWidth = 0;  // caps an automatic width; 0 for none
  RECT m_textPadding = {0, 0, 0, 0};
  RECT m_padding = {0, 0, 0, 0};
  RECT m_floatPos = {0, 0, 0, 0};
  bool m_float = false;
  int m_fixedWidth = 0;
  int m_fixedHeight = 0;
  bool m_enabled = true;
  bool m_visible = true;
  bool m_hot = false;
  bool m_pushed = false;
  RECT m_rect = {0, 0, 0, 0};
  Container* m_parent = nullptr;
  PaintManager* m_manager = nullptr;
  int m_index = -1;
};

// UTF-8 layout text to UTF-16.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace ui
}  // namespace lumora
