// The installer's main window: start-up guards, the three wizard pages, the
// close guard, timer and message dispatch, and the shutdown that hands over
// to the statistics report and the client start.
//
// Everything the two background threads touch lives in m_pShared (see
// acquire/install_shared.h); the threads hold their own reference to it and
// never see this object, so the window can be freed while one still runs.
// The class is one type spread over several files:
//   main_frame.cpp     entry helpers, Init, ConfirmClose, dispatch, OnDestroy
//   wizard_pages.cpp   click table, browse, licence rule, StartInstall,
//                      SetProgress, slideshow
//   install_folder.cpp disk lines and control states over path_rules.cpp
//   dialogs.cpp        ShowPopup, ShowLicense
//   install_flow.cpp   manifest result, progress poll, completion, finish,
//                      report and client start at shutdown
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "acquire/install_shared.h"
#include "app/path_rules.h"
#include "ui/window_impl_base.h"

class CLicenseDlg;
class CMainFrame;

// Timers of the main window.
constexpr UINT TIMER_PROGRESS = 1000;   // progress poll, every 500 ms while installing
constexpr UINT TIMER_SLIDESHOW = 2000;  // slideshow step, every 5000 ms while installing
constexpr UINT TIMER_FINISH = 3000;     // completion; nothing in the installer sets it

// Title and window class name of the main window ("Lumora安装程序").
extern const char kMainWindowTitle[];

// The installer context the window keeps for itself and its pages.
class CPublicFun {
 public:
  CPublicFun() = default;
  ~CPublicFun();  // closes m_hInstallMutex if it is still held
  CPublicFun(const CPublicFun&) = delete;
  CPublicFun& operator=(const CPublicFun&) = delete;

  // Sets m_strInstallDir and, for a non-empty folder, m_strUpdateDir to it
  // followed by "\\data\\update".
  void SetInstallDir(const std::string& dir);
  void CloseInstallMutex();

  HANDLE m_hInstallMutex = nullptr;  // "KAVOEM_INSTALL", held from Init to OnDestroy
  std::string m_strTempDir;          // GetTempPathA result, trailing backslash
  std::string m_strInstallDir;
  std::string m_strUpdateDir;
};

// Replacements for tests; the installer itself never sets them.
struct CShellTestHooks {
  ThreadProc prepareProc = nullptr;  // started instead of PrepareThreadProc (null: none)
  ThreadProc installProc = nullptr;  // started instead of InstallThreadProc (null: none)
  bool replaceThreads = false;       // use the two procedures above
  // Called by RunInstallerWindow once the window is shown.
  void (*onShown)(CMainFrame& frame) = nullptr;
  // Called by OnDestroy right before the report is sent.
  void (*beforeReport)(CMainFrame& frame) = nullptr;
};

class CMainFrame : public lumora::ui::WindowImplBase {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creates the main window (Init runs inside), centres and shows it, and
  // runs the message loop until the window has gone. Returns 0.
  static int RunInstallerWindow();

  // Appends `code` to the statistics codes when `force` is non-zero or fewer
  // than 200 are held.
  void AddStatCode(const std::string& code, int force);
  // 1 when the window is closing, 0 when the close is refused (by step).
  int ConfirmClose();
  // Modal popup over this window (owner only while it is visible); see
  // ShowPopupOver in dialogs.h. Callable from any thread.
  int ShowPopup(const std::string& text, int okOnly, int retryLook);
  // Opens a fresh licence dialog modally; always 1.
  int ShowLicense();
  // The install click: folders, page 1, timers, worker. Returns 0.
  int StartInstall();
  // Shows `percent` (0..100) on the bar and moves the tip along.
  void SetProgress(int percent);
  // Builds the drive list for m_strDefaultPath and shows the disk line
  // (called once, by OnPrepareDone).
  void RefreshDiskSpace();
  // Shows the disk line for the drive of the path in "pathEdit".
  void ShowDiskForPath();

  // The install flow (app/install_flow.cpp).
  void OnPrepareDone();        // WM_PREPARE_DONE
  void OnProgressTimer();      // the TIMER_PROGRESS branch
  int OnInstallComplete();     // completion; returns 1
  void FinishInstall();        // the finish action; closes the window
  void WriteUseTime();         // install time into version.ini
  void SendReportAndLaunch();  // OnDestroy steps 7 and 8

  // What the folder browser does with a chosen folder: "KAVOEM" below it
  // into "pathEdit" (marked valid) and the disk line for it.
  void ApplyBrowsedFolder(const std::string& folder);

  // Test seams.
  static void SetTestHooks(const CShellTestHooks* hooks);
  // What OnPrepareDone leaves behind for the folder page: the required size
  // and proposed folder, step STEP_READY, then RefreshDiskSpace().
  void ApplyManifestResultForTesting(float appSizeMB, const std::string& defaultPath);

  // State shared with the two background threads (m_nStep, m_fProgress,
  // m_bRunning, m_bInstallOK, m_dwStartTick, m_bSlideShow, m_vecSlidePic,
  // the statistics codes and measurements in m_stat, m_hThreadPrepare,
  // m_hThreadInstall).
  std::shared_ptr<CInstallShared> m_pShared;

  // The controls, found by name in Init; the kit owns them.
  lumora::ui::TabLayout* m_pStepTab = nullptr;       // "stepTabLayout"
  lumora::ui::Button* m_pBtnInstall = nullptr;       // "installBtn"
  lumora::ui::Button* m_pBtnBrowse = nullptr;        // "browseBtn"
  lumora::ui::Button* m_pBtnLicense = nullptr;       // "btnLicense"
  lumora::ui::Option* m_pOptLicense = nullptr;       // "OptLicense"
  lumora::ui::Option* m_pOptStartOn = nullptr;       // "OptStartOn"
  lumora::ui::Option* m_pOptStartMenu = nullptr;     // "OptStartMenu"
  lumora::ui::Option* m_pOptTaskBar = nullptr;       // "OptTaskBar"
  lumora::ui::Option* m_pOptDesktop = nullptr;       // "OptDesktop"
  lumora::ui::Control* m_pOptTaskBarStatic = nullptr;  // "OptTaskBarStatic"
  lumora::ui::Button* m_pBtnStartTy = nullptr;       // "btnStartTy"
  lumora::ui::Edit* m_pPathEdit = nullptr;           // "pathEdit"
  lumora::ui::Control* m_pDiskText = nullptr;        // "diskText"
  lumora::ui::Control* m_pDiskTextError = nullptr;   // "diskTextError"
  lumora::ui::Control* m_pProgressTip = nullptr;     // "progressTip"
  lumora::ui::Progress* m_pProgressBar = nullptr;    // "progressBar"
  lumora::ui::Control* m_pItem2 = nullptr;           // "item2"

  std::string m_strInstallPath;         // install folder as typed or browsed
  CLicenseDlg* m_pLicenseDlg = nullptr;  // the last licence dialog opened
  float m_fAppSizeMB = 0.0f;            // required space from the manifest
  std::string m_strDefaultPath;         // folder proposed by the manifest step
  CPublicFun m_publicFun;
  int m_bPinSupported = 1;              // cleared where the taskbar option is hidden
  CThreadSlot m_hThread_LoadMD5;        // never started; kept for the shutdown steps
  CThreadSlot m_hThreadUpdate[3];       // never started; kept for the shutdown steps
  std::vector<DriveInfo> m_vecDrive;    // fixed drives, in drive order
  int m_bLaunchClient = 0;              // set by the finish action

  void Notify(lumora::ui::Notification& msg) override;

 protected:
  std::string GetWindowClassName() const override;
  void OnFinalMessage(HWND hwnd) override;
  std::string GetSkinFolder() override;
  std::string GetSkinFile() override;
  int GetResourceType() const override;
  int GetResourceID() const override;
  void Init() override;
  void OnClick(lumora::ui::Notification& msg) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  // "textchanged" from any control; acts for "pathEdit" only.
  virtual void OnTextChanged(lumora::ui::Notification& msg);
  const NotifyMap* GetNotifyMap() const override;

 private:
  void InitSteps();
  bool GuardSingleInstaller();
  bool GuardRunningClient();
  bool FindTempFolder();
  void StartPrepareThread();
  void FindControls();
  void ApplyTaskbarOption();
  void StartInstallThread();
  void WaitForThread(CThreadSlot& slot, DWORD milliseconds);
  void DeleteSlidePictures();

  void BrowseForFolder();
  void OnLicenseOptionClick();
  void SlideShowStep();
  void OnPathEditKillFocus();
  // The control states of the folder page when the space is (not) enough
  // or the path is invalid.
  void ShowSpaceEnough();
  void ShowSpaceShort();
};
