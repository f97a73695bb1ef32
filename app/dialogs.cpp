/*
 * Implements the installer's skinned dialogs and the call that shows the message popup modally.
 * CPopWnd binds its controls by skin name in Init; ShowPopupOver then picks the buttons, their
 * pictures and the text before running the modal loop. A click on a close or cancel control stores
 * 0 in m_nResult, continue or OK stores 1, and either closes the window. Two process-wide atomics
 * count licence dialogs made and alive, and CMainFrame::ShowLicense replaces its single object on
 * each opening.
 */
#include "app/dialogs.h"

#include <atomic>
#include <memory>

#include "app/main_frame.h"

using lumora::ui::Button;
using lumora::ui::Control;
using lumora::ui::Notification;

namespace {

const char kDialogTitle[] = "提示";
// Created only ever rises while live falls again in the destructor, so a test can tell two
// openings from two objects alive at once.
std::atomic<int> g_licenseCreated{0};
std::atomic<int> g_licenseLive{0};

}  // namespace

LRESULT CSkinDialog::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The low four bits of the command value are used by the system, so they are masked off before
  // comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    ::PostQuitMessage(0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(msg, wParam, lParam, bHandled);
}

void CPopWnd::Init() {
  m_pBtnClose = FindControl("closebtn");
  m_pBtnContinue = FindControlAs<Button>("continueUp");
  m_pBtnCancel = FindControlAs<Button>("cancelUp");
  m_pTipContent = FindControl("tipContent");
  m_pBtnOnlyOk = FindControlAs<Button>("onlyOkBtn");
}

void CPopWnd::OnFinalMessage(HWND hwnd) { WindowImplBase::OnFinalMessage(hwnd); }

void CPopWnd::SetOkOnly(int okOnly) {
  if (m_pBtnContinue) m_pBtnContinue->SetVisible(!okOnly);
  if (m_pBtnCancel) m_pBtnCancel->SetVisible(!okOnly);
  if (m_pBtnOnlyOk) m_pBtnOnlyOk->SetVisible(okOnly != 0);
}

void CPopWnd::SetRetryLook() {
  // A skin without the continue button leaves the popup unchanged.
  if (!m_pBtnContinue) return;
  m_pBtnContinue->SetNormalImage("icon/retry_default.png");
  m_pBtnContinue->SetHotImage("icon/retry_hover.png");
  m_pBtnContinue->SetPushedImage("icon/retry_hover.png");
}

void CPopWnd::SetTipText(const std::string& text) {
  if (m_pTipContent) m_pTipContent->SetText(text);
}

void CPopWnd::OnClick(Notification& msg) {
  if (!msg.pSender) return;
  const std::string& name = msg.pSender->GetName();
  // Any other sender returns before Close, so the popup stays open and m_nResult keeps its value.
  if (name == "closebtn" || name == "cancelUp") {
    m_nResult = 0;
  } else if (name == "continueUp" || name == "onlyOkBtn") {
    m_nResult = 1;
  } else {
    return;
  }
  Close(0);
}

CLicenseDlg::CLicenseDlg() {
  ++g_licenseCreated;
  ++g_licenseLive;
}

CLicenseDlg::~CLicenseDlg() { --g_licenseLive; }

int CLicenseDlg::CreatedCount() { return g_licenseCreated.load(); }
int CLicenseDlg::LiveCount() { return g_licenseLive.load(); }

void CLicenseDlg::Init() { m_pBtnOk = FindControl("bigOkBtn"); }

void CLicenseDlg::Notify(Notification& msg) {
  // Only a click on the big OK button closes; every other notification goes to the base handler.
  if (msg.sType == "click" && msg.pSender && msg.pSender == m_pBtnOk) {
    Close(0);
    return;
  }
  WindowImplBase::Notify(msg);
}

int ShowPopupOver(HWND mainWindow, const std::string& text, int okOnly, int retryLook) {
  auto popup = std::make_unique<CPopWnd>();
  // A missing or hidden main window leaves the popup without an owner.
  HWND owner = mainWindow && ::IsWindowVisible(mainWindow) ? mainWindow : nullptr;
  if (!popup->Create(owner, kDialogTitle, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 396, 146)) {
    // A failed Create shows nothing and returns the initial answer, 1.
    return popup->m_nResult;
  }
  popup->SetOkOnly(okOnly);
  if (retryLook) popup->SetRetryLook();
  popup->SetTipText(text);
  popup->CenterWindow();
  popup->ShowModal();
  return popup->m_nResult;
}

int CMainFrame::ShowPopup(const std::string& text, int okOnly, int retryLook) {
  return ShowPopupOver(m_hWnd, text, okOnly, retryLook);
}

int CMainFrame::ShowLicense() {
  // Deleting the previous object first keeps at most one licence dialog alive from this path; on
  // the first call the pointer is null and delete does nothing.
  delete m_pLicenseDlg;
  m_pLicenseDlg = new CLicenseDlg();
  m_pLicenseDlg->Create(m_hWnd, kDialogTitle, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 396, 146);
  m_pLicenseDlg->CenterWindow();
  m_pLicenseDlg->ShowModal();
  return 1;
}
