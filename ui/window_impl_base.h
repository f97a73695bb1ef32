// The base of every skinned window. A derived class names its window class,
// skin and layout, finds its controls in Init(), and handles notifications
// through its message map (see CNotifyPump) and the virtual handlers below.
//
//   class CPopWnd : public lumora::ui::WindowImplBase {
//     std::string GetWindowClassName() const override { return "PopUpWnd"; }
//     std::string GetSkinFolder() override { return "skin\\"; }
//     std::string GetSkinFile() override { return "popup.xml"; }
//     void Init() override { m_pBtnClose = FindControl("closebtn"); ... }
//     void OnClick(lumora::ui::Notification& msg) override { ... }
//   };
//   CPopWnd popup;
//   popup.Create(owner, "提示", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 396, 146);
//   popup.CenterWindow();
//   UINT code = popup.ShowModal();   // on any thread; the owner is disabled meanwhile
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/container.h"
#include "ui/controls.h"
#include "ui/notify_pump.h"
#include "ui/paint_manager.h"
#include "ui/skin_source.h"
#include "ui/window_shadow.h"

struct IAccessible;

namespace lumora {
namespace ui {

// Resource types a window can report for its skin.
constexpr int kSkinFolder = 1;       // loose files in the skin folder beside the module
constexpr int kSkinZipResource = 4;  // ZIP archive in resource "ZIPRES" of the resource module

class WindowImplBase : public CNotifyPump {
 public:
  WindowImplBase();
  ~WindowImplBase() override;
  WindowImplBase(const WindowImplBase&) = delete;
  WindowImplBase& operator=(const WindowImplBase&) = delete;

  // The module whose resources hold the skin (the process's by default).
  static void SetResourceInstance(HINSTANCE instance);
  static HINSTANCE GetResourceInstance();

  // Creates the window; the skin is built and Init() runs inside. `title` is
  // narrow ANSI text. Returns null when creation fails.
  HWND Create(HWND owner, const char* title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  void ShowWindow(bool show = true, bool takeFocus = true);
  // Runs a modal loop on the calling thread until the window is gone; the
  // owner is disabled meanwhile and enabled again before the window is
  // destroyed. A WM_QUIT ends the loop, closes the window and is posted
  // again. Returns the code given to Close().
  UINT ShowModal();
  // Posts WM_CLOSE; `code` becomes ShowModal()'s result.
  void Close(UINT code = IDOK);
  // Centres on the owner when it is visible, otherwise on the work area.
  void CenterWindow();

  PaintManager& GetManager() { return *m_pm; }
  // The first control of that name (tree order), or nullptr.
  Control* FindControl(const std::string& name) const;
  template <typename T>
  T* FindControlAs(const std::string& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }

  UINT_PTR SetTimer(UINT id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
  BOOL KillTimer(UINT id) { return ::KillTimer(m_hWnd, id); }

  // Entry for the manager's notifications; the default hands them to the map.
  virtual void Notify(Notification& msg);

  static const NotifyMap kNotifyMap;

 protected:
  // The replaceable operations, in this order.
  virtual std::string GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return CS_DBLCLKS; }
  virtual void OnFinalMessage(HWND hwnd);
  virtual std::string GetSkinFolder() = 0;
  virtual std::string GetSkinFile() = 0;
  virtual int GetResourceType() const { return kSkinZipResource; }
  virtual int GetResourceID() const { return 129; }
  virtual void Init() {}
  // "click": closes on "closebtn" (Close(1)), minimises on "minbtn".
  virtual void OnClick(Notification& msg);
  // SC_CLOSE: the default procedure (WM_CLOSE). Others: the default
  // procedure, then "maxbtn"/"restorebtn" follow the maximised state.
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Every message the kit does not route to one of its own handlers.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The skin cannot be read: shows an error box and ends the process with 1.
  virtual void OnSkinLoadFailed(const std::string& reason);
  const NotifyMap* GetNotifyMap() const override { return &kNotifyMap; }

  HWND m_hWnd = nullptr;
  std::unique_ptr<PaintManager> m_pm;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool RegisterWindowClass(const std::wstring& className);
  std::shared_ptr<SkinSource> OpenSkin();
  void ApplyRoundCorners();

  static const NotifyMapEntry kNotifyEntries[];

  bool m_modal = false;
  HWND m_modalOwner = nullptr;
  UINT m_closeCode = IDOK;
  IAccessible* m_accessible = nullptr;
  WindowShadow m_shadow;  // goes before m_pm, whose pictures it draws
};

// The sizing border that client point `pt` lies on, for a window whose layout
// gives "sizebox" margins (left, top, right, bottom): HTLEFT, HTTOPRIGHT and
// so on, or HTNOWHERE inside the margins or when they are all 0.
UINT SizingBorderHit(const RECT& sizeBox, const RECT& client, POINT pt);

// The process's message loop: runs until WM_QUIT and returns its code.
int RunMessageLoop();

}  // namespace ui
}  // namespace lumora
