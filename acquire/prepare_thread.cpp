/*
 * Fetches the update manifest into the temp folder on a worker thread, asking the user before each
 * retry. Once it arrives, the thread posts WM_PREPARE_DONE to the main window, sets the step to
 * STEP_READY and lists the slideshow pictures. The other functions are readers the window calls
 * afterwards: INI values from the manifest and from an installed version.ini, the leading version
 * number of a string, the folder part of an uninstall command, and which over-install question, if
 * any, to ask. The thread reaches all shared state through CInstallShared, taken from its adopted
 * CThreadStart.
 */
#include "acquire/prepare_thread.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <memory>

#include "acquire/downloader.h"
#include "acquire/install_shared.h"
#include "build_settings.h"
#include "common/log.h"

namespace {

const char kWhiteSpace[] = " \t\r\n\v\f";
const char kRetryQuestion[] = "客户端版本信息获取失败,是否重试！";
const char kOlderInstalledQuestion[] = "已安装旧版本，是否覆盖安装？";
const char kLatestInstalledQuestion[] = "已安装最新版本，是否继续安装？";

// The slideshow pictures, in the order they are shown (there is no 2 or 3).
const char* const kSlidePictures[] = {
    "bk_local\\1.png", "bk_local\\4.png", "bk_local\\5.png", "bk_local\\6.png", "bk_local\\7.png",
};

// All-white-space text gives an empty string; for example "  5.1\r\n" gives "5.1".
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// One download attempt of the manifest; false with `error` set on failure.
bool DownloadManifest(const CInstallShared& shared, std::string& error) {
  const std::string url = UpdateBaseUrl() + "/" + "update.ini";
  // The temp folder ends with a backslash; the doubled one names the same file.
  const std::string localPath = shared.m_strTempDir + "\\" + "update.ini";
  return DownloadFile(url, localPath, nullptr, nullptr, error) != 0;
}

}  // namespace

std::string UpdateBaseUrl() { return std::string("http://") + lumora::kUpdateServerHost + "/tarnwick/update/51"; }

unsigned __stdcall PrepareThreadProc(void* arg) {
  std::unique_ptr<CThreadStart> start = AdoptThreadStart(arg);
  CInstallShared& shared = *start->shared;

  // There is no retry limit; each failure's error text goes to the statistics and the log before
  // the user is asked.
  for (;;) {
    std::string error;
    if (DownloadManifest(shared, error)) break;
    shared.m_stat.AppendStatCode(error);
    WriteLog(error);
    // Any answer other than 1 ends the thread without a manifest.
    if (shared.ShowPopup(kRetryQuestion, 0) != 1) {
      // Giving up: the window closes and WM_PREPARE_DONE never comes.
      PostMessageA(shared.m_hWnd, WM_CLOSE, 0, 0);
      shared.m_hThreadPrepare.CloseIfHeld();
      return 0;
    }
  }

  // Posted before the step moves on; the handler does not look at the step.
  PostMessageA(shared.m_hWnd, WM_PREPARE_DONE, 0, 0);
  shared.m_nStep = STEP_READY;
  for (const char* picture : kSlidePictures) shared.m_vecSlidePic.Append(picture);
  if (shared.m_vecSlidePic.Size() != 0) shared.m_bSlideShow = 1;
  shared.m_hThreadPrepare.CloseIfHeld();
  return 0;
}

std::string ReadInstalledVersion(const std::string& folder) {
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  // A missing file or key leaves the default "last", which VersionNumber turns into 0.
  GetPrivateProfileStringA("VersionInfo", "CurrentVersion", "last", buffer, sizeof(buffer),
                           (folder + "\\version.ini").c_str());
  return Trim(buffer);
}

int VersionNumber(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    // Stops at the first non-digit: "12.3" gives 12, and "v12" gives 0.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // The check after each digit keeps the long long from overflowing; "99999999999" returns
    // INT_MAX.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

float ReadManifestAppSizeMB(const std::string& manifestPath) {
  const UINT size = GetPrivateProfileIntA("Update", "AppSize", 0, manifestPath.c_str());
  return static_cast<float>(size);
}

int ReadManifestServerVersion(const std::string& manifestPath) {
  return static_cast<int>(GetPrivateProfileIntA("Version", "Version", 0, manifestPath.c_str()));
}

std::string ReadPackageName(const std::string& manifestPath) {
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  GetPrivateProfileStringA("Version", "zip_packge", "", buffer, sizeof(buffer), manifestPath.c_str());
  return Trim(buffer);
}

std::string InstalledFolderOf(const std::string& uninstallString) {
  // Walk by characters: a trail byte of a double-byte character may be 0x5C.
  size_t slash = std::string::npos;
  for (size_t i = 0; i < uninstallString.size(); ++i) {
    const BYTE c = static_cast<BYTE>(uninstallString[i]);
    // A lead byte that has a following byte skips that trail byte, so it is never taken for a
    // separator.
    if (IsDBCSLeadByte(c) && i + 1 < uninstallString.size()) {
      ++i;
    } else if (c == '\\') {
      slash = i;
    }
  }
  return slash == std::string::npos ? std::string() : uninstallString.substr(0, slash);
}

const char* OverInstallQuestion(int installedVersion, int serverVersion, bool uninstallerExists) {
  // Version 0 covers both a missing version.ini and a non-numeric one; an equal version gets the
  // latest-installed question.
  if (installedVersion == 0 || !uninstallerExists) return nullptr;
  return installedVersion < serverVersion ? kOlderInstalledQuestion : kLatestInstalledQuestion;
}
