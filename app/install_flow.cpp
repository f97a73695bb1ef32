// The install flow on the window thread: the manifest result, the progress
// poll with the worker's end, completion, the finish action, and the report
// and client start at shutdown.
#include <windows.h>

#include <string>

#include "acquire/downloader.h"
#include "acquire/install_worker.h"
#include "acquire/prepare_thread.h"
#include "app/main_frame.h"
#include "common/strings.h"
#include "common/system_folders.h"
#include "register/finish_install.h"
#include "register/launch_client.h"
#include "register/running_client.h"
#include "register/state_files.h"
#include "register/uninstall_entry.h"
#include "stats/stat_report.h"
#include "ui/controls.h"

namespace {

const char kDownloadFailedText[] = "安装文件下载失败,请稍候重试！";

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsSelected(const lumora::ui::Option* option) { return option != nullptr && option->IsSelected(); }

}  // namespace

void CMainFrame::OnPrepareDone() {
  const std::string manifest = m_publicFun.m_strTempDir + "update.ini";
  m_fAppSizeMB = ReadManifestAppSizeMB(manifest);
  const int serverVersion = ReadManifestServerVersion(manifest);

  std::string installedFolder;
  std::string uninstallString;
  if (FindInstalledUninstallString(uninstallString)) {
    installedFolder = InstalledFolderOf(uninstallString);
    const int installedVersion = VersionNumber(ReadInstalledVersion(installedFolder + "\\data\\update\\"));
    const char* question = OverInstallQuestion(installedVersion, serverVersion, FileExists(uninstallString));
    if (question != nullptr && ShowPopup(question, 0, 0) != 1) {
      Close(0);
      return;
    }
  }

  m_strDefaultPath = installedFolder.empty() ? GetDefaultInstallDir() : installedFolder;
  // Files of an earlier installation must be replaceable later.
  KillRunningClient();
  RefreshDiskSpace();
}

void CMainFrame::OnProgressTimer() {
  SetProgress(ProgressPercent(m_pShared->m_fProgress.load()));

  // The worker clears its slot as its last act, after the success flag.
  bool anyThread = m_pShared->m_hThreadInstall.IsSet() || m_hThread_LoadMD5.IsSet();
  for (const CThreadSlot& slot : m_hThreadUpdate) anyThread = anyThread || slot.IsSet();
  if (anyThread) return;

  KillTimer(TIMER_PROGRESS);
  if (m_pShared->m_bInstallOK.load() == 1) {
    OnInstallComplete();
    return;
  }
  ShowPopup(kDownloadFailedText, 1, 0);
  if (m_pStepTab) m_pStepTab->SelectItem(0);
}

int CMainFrame::OnInstallComplete() {
  WriteCurrentVersion(m_publicFun.m_strUpdateDir);
  WriteProductIdXml(m_publicFun.m_strInstallDir);
  WriteUseTime();
  KillTimer(TIMER_SLIDESHOW);
  m_pShared->m_nStep = STEP_FINISH;
  // In the finish step this runs the finish action and closes the window.
  ConfirmClose();
  return 1;
}

void CMainFrame::FinishInstall() {
  FinishOptions options;
  options.bDesktop = IsSelected(m_pOptDesktop);
  options.bStartMenu = IsSelected(m_pOptStartMenu);
  options.bTaskBar = IsSelected(m_pOptTaskBar);
  options.bStartOn = IsSelected(m_pOptStartOn);
  options.bPinSupported = m_bPinSupported;
  options.fAppSizeMB = m_fAppSizeMB;
  m_bLaunchClient = RunFinishSteps(m_publicFun.m_strInstallDir, options);
  Close(0);
}

void CMainFrame::WriteUseTime() {
  const DWORD elapsed = GetTickCount() - m_pShared->m_dwStartTick.load();
  const std::string text = lumora::StringPrintf("%d", static_cast<int>(elapsed));
  WritePrivateProfileStringA("Instal", "UseTime", text.c_str(), (m_publicFun.m_strUpdateDir + "\\version.ini").c_str());
}

void CMainFrame::SendReportAndLaunch() {
  CStatState& stat = m_pShared->m_stat;
  // The downloader keeps the size it saw in its own global; the report reads
  // the statistics state.
  stat.m_dwPackageSize = g_dwPackageSize.load();
  if (stat.HasStatCodes() || stat.m_dwPackageSize.load() != 0) SendStatReport(stat);
  if (m_bLaunchClient) LaunchClient(m_publicFun.m_strInstallDir);
}
