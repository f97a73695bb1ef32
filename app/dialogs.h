// The two skinned dialogs of the installer: the message popup that asks every
// question and reports every failure, and the licence dialog.
#pragma once

#include <windows.h>

#include <string>

#include "ui/window_impl_base.h"

// What both dialogs share: the skin, and a system-command handler for which
// SC_CLOSE (Alt+F4) ends the installer: it posts the quit message, which
// ends the dialog's modal loop (the caller then gets the dialog's initial
// answer) and, posted again by that loop, the installer's own loop.
class CSkinDialog : public lumora::ui::WindowImplBase {
 protected:
  std::string GetSkinFolder() override { return "skin\\"; }
  int GetResourceType() const override { return lumora::ui::kSkinZipResource; }
  int GetResourceID() const override { return 129; }
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
};

class CPopWnd : public CSkinDialog {
 public:
  // okOnly non-zero shows the single OK button, zero the two question buttons.
  void SetOkOnly(int okOnly);
  // Gives the continue button the retry pictures.
  void SetRetryLook();
  void SetTipText(const std::string& text);

  lumora::ui::Control* m_pBtnClose = nullptr;     // "closebtn"
  lumora::ui::Button* m_pBtnContinue = nullptr;   // "continueUp"
  lumora::ui::Button* m_pBtnCancel = nullptr;     // "cancelUp"
  lumora::ui::Control* m_pTipContent = nullptr;   // "tipContent"
  lumora::ui::Button* m_pBtnOnlyOk = nullptr;     // "onlyOkBtn"
  int m_nResult = 1;  // 1 continue/OK, 0 cancel/close; 1 when none was clicked

 protected:
  std::string GetWindowClassName() const override { return "PopUpWnd"; }
  void OnFinalMessage(HWND hwnd) override;  // the kit's only; ShowPopupOver deletes the object
  std::string GetSkinFile() override { return "popup.xml"; }
  void Init() override;
  void OnClick(lumora::ui::Notification& msg) override;
};

class CLicenseDlg : public CSkinDialog {
 public:
  CLicenseDlg();
  ~CLicenseDlg() override;
  void Notify(lumora::ui::Notification& msg) override;

  lumora::ui::Control* m_pBtnOk = nullptr;  // "bigOkBtn"

  // Objects made and objects alive, for tests of the one-object-per-opening rule.
  static int CreatedCount();
  static int LiveCount();

 protected:
  std::string GetWindowClassName() const override { return "LicenseDlg"; }
  std::string GetSkinFile() override { return "license.xml"; }
  void Init() override;
};

// Shows `text` in a new modal popup on the calling thread and returns the
// answer (1 continue or OK, 0 cancel or the close button). The popup is owned
// by `mainWindow` only while that window is visible; its object is deleted
// before returning. okOnly non-zero shows one OK button; retryLook non-zero
// gives the continue button the retry pictures.
int ShowPopupOver(HWND mainWindow, const std::string& text, int okOnly, int retryLook);
