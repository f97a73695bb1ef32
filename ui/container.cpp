/*
 * Lays out and paints a tree of controls. Arrange stores the outer rect, shrinks it by the inset,
 * and has ArrangeChildren place the non-floating children: stacked for Container, in a column or
 * row of fixed and stretching shares for VerticalLayout and HorizontalLayout, and as full-size
 * pages for TabLayout. Floating children are then placed at offsets from the outer top-left. Paint
 * and FindControlAt skip children that are invisible or rejected by IsChildShown, which is how
 * TabLayout shows one page at a time.
 */
#include "ui/container.h"

#include <string>

#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

// A container counts as a picture only when it is a leaf showing an image.
ControlKind Container::GetKind() const { return m_children.empty() ? Control::GetKind() : ControlKind::kOther; }

// The child is given its manager and parent before the container takes ownership of it.
void Container::Add(std::unique_ptr<Control> child) {
  child->SetOwner(m_manager, this);
  m_children.push_back(std::move(child));
}

Control* Container::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

void Container::SetAttribute(const std::string& name, const std::string& value) {
  int v[4];
  // The inset is read as left, top, right, bottom, with missing numbers left at 0 by ParseInts.
  if (name == "inset") {
    ParseInts(value, v, 4);
    m_inset = RECT{v[0], v[1], v[2], v[3]};
  } else if (name == "childpadding") {
    ParseInts(value, v, 1);
    m_childPadding = v[0];
  } else {
    Control::SetAttribute(name, value);
  }
}

void Container::Arrange(const RECT& rect) {
  m_rect = rect;
  RECT inner{rect.left + m_inset.left, rect.top + m_inset.top, rect.right - m_inset.right,
             rect.bottom - m_inset.bottom};
  ArrangeChildren(inner);
  ArrangeFloating();
}

// A plain container stacks its children on top of each other.
void Container::ArrangeChildren(const RECT& inner) {
  for (auto& child : m_children) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    SIZE want = child->EstimateSize(SIZE{inner.right - inner.left, inner.bottom - inner.top});
    RECT r{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom};
    // A positive estimated size fixes that dimension from the padded top-left corner; zero or less
    // fills the padded area.
    if (want.cx > 0) r.right = r.left + want.cx;
    if (want.cy > 0) r.bottom = r.top + want.cy;
    child->Arrange(r);
  }
}

void Container::ArrangeFloating() {
  for (auto& child : m_children) {
    if (!child->IsVisible() || !child->IsFloat()) continue;
    const RECT& f = child->GetFloatPos();
    // Float positions are offsets from the outer rect, ignoring the inset. A container at (100,50)
    // with a float position of 10,10,60,40 places the child at (110,60)-(160,90).
    child->Arrange(RECT{m_rect.left + f.left, m_rect.top + f.top, m_rect.left + f.right, m_rect.top + f.bottom});
  }
}

void Container::Paint(HDC dc) {
  RECT clip;
  // When the clip box is empty, painting proceeds; otherwise a container outside the clip box
  // skips its whole subtree.
  if (::GetClipBox(dc, &clip) != NULLREGION) {
    RECT overlap;
    if (!::IntersectRect(&overlap, &clip, &m_rect)) return;
  }
  Control::Paint(dc);
  for (auto& child : m_children) {
    if (child->IsVisible() && IsChildShown(child.get())) child->Paint(dc);
  }
}

Control* Container::FindControlAt(POINT pt) {
  if (!m_visible || !::PtInRect(&m_rect, pt)) return nullptr;
  // Later children paint on top, so they are asked first.
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    Control* child = it->get();
    if (!child->IsVisible() || !IsChildShown(child)) continue;
    if (Control* hit = child->FindControlAt(pt)) return hit;
  }
  // A point inside the container that hits no shown child returns the container itself.
  return this;
}

// Works in two passes: the first sums padding, fixed heights and gaps, and the second deals the
// remaining height to stretching children. For example, with a height of 300, children wanting 50,
// 0 and 0 and a gap of 10, the fixed total is 70, leaving 230, so each stretching child gets 115.
// With 231 left, the first gets 115 and the last gets 116.
void VerticalLayout::ArrangeChildren(const RECT& inner) {
  const int width = inner.right - inner.left;
  const int height = inner.bottom - inner.top;
  int fixedTotal = 0;
  int stretchCount = 0;
  int visibleCount = 0;
  std::vector<SIZE> wants(m_children.size());
  for (size_t i = 0; i < m_children.size(); ++i) {
    Control* child = m_children[i].get();
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    wants[i] = child->EstimateSize(SIZE{width - pad.left - pad.right, height});
    fixedTotal += pad.top + pad.bottom;
    if (wants[i].cy > 0) fixedTotal += wants[i].cy;
    else ++stretchCount;
    ++visibleCount;
  }
  if (visibleCount > 1) fixedTotal += m_childPadding * (visibleCount - 1);
  int remaining = height - fixedTotal;
  int y = inner.top;
  for (size_t i = 0; i < m_children.size(); ++i) {
    Control* child = m_children[i].get();
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    int h = wants[i].cy;
    if (h <= 0) {
      // When nothing remains, stretching children get a height of 0.
      h = stretchCount > 0 && remaining > 0 ? remaining / stretchCount : 0;
      remaining -= h;
      --stretchCount;
    }
    int w = wants[i].cx > 0 ? wants[i].cx : width - pad.left - pad.right;
    y += pad.top;
    child->Arrange(RECT{inner.left + pad.left, y, inner.left + pad.left + w, y + h});
    y += h + pad.bottom + m_childPadding;
  }
}

// The same two passes as VerticalLayout, along the width; for example, a width of 300 with
// children wanting 0 and 100 and no padding gives the first child 200.
void HorizontalLayout::ArrangeChildren(const RECT& inner) {
  const int width = inner.right - inner.left;
  const int height = inner.bottom - inner.top;
  int fixedTotal = 0;
  int stretchCount = 0;
  int visibleCount = 0;
  std::vector<SIZE> wants(m_children.size());
  for (size_t i = 0; i < m_children.size(); ++i) {
    Control* child = m_children[i].get();
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    wants[i] = child->EstimateSize(SIZE{width, height - pad.top - pad.bottom});
    fixedTotal += pad.left + pad.right;
    if (wants[i].cx > 0) fixedTotal += wants[i].cx;
    else ++stretchCount;
    ++visibleCount;
  }
  if (visibleCount > 1) fixedTotal += m_childPadding * (visibleCount - 1);
  int remaining = width - fixedTotal;
  int x = inner.left;
  for (size_t i = 0; i < m_children.size(); ++i) {
    Control* child = m_children[i].get();
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    int w = wants[i].cx;
    if (w <= 0) {
      w = stretchCount > 0 && remaining > 0 ? remaining / stretchCount : 0;
      remaining -= w;
      --stretchCount;
    }
    int h = wants[i].cy > 0 ? wants[i].cy : height - pad.top - pad.bottom;
    x += pad.left;
    child->Arrange(RECT{x, inner.top + pad.top, x + w, inner.top + pad.top + h});
    x += w + pad.right + m_childPadding;
  }
}

// An out-of-range index returns false and changes nothing; reselecting the current index returns
// true without requesting a layout.
bool TabLayout::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  if (index != m_selected) {
    m_selected = index;
    NeedLayout();
  }
  return true;
}

bool TabLayout::IsChildShown(const Control* child) const {
  // If m_selected is out of range, GetItemAt returns null, so no child is shown.
  return GetItemAt(m_selected) == child;
}

void TabLayout::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "selectedid") {
    int v[1];
    ParseInts(value, v, 1);
    // The value is stored as given; IsChildShown then shows nothing if it is out of range.
    m_selected = v[0];
  } else {
    Container::SetAttribute(name, value);
  }
}

std::wstring TabLayout::GetAccessibleValue() const { return std::to_wstring(m_selected); }

void TabLayout::ArrangeChildren(const RECT& inner) {
  // Every page fills the layout; only the selected one shows.
  for (auto& child : m_children) {
    // Unlike the other layouts, visibility is not checked, so hidden pages are still arranged.
    if (child->IsFloat()) continue;
    const RECT& pad = child->GetPadding();
    child->Arrange(RECT{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                        inner.bottom - pad.bottom});
  }
}

}  // namespace ui
}  // namespace lumora
