/*
 * Buttons draw one of four state images with centred text and send "click" when activated; Option
 * adds a selected flag that toggles on activation and has its own images. The m_enabled, m_hot and
 * m_pushed flags decide which image StateImage returns. A mouse press sets pushed, and the release
 * clears it and activates only if the press began on this button and the release lands inside its
 * rect.
 */
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

// Names not handled here go to Label. Unlike the setters below, this does not invalidate.
void Button::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "normalimage") m_normalImage = value;
  else if (name == "hotimage") m_hotImage = value;
  else if (name == "pushedimage") m_pushedImage = value;
  else if (name == "disabledimage") m_disabledImage = value;
  else Label::SetAttribute(name, value);
}

void Button::SetNormalImage(const std::string& image) {
  m_normalImage = image;
  Invalidate();
}
void Button::SetHotImage(const std::string& image) {
  m_hotImage = image;
  Invalidate();
}
void Button::SetPushedImage(const std::string& image) {
  m_pushedImage = image;
  Invalidate();
}
void Button::SetDisabledImage(const std::string& image) {
  m_disabledImage = image;
  Invalidate();
}

// Priority is disabled, then pushed, then hot, then normal, and any empty state image falls back
// to the normal one. The pushed image needs hot as well: when the pointer is dragged off while
// pressed, hot is false and the normal image shows.
const std::string& Button::StateImage() const {
  if (!m_enabled && !m_disabledImage.empty()) return m_disabledImage;
  if (m_enabled && m_pushed && m_hot && !m_pushedImage.empty()) return m_pushedImage;
  if (m_enabled && m_hot && !m_hotImage.empty()) return m_hotImage;
  return m_normalImage;
}

void Button::Paint(HDC dc) {
  Control::Paint(dc);
  PaintImage(dc, StateImage(), m_rect);
  // A hot text colour of 0 counts as unset, so the normal colour is used.
  uint32_t color = !m_enabled ? m_disabledTextColor : (m_hot && m_hotTextColor ? m_hotTextColor : m_textColor);
  PaintText(dc, m_rect, TextFormat(DT_CENTER, false), color);
  if (m_manager && m_manager->ShowsFocusMark(this) && m_enabled) {
    RECT focus = m_rect;
    ::InflateRect(&focus, -2, -2);
    // If the shrunk rect is narrower than 8 pixels, the full rect is used instead; a 10-pixel
    // button would shrink to 6, so it keeps all 10.
    if (focus.right - focus.left < 8) focus = m_rect;
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::DrawFocusRect(dc, &focus);
  }
}

void Button::Activate() {
  if (!m_enabled || !m_manager) return;
  m_manager->SendNotify(this, "click");
}

void Button::OnMouseDown(POINT pt) { SetPushed(true); }

void Button::OnMouseUp(POINT pt) {
  // Pushed state is captured before SetPushed clears it, so only a press that began here can
  // activate.
  bool wasPushed = m_pushed;
  SetPushed(false);
  if (wasPushed && m_enabled && ::PtInRect(&m_rect, pt)) Activate();
}

void Option::SetAttribute(const std::string& name, const std::string& value) {
  // Setting "selected" here changes the flag without sending "selectchanged", unlike Selected.
  if (name == "selected") m_selected = ParseBool(value);
  else if (name == "selectedimage") m_selectedImage = value;
  else if (name == "selectedhotimage") m_selectedHotImage = value;
  else Button::SetAttribute(name, value);
}

// Setting the same value does nothing, so no duplicate "selectchanged" is sent.
void Option::Selected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  Invalidate();
  if (m_manager) m_manager->SendNotify(this, "selectchanged");
}

void Option::Activate() {
  if (!m_enabled || !m_manager) return;
  // Handlers see the state from before the click.
  m_manager->SendNotify(this, "click");
  // Activation toggles the flag, so activating a selected option clears it. "click" is sent before
  // "selectchanged".
  Selected(!m_selected);
}

void Option::Paint(HDC dc) {
  if (!m_selected) {
    Button::Paint(dc);
    return;
  }
  Control::Paint(dc);
  // Uses the selected-hot image while hot, otherwise the selected image; if the chosen image is
  // empty, the unselected StateImage is used.
  const std::string& image = (m_hot && !m_selectedHotImage.empty()) ? m_selectedHotImage : m_selectedImage;
  PaintImage(dc, image.empty() ? StateImage() : image, m_rect);
  // While selected, the hot text colour is not used.
  PaintText(dc, m_rect, TextFormat(DT_CENTER, false), m_enabled ? m_textColor : m_disabledTextColor);
  if (m_manager && m_manager->ShowsFocusMark(this) && m_enabled) {
    RECT focus = m_rect;
    ::InflateRect(&focus, 2, 2);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::DrawFocusRect(dc, &focus);
  }
}

}  // namespace ui
}  // namespace lumora
