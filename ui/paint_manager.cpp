/*
 * Runs one window's control tree. It owns the root, a flat preorder list of every control, the
 * fonts, the default styles, an image cache and a tooltip, and it turns window messages into
 * control calls. SetRoot flattens the tree and marks layout as needed. EnsureLayout arranges the
 * tree lazily before painting, hit testing and focus moves. Mouse input tracks a hot control under
 * the pointer and a pushed control that holds capture from button down to button up; keys go
 * through HandleKey.
 */
#include "ui/paint_manager.h"

#include <commctrl.h>

#include "ui/accessible.h"
#include "ui/container.h"
#include "ui/controls.h"
#include "ui/image_cache.h"

namespace lumora {
namespace ui {

namespace {

// A click on a non-interactive child lands on its nearest interactive ancestor; the result is null
// when there is none.
Control* InteractiveAncestor(Control* control) {
  while (control && !control->IsInteractive()) control = control->GetParent();
  return control;
}

Edit* EditForHost(const std::vector<Control*>& controls, HWND host) {
  if (!host) return nullptr;
  for (Control* c : controls) {
    if (c->GetKind() == ControlKind::kEdit) {
      auto* edit = static_cast<Edit*>(c);
      if (edit->GetHostWindow() == host) return edit;
    }
  }
  return nullptr;
}

}  // namespace

PaintManager::PaintManager(HWND hwnd, std::shared_ptr<SkinSource> skin)
    : m_hwnd(hwnd), m_skin(std::move(skin)), m_images(std::make_unique<ImageCache>(m_skin.get())) {}

PaintManager::~PaintManager() {
  if (m_toolTip && ::IsWindow(m_toolTip)) ::DestroyWindow(m_toolTip);
  m_root.reset();
  for (auto& font : m_fonts) ::DeleteObject(font.second);
}

void PaintManager::Collect(Control* control) {
  // The index is the control's position in m_controls, in preorder (a container comes before its
  // children). kMsgActivateControl and kMsgFocusControl take this index as wParam.
  control->SetIndex(static_cast<int>(m_controls.size()));
  m_controls.push_back(control);
  if (Container* container = control->AsContainer()) {
    for (int i = 0; i < container->GetCount(); ++i) {
      Control* child = container->GetItemAt(i);
      // Each child gets this manager and its container as parent before its own children are
      // collected.
      child->SetOwner(this, container);
      Collect(child);
    }
  }
}

void PaintManager::SetRoot(std::unique_ptr<Control> root) {
  m_root = std::move(root);
  m_controls.clear();
  if (m_root) {
    m_root->SetOwner(this, nullptr);
    Collect(m_root.get());
  }
  NeedLayout();
}

Control* PaintManager::FindControl(const std::string& name) const {
  for (Control* c : m_controls) {
    if (c->GetName() == name) return c;
  }
  return nullptr;
}

std::vector<Control*> PaintManager::FindControls(const std::string& name) const {
  std::vector<Control*> found;
  for (Control* c : m_controls) {
    if (c->GetName() == name) found.push_back(c);
  }
  return found;
}

void PaintManager::AddFont(int id, const std::wstring& face, int size, bool bold, bool isDefault) {
  // A negative height asks GDI for that character height in pixels rather than a cell height.
  HFONT font = ::CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             face.c_str());
  if (!font) return;
  auto existing = m_fonts.find(id);
  if (existing != m_fonts.end()) {
    // Clearing the default first keeps it from pointing at the deleted font. Example: replacing
    // the default id 0 with a non-default font leaves no default, so the last line makes the new
    // font the default.
    if (m_defaultFont == existing->second) m_defaultFont = nullptr;
    ::DeleteObject(existing->second);
  }
  m_fonts[id] = font;
  if (isDefault || !m_defaultFont) m_defaultFont = font;
}

// Falls back from the requested id to the default font, then to the stock GUI font, so an unknown
// id still draws with some font.
HFONT PaintManager::GetFont(int id) const {
  auto found = m_fonts.find(id);
  if (found != m_fonts.end()) return found->second;
  if (m_defaultFont) return m_defaultFont;
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void PaintManager::AddDefault(const std::string& name, const std::string& value) { m_defaults[name] = value; }

const std::string* PaintManager::GetDefault(const std::string& name) const {
  auto found = m_defaults.find(name);
  return found == m_defaults.end() ? nullptr : &found->second;
}

void PaintManager::SendNotify(Control* sender, const char* type, WPARAM wParam, LPARAM lParam) {
  if (!m_notifier) return;
  Notification msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // A copy: the handler may replace the notifier or end the window.
  auto notifier = m_notifier;
  notifier(msg);
}

void PaintManager::NeedLayout() {
  // Layout is not done now; it waits for EnsureLayout, and the repaint makes sure that call comes.
  m_needLayout = true;
  if (m_hwnd) ::InvalidateRect(m_hwnd, nullptr, FALSE);
}

void PaintManager::Invalidate(const RECT& rect) {
  if (m_hwnd) ::InvalidateRect(m_hwnd, &rect, FALSE);
}

void PaintManager::EnsureLayout() {
  if (!m_root || !m_hwnd) return;
  RECT client;
  ::GetClientRect(m_hwnd, &client);
  SIZE size{client.right, client.bottom};
  // Relayout happens only when it was marked or when the client size changed.
  if (!m_needLayout && size.cx == m_layoutSize.cx && size.cy == m_layoutSize.cy) return;
  m_needLayout = false;
  m_layoutSize = size;
  m_root->Arrange(client);
  for (Control* c : m_controls) {
    if (c->GetKind() == ControlKind::kEdit) static_cast<Edit*>(c)->SyncHost();
  }
  // A layout may hide or disable the focused control, or hide the hot one. They are let go so that
  // keys and hover do not reach a control that is not shown.
  if (m_focus && (!m_focus->IsReallyVisible() || !m_focus->IsEnabled())) m_focus = nullptr;
  if (m_hot && !m_hot->IsReallyVisible()) {
    m_hot->SetHot(false);
    m_hot = nullptr;
  }
}

void PaintManager::Paint() {
  EnsureLayout();
  lumora::ScopedPaint paint(m_hwnd);
  RECT client;
  ::GetClientRect(m_hwnd, &client);
  if (client.right <= 0 || client.bottom <= 0 || !m_root) return;
  // Everything is drawn off screen first, then copied in one go. The
  // bitmap is selected out of the memory DC before either is deleted.
  lumora::ScopedMemoryDc memory(::CreateCompatibleDC(paint.dc()));
  lumora::ScopedGdiObject bitmap(::CreateCompatibleBitmap(paint.dc(), client.right, client.bottom));
  if (!memory || !bitmap) return;
  lumora::ScopedSelectObject selected(memory.get(), bitmap.get());
  // Only the invalid rectangle is cleared, drawn and copied. The clip keeps controls from drawing
  // outside it.
  const RECT& area = paint.info().rcPaint;
  ::IntersectClipRect(memory.get(), area.left, area.top, area.right, area.bottom);
  HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(memory.get(), &area, white);
  m_root->Paint(memory.get());
  ::BitBlt(paint.dc(), area.left, area.top, area.right - area.left, area.bottom - area.top, memory.get(), area.left,
           area.top, SRCCOPY);
}

void PaintManager::UpdateHot(POINT pt) {
  // Disabled controls are never hot. A change of hot control also refreshes the tooltip.
  Control* hit = m_root ? InteractiveAncestor(m_root->FindControlAt(pt)) : nullptr;
  if (hit && !hit->IsEnabled()) hit = nullptr;
  if (hit == m_hot) return;
  if (m_hot) m_hot->SetHot(false);
  m_hot = hit;
  if (m_hot) m_hot->SetHot(true);
  UpdateToolTip();
}

void PaintManager::UpdateToolTip() {
  // A single tool, id 1, covers this window; its rectangle and text follow the hot control. The
  // tooltip window is made only when some control first has text.
  std::wstring text = m_hot ? m_hot->GetToolTipW() : std::wstring();
  if (!m_toolTip) {
    if (text.empty()) return;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    m_toolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hwnd, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!m_toolTip) return;
    TTTOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = m_hwnd;
    info.uId = 1;
    info.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  TTTOOLINFOW info = {};
  info.cbSize = sizeof(info);
  info.hwnd = m_hwnd;
  info.uId = 1;
  m_toolTipText = text;
  info.lpszText = const_cast<wchar_t*>(m_toolTipText.c_str());
  // With no text the tool rectangle is empty, so nothing triggers it, and TTM_POP hides a tip
  // already shown.
  info.rect = m_hot && !text.empty() ? m_hot->GetPos() : RECT{0, 0, 0, 0};
  ::SendMessageW(m_toolTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
  ::SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  if (text.empty()) ::SendMessageW(m_toolTip, TTM_POP, 0, 0);
}

void PaintManager::RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_toolTip) return;
  MSG relay = {};
  relay.hwnd = m_hwnd;
  relay.message = msg;
  relay.wParam = wParam;
  relay.lParam = lParam;
  ::SendMessageW(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

void PaintManager::SetFocus(Control* control, bool fromKeyboard) {
  m_focusFromKeyboard = fromKeyboard;
  if (control == m_focus) {
    if (control) control->OnFocusChanged(true);
    return;
  }
  Control* old = m_focus;
  m_focus = control;
  if (old) {
    old->OnFocusChanged(false);
    Invalidate(old->GetPos());
  }
  // Edits skip the window-focus step below. Any other control needs the main window to hold
  // keyboard focus while it is visible.
  if (control && control->GetKind() == ControlKind::kEdit) {
    control->OnFocusChanged(true);
  } else {
    // Taking the keyboard focus from a hosted edit makes it send "killfocus".
    if (::GetFocus() != m_hwnd && ::IsWindowVisible(m_hwnd)) ::SetFocus(m_hwnd);
    if (control) control->OnFocusChanged(true);
  }
  if (control) {
    Invalidate(control->GetPos());
    // Accessibility clients are told of the new focus only when the control has a child id above
    // zero.
    LONG child = AccessibleChildIdOf(this, control);
    if (child > 0) ::NotifyWinEvent(EVENT_OBJECT_FOCUS, m_hwnd, OBJID_CLIENT, child);
  }
}

// Tab order is m_controls order, filtered to focusable, enabled, really visible controls. Example:
// with 3 controls and focus on index 2, forward gives (2+1)%3 = 0 and backward gives (2+2)%3 = 1.
// With no current focus, forward starts at 0 and backward at 2.
void PaintManager::MoveFocus(bool backwards) {
  EnsureLayout();
  std::vector<Control*> order;
  for (Control* c : m_controls) {
    if (c->IsFocusable() && c->IsEnabled() && c->IsReallyVisible()) order.push_back(c);
  }
  if (order.empty()) return;
  int current = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == m_focus) current = static_cast<int>(i);
  }
  int n = static_cast<int>(order.size());
  int next;
  if (current < 0) next = backwards ? n - 1 : 0;
  else next = (current + (backwards ? n - 1 : 1)) % n;
  SetFocus(order[static_cast<size_t>(next)], true);
}

Control* PaintManager::FindShownControl(const std::string& name) {
  EnsureLayout();
  for (Control* c : m_controls) {
    if (c->GetName() == name && c->IsReallyVisible()) return c;
  }
  return nullptr;
}

// Returns true when the key was used. Enter is swallowed even with no button to press, while an
// unused Space returns false.
bool PaintManager::HandleKey(WPARAM key) {
  switch (key) {
    case VK_TAB:
      MoveFocus(::GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_RETURN:
    case VK_SPACE:
      if (m_focus && m_focus->IsEnabled() &&
          (m_focus->GetKind() == ControlKind::kButton || m_focus->GetKind() == ControlKind::kOption)) {
        m_focus->Activate();
        return true;
      }
      return key == VK_RETURN;
    case VK_ESCAPE: {
      // Escape presses a visible, enabled control named closebtn if there is one, and counts as
      // handled either way.
      Control* close = FindShownControl("closebtn");
      if (close && close->IsEnabled()) close->Activate();
      return true;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      if (m_focus && m_focus->GetKind() == ControlKind::kRichEdit) {
        auto* rich = static_cast<RichEdit*>(m_focus);
        // Arrow keys scroll a focused RichEdit by 20 pixels, and Page Up or Page Down by its
        // height less 20. Example: a height of 300 gives a page of 280.
        int page = rich->GetHeight() - 20;
        int step = key == VK_UP ? -20 : key == VK_DOWN ? 20 : key == VK_PRIOR ? -page : page;
        rich->ScrollBy(step);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// A point counts as caption only inside the caption rectangle and over no interactive control. A
// right edge of zero or less stretches to the client width, so a caption of 0,0,0,30 on a 500-wide
// window covers 0..500 by 0..30.
bool PaintManager::IsCaptionPoint(POINT pt) {
  const RECT& cap = m_attributes.caption;
  RECT client;
  ::GetClientRect(m_hwnd, &client);
  RECT area{cap.left, cap.top, cap.right > 0 ? cap.right : client.right, cap.bottom};
  if (!::PtInRect(&area, pt)) return false;
  EnsureLayout();
  Control* hit = m_root ? InteractiveAncestor(m_root->FindControlAt(pt)) : nullptr;
  return hit == nullptr;
}

// Returns true when the message was handled, with result then holding the value to return; false
// lets the caller handle the message too.
bool PaintManager::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_PAINT:
      Paint();
      return true;
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_SIZE:
      NeedLayout();
      return false;
    case WM_MOUSEMOVE: {
      // The coordinates are signed 16-bit values, so points left of or above the client area come
      // out negative.
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // While a control is pushed, its hot state follows only whether the pointer is over it, so
      // other controls do not light up during a drag.
      if (m_pushed) {
        RECT pos = m_pushed->GetPos();
        m_pushed->SetHot(::PtInRect(&pos, pt) != FALSE);
        m_pushed->OnMouseMove(pt);
      } else {
        EnsureLayout();
        UpdateHot(pt);
      }
      // Leave tracking is requested once per entry into the window, so WM_MOUSELEAVE can clear the
      // hot control.
      if (!m_trackingMouse) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hwnd, 0};
        m_trackingMouse = ::TrackMouseEvent(&tme) != FALSE;
      }
      // After the hot control (and so the tool's rectangle) is known.
      RelayToToolTip(msg, wParam, lParam);
      return true;
    }
    case WM_MOUSELEAVE:
      m_trackingMouse = false;
      if (m_hot && m_hot != m_pushed) {
        m_hot->SetHot(false);
        m_hot = nullptr;
        UpdateToolTip();
      }
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RelayToToolTip(msg, wParam, lParam);
      EnsureLayout();
      Control* hit = m_root ? InteractiveAncestor(m_root->FindControlAt(pt)) : nullptr;
      if (hit && !hit->IsEnabled()) hit = nullptr;
      // Clicking anything but an Edit takes keyboard focus back to the main window.
      if (!hit || hit->GetKind() != ControlKind::kEdit) {
        if (::GetFocus() != m_hwnd) ::SetFocus(m_hwnd);
      }
      if (!hit) return true;
      if (hit->IsFocusable() && hit->GetKind() != ControlKind::kEdit && hit->GetKind() != ControlKind::kRichEdit) {
        SetFocus(hit, false);
      }
      // The pressed control captures the mouse, so the button-up message reaches it even outside
      // the window.
      m_pushed = hit;
      ::SetCapture(m_hwnd);
      hit->SetHot(true);
      m_hot = hit;
      hit->OnMouseDown(pt);
      return true;
    }
    case WM_LBUTTONUP: {
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RelayToToolTip(msg, wParam, lParam);
      // m_pushed is cleared before capture is released, because ReleaseCapture sends
      // WM_CAPTURECHANGED, which would otherwise unpush the control before OnMouseUp.
      Control* pushed = m_pushed;
      m_pushed = nullptr;
      if (::GetCapture() == m_hwnd) ::ReleaseCapture();
      // The click may open a modal window or close this one: nothing of this
      // object is touched afterwards.
      if (pushed) pushed->OnMouseUp(pt);
      return true;
    }
    case WM_CAPTURECHANGED:
      // Capture lost any other way cancels the press without a mouse up.
      if (m_pushed) {
        m_pushed->SetPushed(false);
        m_pushed = nullptr;
      }
      return false;
    case WM_MOUSEWHEEL: {
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ScreenToClient(m_hwnd, &pt);
      Control* hit = m_root ? m_root->FindControlAt(pt) : nullptr;
      while (hit && hit->GetKind() != ControlKind::kRichEdit) hit = hit->GetParent();
      if (!hit && m_focus && m_focus->GetKind() == ControlKind::kRichEdit) hit = m_focus;
      if (hit) hit->OnMouseWheel(static_cast<short>(HIWORD(wParam)));
      return true;
    }
    case WM_KEYDOWN:
      return HandleKey(wParam);
    case WM_COMMAND:
      // A hosted edit window reports to this window, and the sender handle in lParam finds its
      // Edit.
      if (Edit* edit = EditForHost(m_controls, reinterpret_cast<HWND>(lParam))) {
        edit->OnHostCommand(HIWORD(wParam));
        return true;
      }
      return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (Edit* edit = EditForHost(m_controls, reinterpret_cast<HWND>(lParam))) {
        *result = reinterpret_cast<LRESULT>(edit->OnHostColor(reinterpret_cast<HDC>(wParam)));
        return true;
      }
      return false;
    case kMsgActivateControl:
    case kMsgFocusControl: {
      EnsureLayout();
      // wParam is a control index from Collect. An out-of-range index, or a hidden or disabled
      // control, is ignored but still reported as handled.
      if (wParam >= m_controls.size()) return true;
      Control* c = m_controls[wParam];
      if (!c->IsEnabled() || !c->IsReallyVisible()) return true;
      if (msg == kMsgFocusControl || c->GetKind() == ControlKind::kEdit) {
        SetFocus(c, true);
      } else {
        c->Activate();
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ui
}  // namespace lumora
