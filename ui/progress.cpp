/*
 * Holds a value between a minimum and a maximum and paints it as a bar. Paint draws the control's
 * own look first, then the fore picture cut off at the filled share of the rectangle, either from
 * the left edge or up from the bottom edge.
 */
#include "ui/controls.h"
#include "ui/image_cache.h"
#include "ui/paint_manager.h"

#include <string>

namespace lumora {
namespace ui {

void Progress::SetAttribute(const std::string& name, const std::string& value) {
  int v[1];
  if (name == "min") {
    ParseInts(value, v, 1);
    m_min = v[0];
  } else if (name == "max") {
    ParseInts(value, v, 1);
    m_max = v[0];
  } else if (name == "value") {
    ParseInts(value, v, 1);
    m_value = v[0];
  } else if (name == "hor") {
    m_horizontal = ParseBool(value);
  } else if (name == "foreimage") {
    m_foreImage = value;
  } else {
    Control::SetAttribute(name, value);
  }
}

// Out-of-range values are clamped, and an unchanged value skips the repaint.
void Progress::SetValue(int value) {
  if (value < m_min) value = m_min;
  if (value > m_max) value = m_max;
  if (value == m_value) return;
  m_value = value;
  Invalidate();
}

std::wstring Progress::GetAccessibleValue() const {
  int range = m_max - m_min;
  // With min 0, max 200 and value 25, this gives 25 * 100 / 200 = 12, so "12%".
  int percent = range > 0 ? (m_value - m_min) * 100 / range : 0;
  return std::to_wstring(percent) + L"%";
}

void Progress::Paint(HDC dc) {
  Control::Paint(dc);
  int range = m_max - m_min;
  // A value at or below min, or an empty range, draws no fill at all.
  if (range <= 0 || m_value <= m_min) return;
  RECT fill = m_rect;
  if (m_horizontal) {
    // For a 200-pixel-wide bar with min 0, max 50 and value 20, the fill runs from the left edge
    // to 200 * 20 / 50 = 80 pixels.
    fill.right = m_rect.left + static_cast<int>(static_cast<long long>(m_rect.right - m_rect.left) * (m_value - m_min) / range);
  } else {
    fill.top = m_rect.bottom - static_cast<int>(static_cast<long long>(m_rect.bottom - m_rect.top) * (m_value - m_min) / range);
  }
  // The fill picture is cut, not squeezed: the visible part keeps its scale.
  if (m_manager && !m_foreImage.empty()) m_manager->Images().Draw(dc, m_foreImage, m_rect, &fill);
}

}  // namespace ui
}  // namespace lumora
