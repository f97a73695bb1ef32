/*
 * A word-wrapped text box with its own optional vertical scrollbar drawn from pictures. Arrange
 * measures the wrapped text height and then re-clamps m_scroll. Paint draws the text shifted up by
 * m_scroll inside a clip, then the track and thumb. The mouse handlers drag the thumb, page by
 * clicks on the track, or scroll by the wheel, and every route goes through ScrollBy, which keeps
 * m_scroll between 0 and GetScrollRange.
 */
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

namespace {
constexpr int kMinThumb = 20;
}

void RichEdit::SetAttribute(const std::string& name, const std::string& value) {
  int v[1];
  if (name == "vscrollbar") {
    m_vscroll = ParseBool(value);
  } else if (name == "vscrollbar.width") {
    ParseInts(value, v, 1);
    if (v[0] > 0) m_barWidth = v[0];
  } else if (name == "vscrollbar.bkimage") {
    m_trackImage = value;
  } else if (name == "vscrollbar.bkhotimage") {
    m_trackHotImage = value;
  } else if (name == "vscrollbar.thumbnormalimage") {
    m_thumbImage = value;
  } else if (name == "vscrollbar.thumbhotimage") {
    m_thumbHotImage = value;
  } else if (name == "vscrollbar.thumbpushedimage") {
    m_thumbPushedImage = value;
  } else {
    Control::SetAttribute(name, value);
  }
}

RECT RichEdit::TextRect() const {
  RECT r{m_rect.left + m_textPadding.left, m_rect.top + m_textPadding.top, m_rect.right - m_textPadding.right,
         m_rect.bottom - m_textPadding.bottom};
  // With the scrollbar on, its width plus a 4-pixel gap comes off the right side of the text area.
  if (m_vscroll) r.right -= m_barWidth + 4;
  return r;
}

RECT RichEdit::TrackRect() const { return RECT{m_rect.right - m_barWidth, m_rect.top, m_rect.right, m_rect.bottom}; }

int RichEdit::GetScrollRange() const {
  RECT text = TextRect();
  // If the content is 300 pixels tall and the text area 120, the range is 180; text that fits
  // gives 0.
  int range = m_contentHeight - (text.bottom - text.top);
  return range > 0 ? range : 0;
}

RECT RichEdit::ThumbRect() const {
  RECT track = TrackRect();
  int trackH = track.bottom - track.top;
  int range = GetScrollRange();
  if (range <= 0 || m_contentHeight <= 0) return RECT{0, 0, 0, 0};
  // The thumb is the track height squared over the content height, kept between kMinThumb and the
  // whole track. A 120-pixel track over 300 pixels of content gives a 48-pixel thumb, placed (120
  // - 48) * m_scroll / range below the track top.
  int thumbH = static_cast<int>(static_cast<long long>(trackH) * (trackH) / (m_contentHeight > 0 ? m_contentHeight : 1));
  if (thumbH < kMinThumb) thumbH = kMinThumb;
  if (thumbH > trackH) thumbH = trackH;
  int top = track.top + static_cast<int>(static_cast<long long>(trackH - thumbH) * m_scroll / range);
  return RECT{track.left, top, track.right, top + thumbH};
}

void RichEdit::UpdateContentHeight() {
  if (!m_manager) return;
  RECT text = TextRect();
  // DT_CALCRECT wraps the text at the text area's width and writes the height it needs into
  // calc.bottom, using the control's font on a window DC.
  RECT calc{0, 0, text.right - text.left, 0};
  {
    lumora::ScopedWindowDc dc(m_manager->GetPaintWindow());
    lumora::ScopedSelectObject font(dc.get(), m_manager->GetFont(m_font));
    ::DrawTextW(dc.get(), m_text.c_str(), static_cast<int>(m_text.size()), &calc,
                DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  }
  m_contentHeight = calc.bottom - calc.top;
}

void RichEdit::Arrange(const RECT& rect) {
  m_rect = rect;
  UpdateContentHeight();
  // The layout or the text may have changed, so ScrollBy(0) pulls m_scroll back into the new
  // range.
  ScrollBy(0);
}

void RichEdit::ScrollBy(int pixels) {
  int pos = m_scroll + pixels;
  int range = GetScrollRange();
  if (pos > range) pos = range;
  if (pos < 0) pos = 0;
  if (pos != m_scroll) {
    m_scroll = pos;
    Invalidate();
  }
}

void RichEdit::Paint(HDC dc) {
  Control::Paint(dc);
  RECT text = TextRect();
  int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
  // The rectangle starts m_scroll pixels above the text area and ends below the content. The clip
  // set above decides what shows.
  RECT draw{text.left, text.top - m_scroll, text.right, text.top - m_scroll + m_contentHeight + 100};
  {
    lumora::ScopedSelectObject font(dc, m_manager->GetFont(m_font));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB((m_textColor >> 16) & 0xFF, (m_textColor >> 8) & 0xFF, m_textColor & 0xFF));
    ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &draw, DT_WORDBREAK | DT_NOPREFIX);
  }
  ::RestoreDC(dc, saved);
  // The bar is only painted when the content overflows.
  if (m_vscroll && GetScrollRange() > 0) {
    PaintImage(dc, m_hot && !m_trackHotImage.empty() ? m_trackHotImage : m_trackImage, TrackRect());
    const std::string* thumb = &m_thumbImage;
    // The pushed picture takes precedence over the hot one during a drag.
    if (m_dragging && !m_thumbPushedImage.empty()) thumb = &m_thumbPushedImage;
    else if (m_hot && !m_thumbHotImage.empty()) thumb = &m_thumbHotImage;
    PaintImage(dc, *thumb, ThumbRect());
  }
}

void RichEdit::OnMouseDown(POINT pt) {
  if (m_manager) m_manager->SetFocus(this);
  if (!m_vscroll) return;
  RECT thumb = ThumbRect();
  RECT track = TrackRect();
  if (::PtInRect(&thumb, pt)) {
    m_dragging = true;
    // The grab offset keeps the thumb under the same point of the cursor while dragging.
    m_dragOffset = pt.y - thumb.top;
    Invalidate();
  } else if (::PtInRect(&track, pt)) {
    RECT text = TextRect();
    // A click on the track away from the thumb pages by one text-area height toward the click.
    ScrollBy(pt.y < thumb.top ? -(text.bottom - text.top) : (text.bottom - text.top));
  }
}

void RichEdit::OnMouseMove(POINT pt) {
  if (!m_dragging) return;
  RECT track = TrackRect();
  RECT thumb = ThumbRect();
  int free = (track.bottom - track.top) - (thumb.bottom - thumb.top);
  if (free <= 0) return;
  int top = pt.y - m_dragOffset - track.top;
  // This maps the thumb's top within the free track to a scroll position. With 72 free pixels, a
  // range of 180 and a top of 36, the target is 90.
  int target = static_cast<int>(static_cast<long long>(top) * GetScrollRange() / free);
  ScrollBy(target - m_scroll);
}

void RichEdit::OnMouseUp(POINT pt) {
  if (m_dragging) {
    m_dragging = false;
    Invalidate();
  }
}

// One notch of WHEEL_DELTA scrolls 60 pixels, and a positive delta scrolls toward the top.
void RichEdit::OnMouseWheel(int delta) { ScrollBy(-delta * 3 * 20 / WHEEL_DELTA); }

}  // namespace ui
}  // namespace lumora
