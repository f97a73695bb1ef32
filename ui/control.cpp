/*
 * Implements the shared behaviour of skin controls: reading layout attributes, state setters that
 * ask the paint manager to repaint or lay out again, size estimation, and painting of background
 * colour, picture and text. Most setters return early when the value is unchanged, so setting the
 * same value again causes no redraw. Text is stored as UTF-16; the narrow accessors convert
 * through ToNarrow and ToWide, while layout attributes arrive as UTF-8 and go through Utf8ToWide.
 * Until SetOwner gives a manager, Invalidate, NeedLayout, PaintImage, PaintText and MeasureText do
 * nothing.
 */
#include "ui/control.h"

#include "common/strings.h"
#include "common/unique_handle.h"
#include "ui/container.h"
#include "ui/image_cache.h"
#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

// Converts in two passes: the first call only returns the UTF-16 length, and the second fills a
// buffer of that size. A failed first call (n of 0) gives an empty string. Because the size is
// passed explicitly, no terminator is counted or written.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

Control::Control() = default;
Control::~Control() = default;

// A control with a background picture reports itself as a picture to accessibility; otherwise it
// reports the generic kind.
ControlKind Control::GetKind() const {
  return m_bkImage.empty() ? ControlKind::kOther : ControlKind::kPicture;
}

std::string Control::GetText() const { return ToNarrow(m_text); }
void Control::SetText(const std::string& text) { SetTextW(ToWide(text)); }
void Control::SetTextW(const std::wstring& text) {
  if (m_text == text) return;
  m_text = text;
  // Only auto-width controls take their size from the text, so only they need a new layout when
  // the text changes.
  if (m_autoWidth) NeedLayout();
  Invalidate();
}

std::string Control::GetToolTip() const { return ToNarrow(m_toolTip); }
std::string Control::GetUserData() const { return ToNarrow(m_userData); }
void Control::SetUserData(const std::string& data) { m_userData = ToWide(data); }

void Control::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  // Clears hover and pressed state, so a control disabled while under the mouse or mid-click does
  // not keep that look.
  if (!enabled) {
    m_hot = false;
    m_pushed = false;
  }
  Invalidate();
}

void Control::SetVisible(bool visible) {
  if (m_visible == visible) return;
  m_visible = visible;
  // Goes through a new layout rather than a repaint alone, since showing or hiding a control can
  // move the controls around it.
  NeedLayout();
}

// Walks up the parent chain and returns false as soon as this control or an ancestor is hidden, or
// a parent reports the child as not shown. A control with no parent depends only on its own flag.
bool Control::IsReallyVisible() const {
  if (!m_visible) return false;
  if (!m_parent) return true;
  return m_parent->IsChildShown(this) && m_parent->IsReallyVisible();
}

void Control::SetBkImage(const std::string& image) {
  if (m_bkImage == image) return;
  m_bkImage = image;
  Invalidate();
}

void Control::SetBkColor(uint32_t argb) {
  m_bkColor = argb;
  Invalidate();
}

// Stores a floating control's place relative to its parent's current rectangle: with the parent at
// (100,50), the rect (110,60,210,90) becomes the float position (10,10,110,40).
void Control::SetPos(const RECT& rect) {
  if (m_float) {
    RECT origin = m_parent ? m_parent->GetPos() : RECT{0, 0, 0, 0};
    m_floatPos = RECT{rect.left - origin.left, rect.top - origin.top, rect.right - origin.left,
                      rect.bottom - origin.top};
  }
  // The old rectangle is invalidated before the move and the new one after it, so both the
  // uncovered area and the new area are repainted.
  Invalidate();
  m_rect = rect;
  Invalidate();
  NeedLayout();
}

void Control::SetOwner(PaintManager* manager, Container* parent) {
  m_manager = manager;
  m_parent = parent;
}

void Control::Invalidate() {
  if (m_manager) m_manager->Invalidate(m_rect);
}

void Control::NeedLayout() {
  if (m_manager) m_manager->NeedLayout();
}

void Control::SetHot(bool hot) {
  if (m_hot == hot) return;
  m_hot = hot;
  Invalidate();
}

void Control::SetPushed(bool pushed) {
  if (m_pushed == pushed) return;
  m_pushed = pushed;
  Invalidate();
}

// Writes the fields directly and asks for no repaint or layout, unlike the setters. Unknown names
// are ignored.
void Control::SetAttribute(const std::string& name, const std::string& value) {
  int v[4];
  if (name == "name") {
    m_name = value;
  } else if (name == "pos") {
    // Takes left, top, right and bottom, and derives the fixed size from them: "10,20,110,50"
    // gives width 100 and height 30.
    ParseInts(value, v, 4);
    m_floatPos = RECT{v[0], v[1], v[2], v[3]};
    m_fixedWidth = v[2] - v[0];
    m_fixedHeight = v[3] - v[1];
  } else if (name == "float") {
    m_float = ParseBool(value);
  } else if (name == "width") {
    ParseInts(value, v, 1);
    m_fixedWidth = v[0];
  } else if (name == "height") {
    ParseInts(value, v, 1);
    m_fixedHeight = v[0];
  } else if (name == "padding") {
    ParseInts(value, v, 4);
    m_padding = RECT{v[0], v[1], v[2], v[3]};
  } else if (name == "bkimage") {
    m_bkImage = value;
  } else if (name == "bkcolor") {
    ParseColor(value, &m_bkColor);
  } else if (name == "text") {
    m_text = Utf8ToWide(value);
  } else if (name == "textcolor") {
    ParseColor(value, &m_textColor);
  } else if (name == "disabledtextcolor") {
    ParseColor(value, &m_disabledTextColor);
  } else if (name == "hottextcolor") {
    ParseColor(value, &m_hotTextColor);
  } else if (name == "textpadding") {
    ParseInts(value, v, 4);
    m_textPadding = RECT{v[0], v[1], v[2], v[3]};
  } else if (name == "align") {
    m_align = value;
  } else if (name == "valign") {
    m_valign = value;
  } else if (name == "font") {
    ParseInts(value, v, 1);
    m_font = v[0];
  } else if (name == "tooltip") {
    m_toolTip = Utf8ToWide(value);
  } else if (name == "enabled") {
    m_enabled = ParseBool(value);
  } else if (name == "visible") {
    m_visible = ParseBool(value);
  } else if (name == "userdata") {
    m_userData = Utf8ToWide(value);
  } else if (name == "autocalcwidth") {
    m_autoWidth = ParseBool(value);
  } else if (name == "maxwidth") {
    ParseInts(value, v, 1);
    m_maxWidth = v[0];
  }
}

// Starts from the fixed size, where 0 means stretch. For auto width, it measures the text as one
// line, using a 10000-pixel limit when no width is available, and adds the horizontal text
// padding. Text 80 wide with padding 4 and 4 gives 88, which a maxwidth of 60 cuts to 60. The
// height stays fixed.
SIZE Control::EstimateSize(SIZE available) {
  SIZE size{m_fixedWidth, m_fixedHeight};
  if (m_autoWidth) {
    SIZE text = MeasureText(available.cx > 0 ? available.cx : 10000);
    size.cx = text.cx + m_textPadding.left + m_textPadding.right;
    if (m_maxWidth > 0 && size.cx > m_maxWidth) size.cx = m_maxWidth;
  }
  return size;
}

void Control::Arrange(const RECT& rect) { m_rect = rect; }

void Control::Paint(HDC dc) {
  // Fills only when the alpha byte is nonzero, and then opaquely, because alpha is otherwise
  // ignored: 0xFF336699 fills RGB(0x33,0x66,0x99), while 0x00336699 paints nothing.
  if (m_bkColor & 0xFF000000u) {
    lumora::ScopedGdiObject brush(
        ::CreateSolidBrush(RGB((m_bkColor >> 16) & 0xFF, (m_bkColor >> 8) & 0xFF, m_bkColor & 0xFF)));
    ::FillRect(dc, &m_rect, static_cast<HBRUSH>(brush.get()));
  }
  // Drawn after the colour, so the picture lies on top of it.
  if (!m_bkImage.empty()) PaintImage(dc, m_bkImage, m_rect);
}

void Control::PaintImage(HDC dc, const std::string& image, const RECT& rect) {
  if (m_manager && !image.empty()) m_manager->Images().Draw(dc, image, rect);
}

// An align value other than center, right or left (including empty) falls back to
// defaultHorizontal. Vertical alignment is set only in single-line mode, because DrawText honours
// DT_VCENTER and DT_BOTTOM only with DT_SINGLELINE.
UINT Control::TextFormat(UINT defaultHorizontal, bool wordBreak) const {
  UINT format = DT_NOPREFIX;
  if (m_align == "center") format |= DT_CENTER;
  else if (m_align == "right") format |= DT_RIGHT;
  else if (m_align == "left") format |= DT_LEFT;
  else format |= defaultHorizontal;
  if (wordBreak) {
    format |= DT_WORDBREAK;
  } else {
    format |= DT_SINGLELINE;
    if (m_valign == "top") format |= DT_TOP;
    else if (m_valign == "bottom") format |= DT_BOTTOM;
    else format |= DT_VCENTER;
  }
  return format;
}

void Control::PaintText(HDC dc, const RECT& rect, UINT format, uint32_t color) {
  if (m_text.empty() || !m_manager) return;
  // The text is drawn inside the given rectangle shrunk by the text padding on each side.
  RECT r{rect.left + m_textPadding.left, rect.top + m_textPadding.top, rect.right - m_textPadding.right,
         rect.bottom - m_textPadding.bottom};
  lumora::ScopedSelectObject font(dc, m_manager->GetFont(m_font));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &r, format);
}

SIZE Control::MeasureText(int maxWidth) const {
  SIZE size{0, 0};
  if (m_text.empty() || !m_manager) return size;
  // With DT_CALCRECT, DrawText draws nothing and instead adjusts r to the text's extent.
  // Single-line mode means the height returned is that of one line.
  RECT r{0, 0, maxWidth, 0};
  {
    // A DC of the paint window is taken here because measuring also happens outside WM_PAINT, when
    // no paint DC exists.
    lumora::ScopedWindowDc dc(m_manager->GetPaintWindow());
    lumora::ScopedSelectObject font(dc.get(), m_manager->GetFont(m_font));
    ::DrawTextW(dc.get(), m_text.c_str(), static_cast<int>(m_text.size()), &r,
                DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  }
  size.cx = r.right - r.left;
  size.cy = r.bottom - r.top;
  return size;
}

Control* Control::FindControlAt(POINT pt) {
  // Checks only the control's own visible flag, not IsReallyVisible, and also returns disabled
  // controls.
  if (!m_visible || !::PtInRect(&m_rect, pt)) return nullptr;
  return this;
}

}  // namespace ui
}  // namespace lumora
