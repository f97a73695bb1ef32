#include "acquire/install_worker.h"

#include <windows.h>

#include <memory>
#include <string>

#include "acquire/downloader.h"
#include "acquire/install_shared.h"
#include "acquire/prepare_thread.h"
#include "acquire/unzip.h"
#include "register/running_client.h"

namespace {

const char kPackageFile[] = "KAVOEM_PACKGE.zip";
const char kServerFaultText[] = "服务器配置异常！";
const char kExtractFailedText[] = "主程序文件释放失败,请确认后重试！";
const char kInstallFailedText[] = "安装失败！";

// Unpacks the package until it succeeds or the user gives up. Between
// attempts running clients are ended, since they hold the files in the way.
// Returns true when every entry is in place.
bool ExtractWithRetry(CInstallShared& shared, const std::string& packagePath, const std::string& installPath) {
  std::string message;
  for (;;) {
    const DWORD started = GetTickCount();
    const int extracted = UnzipToFolder(packagePath, installPath + "\\", message);
    const DWORD lastError = GetLastError();
    shared.m_stat.m_dwInstallMs = GetTickCount() - started;
    if (extracted) return true;

    shared.m_stat.AppendStatCode(lastError == 0 ? std::string("9003") : std::to_string(lastError));
    if (message.empty()) message = kExtractFailedText;
    if (shared.ShowPopup(message, 1) != 1) {
      shared.ShowPopup(kInstallFailedText, 1);
      shared.RequestClose(0);
      return false;
    }
    KillRunningClient();
  }
}

// The package's md5.txt belongs in the update folder, not beside the client.
void MoveChecksumFile(const std::string& installPath, const std::string& updateDir) {
  const std::string source = installPath + "\\" + "md5.txt";
  CopyFileA(source.c_str(), (updateDir + "\\" + "md5.txt").c_str(), FALSE);
  DeleteFileA(source.c_str());
}

}  // namespace

unsigned __stdcall InstallThreadProc(void* arg) {
  std::unique_ptr<CThreadStart> start = AdoptThreadStart(arg);
  CInstallShared& shared = *start->shared;
  const std::string& installPath = start->strInstallPath;
  const std::string& updateDir = start->strUpdateDir;

  shared.m_nStep = STEP_DOWNLOAD;
  shared.m_dwStartTick = GetTickCount();

  const std::string manifestCopy = updateDir + "\\update.ini";
  CopyFileA((shared.m_strTempDir + "\\update.ini").c_str(), manifestCopy.c_str(), FALSE);
  const std::string packageName = ReadPackageName(manifestCopy);
  if (packageName.empty()) {
    shared.ShowPopup(kServerFaultText, 1);
    shared.RequestClose(0);
    shared.m_hThreadInstall.CloseIfHeld();
    return 0;
  }

  const std::string packagePath = installPath + "\\" + kPackageFile;
  std::string error;
  const int downloaded = DownloadFile(UpdateBaseUrl() + "/zip_packge/" + packageName, packagePath,
                                      &shared.m_fProgress, &shared.m_bRunning, error);
  shared.m_stat.m_dwDownloadMs = GetTickCount() - shared.m_dwStartTick;
  if (!downloaded) {
    // Kept even when the list is full; the progress poll reports the failure.
    shared.m_stat.AddStatCode(error, 1);
    shared.m_hThreadInstall.CloseIfHeld();
    return 0;
  }

  shared.m_nStep = STEP_EXTRACT;
  if (ExtractWithRetry(shared, packagePath, installPath)) {
    MoveChecksumFile(installPath, updateDir);
    // Before the handle is cleared: a cleared handle comes with the final flag.
    shared.m_bInstallOK = 1;
  }
  DeleteFileA(packagePath.c_str());
  shared.m_hThreadInstall.CloseIfHeld();
  return 0;
}

int ProgressPercent(float fraction) {
  const double percent = static_cast<double>(fraction) * 100.0;
  if (!(percent > 0.0)) return 0;
  if (percent >= 100.0) return 100;
  return static_cast<int>(percent);
}
