/*
 * Backs the Edit control with a native EDIT child of the paint window, created on first Arrange
 * and subclassed so that Tab, Enter and Escape reach the manager's key handling. The text lives
 * both in m_text and in the native window. SetTextW pushes text to the window and uses
 * m_settingText to suppress "textchanged", while EN_CHANGE copies the window's text back. The
 * manager forwards the host's commands and colour requests to OnHostCommand and OnHostColor.
 * SyncHost keeps the native window's visibility matched to the control's.
 */
#include "ui/controls.h"
#include "ui/paint_manager.h"

#include <vector>

namespace lumora {
namespace ui {

Edit::~Edit() {
  // IsWindow guards against a host already destroyed together with its parent window.
  if (m_host && ::IsWindow(m_host)) ::DestroyWindow(m_host);
}

void Edit::SetAttribute(const std::string& name, const std::string& value) {
  int v[1];
  if (name == "normalimage") m_normalImage = value;
  else if (name == "hotimage") m_hotImage = value;
  else if (name == "disabledimage") m_disabledImage = value;
  else if (name == "readonly") m_readOnly = ParseBool(value);
  else if (name == "maxchar") {
    ParseInts(value, v, 1);
    // A value of zero or less keeps the previous limit, which defaults to 255.
    if (v[0] > 0) m_maxChars = v[0];
  } else Control::SetAttribute(name, value);
}

void Edit::CreateHost() {
  if (m_host || !m_manager) return;
  // Created without WS_VISIBLE and at zero size: SyncHost shows it, and Arrange places it.
  DWORD style = WS_CHILD | ES_AUTOHSCROLL | (m_readOnly ? ES_READONLY : 0) | (m_enabled ? 0 : WS_DISABLED);
  // The control ID, 1000 plus the control's index, is what WM_COMMAND notifications from the host
  // carry.
  m_host = ::CreateWindowExW(0, L"EDIT", m_text.c_str(), style, 0, 0, 0, 0, m_manager->GetPaintWindow(),
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + m_index)),
                             ::GetModuleHandleW(nullptr), nullptr);
  if (!m_host) return;
  ::SendMessageW(m_host, WM_SETFONT, reinterpret_cast<WPARAM>(m_manager->GetFont(m_font)), FALSE);
  ::SendMessageW(m_host, EM_LIMITTEXT, static_cast<WPARAM>(m_maxChars), 0);
  ::SetWindowLongPtrW(m_host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // GWLP_USERDATA is set just before subclassing, so HostProc finds the Edit on the first message
  // it receives.
  m_hostProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(m_host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Edit::HostProc)));
}

LRESULT CALLBACK Edit::HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Edit*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  // Tab, Enter and Escape key-downs go to the manager first; when it handles them, the EDIT never
  // sees the key.
  if (msg == WM_KEYDOWN && (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    if (self->m_manager && self->m_manager->HandleKey(wParam)) return 0;
  }
  // The matching WM_CHAR messages are always swallowed, so the EDIT never reacts to these keys as
  // characters.
  if (msg == WM_CHAR && (wParam == L'\t' || wParam == L'\r' || wParam == 27)) return 0;
  return ::CallWindowProcW(self->m_hostProc, hwnd, msg, wParam, lParam);
}

void Edit::SetTextW(const std::wstring& text) {
  m_text = text;
  if (m_host) {
    // SetWindowTextW makes the host send EN_CHANGE before it returns, and that reaches
    // OnHostCommand while the flag is set, so no "textchanged" goes out for a programmatic change.
    m_settingText = true;
    ::SetWindowTextW(m_host, text.c_str());
    m_settingText = false;
  }
  Invalidate();
}

void Edit::TypeText(const std::wstring& text) {
  // A disabled edit ignores simulated typing.
  if (!m_enabled) return;
  if (m_host) {
    ::SetWindowTextW(m_host, text.c_str());  // EN_CHANGE brings the notification
  } else {
    // Without a host, no EN_CHANGE will arrive, so the text is stored and the notification sent
    // here.
    m_text = text;
    if (m_manager) m_manager->SendNotify(this, "textchanged");
  }
}

void Edit::SetEnabled(bool enabled) {
  Control::SetEnabled(enabled);
  if (m_host) ::EnableWindow(m_host, enabled ? TRUE : FALSE);
}

void Edit::Arrange(const RECT& rect) {
  m_rect = rect;
  CreateHost();
  if (!m_host) return;
  // Keeps the host inside the text padding and a 1-pixel border on each side.
  RECT inner{rect.left + m_textPadding.left + 1, rect.top + m_textPadding.top + 1,
             rect.right - m_textPadding.right - 1, rect.bottom - m_textPadding.bottom - 1};
  TEXTMETRICW tm{};
  {
    lumora::ScopedWindowDc dc(m_host);
    lumora::ScopedSelectObject font(dc.get(), m_manager->GetFont(m_font));
    ::GetTextMetricsW(dc.get(), &tm);
  }
  // The host is one font line plus 2 pixels high, cut to the room available and centred: with an
  // inner height of 30 and tmHeight 16, h is 18 and the top is 6 pixels down.
  int h = tm.tmHeight + 2;
  int avail = inner.bottom - inner.top;
  if (h > avail) h = avail;
  int top = inner.top + (avail - h) / 2;
  ::SetWindowPos(m_host, nullptr, inner.left, top, inner.right - inner.left, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Edit::SyncHost() {
  if (!m_host) return;
  bool show = IsReallyVisible();
  // Calls ShowWindow only when the state differs; SW_SHOWNA shows the host without activating it.
  if ((::IsWindowVisible(m_host) != FALSE) != show) ::ShowWindow(m_host, show ? SW_SHOWNA : SW_HIDE);
}

void Edit::Paint(HDC dc) {
  Control::Paint(dc);
  // Focus is read from Win32 (whether the host has keyboard focus), not from the manager.
  bool focused = m_host && ::GetFocus() == m_host;
  const std::string* image = &m_normalImage;
  // Uses the disabled picture when disabled and the hot picture while hovered or focused; when
  // that state's picture is empty, the normal picture is used.
  if (!m_enabled && !m_disabledImage.empty()) image = &m_disabledImage;
  else if (m_enabled && (m_hot || focused) && !m_hotImage.empty()) image = &m_hotImage;
  PaintImage(dc, *image, m_rect);
}

void Edit::Activate() {
  if (m_enabled && m_manager) m_manager->SetFocus(this);
}

void Edit::OnMouseDown(POINT pt) { Activate(); }

void Edit::OnFocusChanged(bool focused) {
  // Moves the real keyboard focus into the host and selects all its text. The check skips this
  // when the host already has focus, for example after a click inside it.
  if (focused && m_host && ::GetFocus() != m_host) {
    ::SetFocus(m_host);
    ::SendMessageW(m_host, EM_SETSEL, 0, -1);
  }
  Invalidate();
}

void Edit::OnHostCommand(int code) {
  if (!m_manager) return;
  if (code == EN_CHANGE) {
    int n = ::GetWindowTextLengthW(m_host);
    // One extra slot holds the terminator that GetWindowTextW writes.
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1);
    ::GetWindowTextW(m_host, buffer.data(), n + 1);
    m_text.assign(buffer.data());
    // The text is copied back even for programmatic changes, so m_text always matches the host;
    // only the notification is suppressed.
    if (!m_settingText) m_manager->SendNotify(this, "textchanged");
  } else if (code == EN_KILLFOCUS) {
    Invalidate();
    m_manager->SendNotify(this, "killfocus");
  } else if (code == EN_SETFOCUS) {
    // When the host gains focus by itself, for example through a click, the manager's focus is
    // brought into step. The check avoids setting it again when it is already this control.
    if (m_manager->GetFocus() != this) m_manager->SetFocus(this);
    Invalidate();
    m_manager->SendNotify(this, "setfocus");
  }
}

HBRUSH Edit::OnHostColor(HDC dc) {
  // One white brush is made on first use and reused for every later request. The text colour
  // follows the enabled state.
  if (!m_hostBrush) m_hostBrush.reset(::CreateSolidBrush(RGB(255, 255, 255)));
  uint32_t color = m_enabled ? m_textColor : m_disabledTextColor;
  ::SetTextColor(dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  ::SetBkColor(dc, RGB(255, 255, 255));
  return static_cast<HBRUSH>(m_hostBrush.get());
}

}  // namespace ui
}  // namespace lumora
