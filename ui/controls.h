// The leaf controls of the skins: label and text, button and option,
// progress bar, and the two text boxes (edit and read-only rich edit).
#pragma once

#include "ui/control.h"

#include "common/unique_handle.h"

namespace lumora {
namespace ui {

class Label : public Control {
 public:
  const char* GetClass() const override { return "Label"; }
  ControlKind GetKind() const override { return ControlKind::kText; }
  void Paint(HDC dc) override;
};

// Text wraps over several lines (centred as a block) when one line does not fit.
class Text : public Label {
 public:
  const char* GetClass() const override { return "Text"; }
  void Paint(HDC dc) override;
};

class Button : public Label {
 public:
  const char* GetClass() const override { return "Button"; }
  ControlKind GetKind() const override { return ControlKind::kButton; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void Paint(HDC dc) override;
  bool IsInteractive() const override { return true; }
  bool IsFocusable() const override { return true; }
  void Activate() override;
  void OnMouseDown(POINT pt) override;
  void OnMouseUp(POINT pt) override;

  void SetNormalImage(const std::string& image);
  void SetHotImage(const std::string& image);
  void SetPushedImage(const std::string& image);
  void SetDisabledImage(const std::string& image);
  const std::string& GetNormalImage() const { return m_normalImage; }
  const std::string& GetHotImage() const { return m_hotImage; }
  const std::string& GetPushedImage() const { return m_pushedImage; }
  const std::string& GetDisabledImage() const { return m_disabledImage; }

 protected:
  const std::string& StateImage() const;

  std::string m_normalImage;
  std::string m_hotImage;
  std::string m_pushedImage;
  std::string m_disabledImage;
};

// A check box: "click" is sent before the selection changes.
class Option : public Button {
 public:
  const char* GetClass() const override { return "Option"; }
  ControlKind GetKind() const override { return ControlKind::kOption; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void Paint(HDC dc) override;
  void Activate() override;
  bool IsSelected() const { return m_selected; }
  void Selected(bool selected);
  bool IsChecked() const override { return m_selected; }
  const std::string& GetSelectedImage() const { return m_selectedImage; }

 private:
  bool m_selected = false;
  std::string m_selectedImage;
  std::string m_selectedHotImage;
};

class Progress : public Control {
 public:
  const char* GetClass() const override { return "Progress"; }
  ControlKind GetKind() const override { return ControlKind::kProgress; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void Paint(HDC dc) override;
  int GetValue() const { return m_value; }
  void SetValue(int value);
  int GetMinValue() const { return m_min; }
  int GetMaxValue() const { return m_max; }
  std::wstring GetAccessibleValue() const override;
  const std::string& GetForeImage() const { return m_foreImage; }

 private:
  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  bool m_horizontal = true;
  std::string m_foreImage;
};

// A one-line text box hosted in a native EDIT window. User input sends
// "textchanged"; losing the focus sends "killfocus".
class Edit : public Control {
 public:
  ~Edit() override;
  const char* GetClass() const override { return "Edit"; }
  ControlKind GetKind() const override { return ControlKind::kEdit; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void SetTextW(const std::wstring& text) override;
  void SetEnabled(bool enabled) override;
  void Arrange(const RECT& rect) override;
  void Paint(HDC dc) override;
  bool IsInteractive() const override { return true; }
  bool IsFocusable() const override { return true; }
  void Activate() override;
  void OnMouseDown(POINT pt) override;
  void OnFocusChanged(bool focused) override;
  std::wstring GetAccessibleValue() const override { return m_text; }

  // Replaces the text as typing would (sends "textchanged").
  void TypeText(const std::wstring& text);
  HWND GetHostWindow() const { return m_host; }
  const std::string& GetNormalImage() const { return m_normalImage; }
  // Shows or hides the native window as the control's visibility requires.
  void SyncHost();
  // Called by the manager for the host's EN_CHANGE and EN_KILLFOCUS.
  void OnHostCommand(int code);
  HBRUSH OnHostColor(HDC dc);

 private:
  void CreateHost();
  static LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND m_host = nullptr;
  WNDPROC m_hostProc = nullptr;
  lumora::ScopedGdiObject m_hostBrush;  // background of the edit host, made on first use
  bool m_settingText = false;
  bool m_readOnly = false;
  int m_maxChars = 255;
  std::string m_normalImage;
  std::string m_hotImage;
  std::string m_disabledImage;
};

// A read-only, word-wrapped text panel with a skinned vertical scroll bar.
class RichEdit : public Control {
 public:
  const char* GetClass() const override { return "RichEdit"; }
  ControlKind GetKind() const override { return ControlKind::kRichEdit; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  void Arrange(const RECT& rect) override;
  void Paint(HDC dc) override;
  bool IsInteractive() const override { return true; }
  bool IsFocusable() const override { return true; }
  void OnMouseDown(POINT pt) override;
  void OnMouseMove(POINT pt) override;
  void OnMouseUp(POINT pt) override;
  void OnMouseWheel(int delta) override;
  std::wstring GetAccessibleValue() const override { return m_text; }
  // Scrolls by `pixels` (positive: down); keys and the wheel use it.
  void ScrollBy(int pixels);
  int GetScrollPos() const { return m_scroll; }
  int GetScrollRange() const;

 private:
  void UpdateContentHeight();
  RECT TextRect() const;
  RECT TrackRect() const;
  RECT ThumbRect() const;

  bool m_vscroll = false;
  int m_scroll = 0;
  int m_contentHeight = 0;
  bool m_dragging = false;
  int m_dragOffset = 0;
  int m_barWidth = 11;
  std::string m_trackImage;
  std::string m_trackHotImage;
  std::string m_thumbImage;
  std::string m_thumbHotImage;
  std::string m_thumbPushedImage;
};

}  // namespace ui
}  // namespace lumora
