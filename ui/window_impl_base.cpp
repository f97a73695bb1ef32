/*
 * Implements the base skinned window: it registers the class, routes every Win32 message through
 * one static procedure to the object, and builds the skin's control tree at WM_CREATE. WindowProc
 * finds the object through GWLP_USERDATA, which is set at WM_NCCREATE and cleared before
 * OnFinalMessage. HandleMessage tries the kit's handlers, then HandleCustomMessage, then the
 * PaintManager, and finally DefWindowProcW. The shadow is created in OnCreate, moved after each
 * position change and destroyed at WM_DESTROY. ShowModal runs its own loop and keeps the owner
 * disabled while the window lives.
 */
#include "ui/window_impl_base.h"

#include <oleacc.h>

#include "common/strings.h"
#include "common/unique_handle.h"
#include "ui/accessible.h"
#include "ui/layouts.h"

namespace lumora {
namespace ui {

namespace {

HINSTANCE g_resourceInstance = nullptr;

}  // namespace

// The kit's own map: "click" goes to OnClick (virtual, so a derived class's
// handler replaces the default reactions).
const CNotifyPump::NotifyMapEntry WindowImplBase::kNotifyEntries[] = {
    {"click", nullptr, static_cast<CNotifyPump::NotifyHandler>(&WindowImplBase::OnClick)},
    {nullptr, nullptr, nullptr},
};
const CNotifyPump::NotifyMap WindowImplBase::kNotifyMap = {nullptr, WindowImplBase::kNotifyEntries};

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  if (m_accessible) {
    DisconnectAccessible(m_accessible);
    m_accessible->Release();
  }
  // Userdata is cleared first, so the messages DestroyWindow sends find no object in WindowProc
  // and go to DefWindowProcW.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
}

// Top and bottom are tested before left and right, so corners win. With sizeBox {4,4,4,4} and
// client {0,0,400,300}, pt (2,1) is top and left, giving HTTOPLEFT. pt (200,298) has 298 >= 296,
// giving HTBOTTOM. pt (200,150) gives HTNOWHERE.
UINT SizingBorderHit(const RECT& sizeBox, const RECT& client, POINT pt) {
  const bool left = pt.x < client.left + sizeBox.left;
  const bool right = pt.x >= client.right - sizeBox.right;
  const bool top = pt.y < client.top + sizeBox.top;
  const bool bottom = pt.y >= client.bottom - sizeBox.bottom;
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTNOWHERE;
}

void WindowImplBase::SetResourceInstance(HINSTANCE instance) { g_resourceInstance = instance; }
HINSTANCE WindowImplBase::GetResourceInstance() {
  return g_resourceInstance ? g_resourceInstance : ::GetModuleHandleW(nullptr);
}

bool WindowImplBase::RegisterWindowClass(const std::wstring& className) {
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // A class already registered under this name is reused as it is, so its style comes from the
  // first registration; the class belongs to the process module, not the resource module.
  if (::GetClassInfoExW(instance, className.c_str(), &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &WindowImplBase::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(107));
  wc.lpszClassName = className.c_str();
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND WindowImplBase::Create(HWND owner, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  std::wstring className = ToWide(GetWindowClassName());
  if (!RegisterWindowClass(className)) return nullptr;
  std::wstring wideTitle = ToWide(title ? title : "");
  // `this` travels in lpCreateParams for WindowProc to pick up at WM_NCCREATE; WM_CREATE, and with
  // it OnCreate and Init, runs before CreateWindowExW returns.
  HWND hwnd = ::CreateWindowExW(exStyle, className.c_str(), wideTitle.c_str(), style, x, y, cx, cy, owner, nullptr,
                                ::GetModuleHandleW(nullptr), this);
  return hwnd;
}

LRESULT CALLBACK WindowImplBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowImplBase* self = nullptr;
  // The pointer is stored at WM_NCCREATE, the first message carrying lpCreateParams; messages
  // arriving earlier find null userdata and go to DefWindowProcW below.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<WindowImplBase*>(create->lpCreateParams);
    self->m_hWnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<WindowImplBase*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  // Userdata is cleared before OnFinalMessage, and self is not touched after it, because that call
  // may delete the object.
  if (msg == WM_NCDESTROY) {
    LRESULT result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->OnFinalMessage(hwnd);  // may delete the object
    return result;
  }
  if (msg == WM_DESTROY) self->m_shadow.Destroy();
  if (msg == WindowShadow::kMsgRestack) {
    self->m_shadow.Restack();
    return 0;
  }
  LRESULT result = self->HandleMessage(msg, wParam, lParam);
  // Moved, sized, shown, hidden or raised: the shadow follows.
  if (msg == WM_WINDOWPOSCHANGED && self->m_shadow.Follow()) {
    ::PostMessageW(hwnd, WindowShadow::kMsgRestack, 0, 0);
  }
  return result;
}

std::shared_ptr<SkinSource> WindowImplBase::OpenSkin() {
  // The folder is the resource module's directory plus GetSkinFolder(), with trailing separators
  // stripped because FolderSkinSource adds its own. If the path has no backslash, rfind gives npos
  // and npos + 1 is 0, so GetSkinFolder() is used alone.
  if (GetResourceType() == kSkinFolder) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(GetResourceInstance(), path, MAX_PATH);
    std::string folder(path);
    folder = folder.substr(0, folder.rfind('\\') + 1) + GetSkinFolder();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return OpenFolderSkin(folder);
  }
  return LoadResourceSkin(GetResourceInstance(), GetResourceID());
}

void WindowImplBase::OnSkinLoadFailed(const std::string& reason) {
  std::wstring text = L"\x76AE\x80A4\x8D44\x6E90\x52A0\x8F7D\x5931\x8D25\r\n" + ToWide(reason);  // 皮肤资源加载失败
  ::MessageBoxW(nullptr, text.c_str(), L"Lumora", MB_OK | MB_ICONERROR);
  ::ExitProcess(1);
}

LRESULT WindowImplBase::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The kit draws the whole window: no caption or sizing frame of the system.
  LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  std::shared_ptr<SkinSource> skin = OpenSkin();
  std::string error = "skin resource not found";
  std::unique_ptr<Control> root;
  // The PaintManager is made even when no skin was found, so m_pm is set once WM_CREATE has been
  // handled.
  m_pm = std::make_unique<PaintManager>(m_hWnd, skin);
  if (skin) root = BuildLayout(m_pm.get(), GetSkinFile(), &error);
  if (!root) {
    OnSkinLoadFailed(error);
    // A -1 from WM_CREATE makes CreateWindowExW fail and return null; it is reached only when an
    // override of OnSkinLoadFailed returns.
    return -1;
  }
  m_pm->SetRoot(std::move(root));
  m_pm->SetNotifier([this](Notification& n) { Notify(n); });
  const WindowAttributes& attributes = m_pm->Attributes();
  if (attributes.size.cx > 0 && attributes.size.cy > 0) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, attributes.size.cx, attributes.size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Corners and shadow need the final size, so they follow the resize; Init runs last, once
  // controls can be found.
  ApplyRoundCorners();
  m_shadow.Create(m_hWnd, attributes, &m_pm->Images());
  Init();
  return 0;
}

void WindowImplBase::ApplyRoundCorners() {
  if (!m_pm) return;
  const SIZE& corner = m_pm->Attributes().roundCorner;
  if (corner.cx <= 0 || corner.cy <= 0) return;
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  // The region is in window coordinates from 0,0 and is one pixel larger than the window rectangle
  // on each axis.
  lumora::ScopedGdiObject region(::CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                                      window.bottom - window.top + 1, corner.cx, corner.cy));
  // On success the window owns the region.
  if (region && ::SetWindowRgn(m_hWnd, static_cast<HRGN>(region.get()), TRUE)) region.release();
}

LRESULT WindowImplBase::OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The owner gets its input back before this window goes, so activation
  // returns to it.
  if (m_modal && m_modalOwner) ::EnableWindow(m_modalOwner, TRUE);
  // Left unhandled, so the message goes on to the PaintManager and DefWindowProcW, which destroys
  // the window.
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Runs at WM_NCDESTROY. The notifier is cleared so the manager stops calling Notify on this
// object, and a null m_hWnd makes ShowWindow, Close and CenterWindow do nothing afterwards.
void WindowImplBase::OnFinalMessage(HWND hwnd) {
  if (m_accessible) {
    DisconnectAccessible(m_accessible);
    m_accessible->Release();
    m_accessible = nullptr;
  }
  if (m_pm) m_pm->SetNotifier(nullptr);
  m_hWnd = nullptr;
}

LRESULT WindowImplBase::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // SC_CLOSE goes on to the default procedure, which sends WM_CLOSE.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    bHandled = FALSE;
    return 0;
  }
  // The zoom state is compared around DefWindowProcW, so the buttons change only when a command
  // actually maximised or restored the window.
  BOOL wasZoomed = ::IsZoomed(m_hWnd);
  LRESULT result = ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
  BOOL zoomed = ::IsZoomed(m_hWnd);
  if (zoomed != wasZoomed && m_pm) {
    // Skins with maximise and restore buttons show the one that applies.
    if (Control* max = m_pm->FindControl("maxbtn")) max->SetVisible(!zoomed);
    if (Control* restore = m_pm->FindControl("restorebtn")) restore->SetVisible(zoomed != FALSE);
  }
  bHandled = TRUE;
  return result;
}

int RunMessageLoop() {
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT, whose wParam is then the exit code, and -1 on error; both
  // end the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

void WindowImplBase::Notify(Notification& msg) { LoopDispatch(msg); }

// Notifications without a sender are ignored. Minimise, maximise and restore are sent as
// WM_SYSCOMMAND, so OnSysCommand also swaps the visibility of maxbtn and restorebtn.
void WindowImplBase::OnClick(Notification& msg) {
  if (!msg.pSender) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "closebtn") {
    Close(1);
  } else if (name == "minbtn") {
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == "maxbtn") {
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == "restorebtn") {
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A routed handler that leaves handled TRUE ends the message with its result. Messages of the
  // kit's own that come back unhandled skip HandleCustomMessage and go on to the manager.
  BOOL handled = TRUE;
  bool routed = true;  // a message with a handler of the kit's own
  LRESULT result = 0;
  switch (msg) {
    case WM_CREATE:
      result = OnCreate(msg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(msg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(msg, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(msg, wParam, lParam, handled);
      break;
    case WM_NCCALCSIZE:
      // With wParam TRUE, returning 0 keeps the proposed window rectangle as the client rectangle,
      // so no system frame remains.
      if (wParam) return 0;  // the whole window is client area
      handled = FALSE;
      break;
    case WM_NCHITTEST: {
      // The cast to short keeps negative screen coordinates on monitors to the left of or above
      // the primary one.
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ScreenToClient(m_hWnd, &pt);
      if (!m_pm) return HTCLIENT;
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      // A maximised window offers no sizing border; elsewhere the manager decides between dragging
      // by the caption and client.
      if (!::IsZoomed(m_hWnd)) {
        const UINT border = SizingBorderHit(m_pm->Attributes().sizeBox, client, pt);
        if (border != HTNOWHERE) return border;
      }
      return m_pm->IsCaptionPoint(pt) ? HTCAPTION : HTCLIENT;
    }
    case WM_GETMINMAXINFO:
      if (m_pm) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const SIZE& min = m_pm->Attributes().minSize;
        if (min.cx > 0) info->ptMinTrackSize.x = min.cx;
        if (min.cy > 0) info->ptMinTrackSize.y = min.cy;
      }
      handled = FALSE;
      break;
    case WM_SIZE:
      // The region is in window coordinates, so it is rebuilt at each size.
      ApplyRoundCorners();
      handled = FALSE;
      break;
    case WM_GETOBJECT:
      // The object id is compared as a 32-bit LONG. Only the client object is served; it is built
      // on the first request and kept until OnFinalMessage.
      if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT) && m_pm) {
        if (!m_accessible) m_accessible = CreateAccessible(m_hWnd, m_pm.get());
        if (m_accessible) return ::LresultFromObject(__uuidof(IAccessible), wParam, m_accessible);
      }
      handled = FALSE;
      break;
    default:
      handled = FALSE;
      routed = false;
      break;
  }
  if (handled) return result;
  if (!routed) {
    handled = FALSE;
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;
  }
  if (m_pm && m_pm->MessageHandler(msg, wParam, lParam, &result)) return result;
  return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT WindowImplBase::ShowModal() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return static_cast<UINT>(-1);
  // Accessibility clients in other processes reach this thread's windows
  // through COM, which needs the thread's apartment.
  ScopedCoInit com;
  m_modal = true;
  m_modalOwner = ::GetWindow(hwnd, GW_OWNER);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  // The owner is disabled after this window is shown, so input stays with the modal window until
  // it goes.
  if (m_modalOwner) ::EnableWindow(m_modalOwner, FALSE);
  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg;
  // The loop ends when the window is destroyed, when GetMessageW returns 0 for WM_QUIT, or when it
  // returns -1 on error.
  while (::IsWindow(hwnd)) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (got == -1) break;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  HWND owner = m_modalOwner;
  // After WM_QUIT or an error the window still exists; the owner is enabled before it is
  // destroyed, so activation can move back to it.
  if (::IsWindow(hwnd)) {
    if (owner) ::EnableWindow(owner, TRUE);
    ::DestroyWindow(hwnd);
  }
  // This covers a window destroyed without WM_CLOSE, where OnClose never enabled the owner.
  if (owner && !::IsWindowEnabled(owner)) ::EnableWindow(owner, TRUE);
  m_modal = false;
  m_modalOwner = nullptr;
  // The WM_QUIT was consumed here, so it is posted again so that the outer loop ends too.
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  // This is the last value given to Close, or IDOK when Close was never called on this object.
  return m_closeCode;
}

void WindowImplBase::Close(UINT code) {
  m_closeCode = code;
  if (m_hWnd) ::PostMessageW(m_hWnd, WM_CLOSE, code, 0);
}

void WindowImplBase::CenterWindow() {
  if (!m_hWnd) return;
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  int w = window.right - window.left, h = window.bottom - window.top;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  RECT area;
  MONITORINFO mi = {};
  mi.cbSize = sizeof(mi);
  ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  // The monitor is the owner's when there is one; the owner's rectangle is centred on only when
  // the owner is visible and not minimised.
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &area);
  else area = mi.rcWork;
  // For example, a 400x200 window on a work area from 0,0 to 1920,1040 goes to 760,420.
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Stay on the monitor.
  if (x < mi.rcWork.left) x = mi.rcWork.left;
  if (y < mi.rcWork.top) y = mi.rcWork.top;
  // The right and bottom clamps come last, so a window larger than the work area keeps its right
  // and bottom edges inside it.
  if (x + w > mi.rcWork.right) x = mi.rcWork.right - w;
  if (y + h > mi.rcWork.bottom) y = mi.rcWork.bottom - h;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Control* WindowImplBase::FindControl(const std::string& name) const {
  return m_pm ? m_pm->FindControl(name) : nullptr;
}

}  // namespace ui
}  // namespace lumora
