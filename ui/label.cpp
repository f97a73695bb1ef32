/*
 * Paints Label and Text. Both draw the control's background first. Label then draws one line cut
 * with an ellipsis. Text, only when its text is too wide for one line, wraps it inside the padding
 * and places the block by its vertical alignment.
 */
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

void Label::Paint(HDC dc) {
  Control::Paint(dc);
  uint32_t color = m_enabled ? m_textColor : m_disabledTextColor;
  PaintText(dc, m_rect, TextFormat(DT_LEFT, false) | DT_END_ELLIPSIS, color);
}

void Text::Paint(HDC dc) {
  int room = GetWidth() - m_textPadding.left - m_textPadding.right;
  // A limit of 100000 pixels measures the unwrapped width. Empty text, or text that fits the
  // padded width, goes through Label instead.
  if (m_text.empty() || MeasureText(100000).cx <= room) {
    Label::Paint(dc);
    return;
  }
  Control::Paint(dc);
  RECT box{m_rect.left + m_textPadding.left, m_rect.top + m_textPadding.top, m_rect.right - m_textPadding.right,
           m_rect.bottom - m_textPadding.bottom};
  lumora::ScopedSelectObject font(dc, m_manager->GetFont(m_font));
  RECT calc{0, 0, room, 0};
  UINT format = TextFormat(DT_LEFT, true);
  ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &calc, format | DT_CALCRECT);
  int height = calc.bottom - calc.top;
  // Example: a box 100 high with text 40 high moves down 30 for the middle and 60 for bottom.
  if (m_valign != "top") box.top += ((box.bottom - box.top) - height) / (m_valign == "bottom" ? 1 : 2);
  box.bottom = box.top + height;
  uint32_t color = m_enabled ? m_textColor : m_disabledTextColor;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &box, format);
}

}  // namespace ui
}  // namespace lumora
