// A skinned window over any layout of the embedded skin, recording its
// notifications, for the kit's tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/window_impl_base.h"

namespace lumora {
namespace testing {

class TestWindow : public ui::WindowImplBase {
 public:
  explicit TestWindow(std::string layout, std::string className = "LumoraUiTestWnd")
      : m_layout(std::move(layout)), m_className(std::move(className)) {}

  // Creates the window (visible unless told otherwise) and lays it out.
  bool Open(HWND owner = nullptr, bool visible = true) {
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | (visible ? WS_VISIBLE : 0);
    if (!Create(owner, "test", style, 0, 0, 0, 396, 146)) return false;
    GetManager().EnsureLayout();
    return true;
  }

  std::vector<std::string> notes;  // "type name" per notification
  int initCalls = 0;
  bool destroyed = false;
  BOOL ownerEnabledAtDestroy = -1;

 protected:
  std::string GetWindowClassName() const override { return m_className; }
  std::string GetSkinFolder() override { return "skin\\"; }
  std::string GetSkinFile() override { return m_layout; }
  void Init() override { ++initCalls; }
  void Notify(ui::Notification& msg) override {
    notes.push_back(msg.sType + " " + (msg.pSender ? msg.pSender->GetName() : std::string()));
    WindowImplBase::Notify(msg);
  }
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    destroyed = true;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner) ownerEnabledAtDestroy = ::IsWindowEnabled(owner);
    return WindowImplBase::OnDestroy(msg, wParam, lParam, bHandled);
  }
  void OnSkinLoadFailed(const std::string& reason) override {}

 private:
  std::string m_layout;
  std::string m_className;
};

// Handles the calling thread's pending messages.
inline void PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Pumps messages until `done()` or about `timeoutMs` have passed.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = 5000) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > timeoutMs) return false;
    PumpMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace testing
}  // namespace lumora
