// The main window's pages: the click table, the folder browser, the licence
// option, the install click, the progress display and the slideshow.
#include <windows.h>
#include <shlobj.h>

#include "app/main_frame.h"
#include "common/make_dirs.h"
#include "common/strings.h"
#include "common/unique_handle.h"

using lumora::ui::Control;
using lumora::ui::Notification;

namespace {

const char kTextBrowseTitle[] = "请选择安装路径";
const char kTextCannotCreateFolder[] = "无法创建目标目录，权限不足！";
const char kTextCannotCreateUpdateFolder[] = "安装目录下操作失败,权限不足,请确认后重试！";

// The next slideshow picture, for the whole process: "item2" already shows
// picture 0 from the skin, so the first change shows picture 1.
unsigned g_nSlideIndex = 1;

struct FindTraits {
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindClose(h); }
};

// Whether a find-first-file lookup of `path` finds anything.
bool PathExists(const std::string& path) {
  WIN32_FIND_DATAA data;
  lumora::UniqueHandle<FindTraits> find(::FindFirstFileA(path.c_str(), &data));
  return find.valid();
}

}  // namespace

void CMainFrame::OnClick(Notification& msg) {
  Control* sender = msg.pSender;
  if (!sender) return;
  const std::string& name = sender->GetName();
  if (name == "closebtn") {
    ConfirmClose();
  } else if (name == "minbtn") {
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == m_pBtnBrowse) {
    BrowseForFolder();
  } else if (sender == m_pBtnInstall) {
    StartInstall();
  } else if (sender == m_pBtnLicense) {
    ShowLicense();
  } else if (sender == m_pOptLicense) {
    OnLicenseOptionClick();
  } else if (sender == m_pBtnStartTy) {
    FinishInstall();  // closes the window itself
  }
  // "OptStartOn", "OptDesktop", "OptStartMenu", "OptTaskBar": the option
  // toggles itself.
}

void CMainFrame::BrowseForFolder() {
  char displayName[260] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = m_hWnd;
  info.pszDisplayName = displayName;
  info.lpszTitle = kTextBrowseTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  lumora::ScopedCoTaskMem chosen(::SHBrowseForFolderA(&info));
  if (!chosen) return;
  char folder[MAX_PATH] = {};
  if (!::SHGetPathFromIDListA(static_cast<PCIDLIST_ABSOLUTE>(chosen.get()), folder)) return;
  ApplyBrowsedFolder(folder);
}

// The installer always installs into "KAVOEM" below the chosen folder:
// D:\Apps gives D:\Apps\KAVOEM, the drive root D:\ gives D:\KAVOEM.
void CMainFrame::ApplyBrowsedFolder(const std::string& folder) {
  m_strInstallPath = folder;
  if (!EndsWithBackslash(m_strInstallPath)) m_strInstallPath += "\\";
  m_strInstallPath += kProductFolderName;
  m_pPathEdit->SetUserData("valid");
  m_pPathEdit->SetText(m_strInstallPath);
  ShowDiskForPath();
}

// The option sends "click" before it toggles, so IsSelected() is the state
// before the click. Only in STEP_READY does the click decide the button.
void CMainFrame::OnLicenseOptionClick() {
  if (m_pShared->m_nStep.load() != STEP_READY) return;
  bool ticking = !m_pOptLicense->IsSelected();
  m_pBtnInstall->SetEnabled(ticking && m_pPathEdit->GetUserData() != "invalid");
}

int CMainFrame::StartInstall() {
  m_strInstallPath = m_pPathEdit->GetText();
  if (!PathExists(m_strInstallPath) && !MakeSureDirectoryPathExists((m_strInstallPath + "\\").c_str())) {
    ShowPopup(kTextCannotCreateFolder, 1, 0);
    return 0;
  }
  m_publicFun.SetInstallDir(m_strInstallPath);
  if (!MakeSureDirectoryPathExists((m_publicFun.m_strUpdateDir + "\\").c_str())) {
    ShowPopup(kTextCannotCreateUpdateFolder, 1, 0);
    return 0;
  }
  SetProgress(0);
  m_pStepTab->SelectItem(1);
  SetTimer(TIMER_PROGRESS, 500);
  if (m_pShared->m_vecSlidePic.Size() > 0) SetTimer(TIMER_SLIDESHOW, 5000);
  // A worker that still runs keeps going; no second one starts.
  if (!m_pShared->m_hThreadInstall.IsSet()) StartInstallThread();
  return 0;
}

// The tip follows the fill: its left edge lands at X - T/2 while the fill is
// away from the end and at W - T near the end; it stays put while X <= T/2.
void CMainFrame::SetProgress(int percent) {
  if (!m_pProgressBar || !m_pProgressTip) return;
  GetManager().EnsureLayout();
  int barWidth = m_pProgressBar->GetWidth();
  int tipWidth = m_pProgressTip->GetWidth();
  if (barWidth <= 0 || tipWidth <= 0) return;
  RECT tip = m_pProgressTip->GetPos();
  int left = tip.left;
  int half = tipWidth / 2;
  int x = percent * barWidth / 100;
  if (half < x) {
    int shift = x < barWidth - half ? x - left - half : barWidth - 2 * half - left;
    tip.left += shift;
    tip.right += shift;
    m_pProgressTip->SetPos(tip);
  }
  m_pProgressTip->SetText(lumora::StringPrintf("%d%%", percent));
  m_pProgressBar->SetValue(percent);
}

void CMainFrame::SlideShowStep() {
  if (!m_pShared->m_bSlideShow.load()) return;
  LONG step = m_pShared->m_nStep.load();
  if (step < STEP_DOWNLOAD || step > STEP_EXTRACT) return;
  std::vector<std::string> pictures = m_pShared->m_vecSlidePic.Snapshot();
  if (pictures.empty()) return;
  if (g_nSlideIndex > pictures.size() - 1) g_nSlideIndex = 0;
  m_pItem2->SetBkImage(pictures[g_nSlideIndex]);
  ++g_nSlideIndex;
}
