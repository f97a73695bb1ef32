// The folder page: the fixed drives and their free space, the disk line, the
// path marker of "pathEdit" and the states of the install controls.
#include <windows.h>

#include "app/main_frame.h"
#include "common/strings.h"

using lumora::ui::Notification;

namespace {

const char kTextNotEnoughSpace[] = "可用空间不足！";
const char kTextInvalidPath[] = "当前路径不合法！";

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A fixed drive's record: free space of the whole volume (not the caller's
// quota) in MB and as display text; without the free space when it cannot
// be read.
DriveInfo ReadDrive(const char* root, float requiredMB) {
  DriveInfo info = {};
  info.szDrive[0] = root[0];
  info.szDrive[1] = ':';
  ULARGE_INTEGER available, total, totalFree;
  if (!::GetDiskFreeSpaceExA(info.szDrive, &available, &total, &totalFree)) return info;
  info.fFreeMB = static_cast<float>(totalFree.QuadPart) / 1024 / 1024;
  if (info.fFreeMB > 1024) {
    snprintf(info.szFree, sizeof(info.szFree), "%4.2fG", info.fFreeMB / 1024);
  } else {
    snprintf(info.szFree, sizeof(info.szFree), "%4.2fMB", info.fFreeMB);
  }
  info.bEnough = requiredMB < info.fFreeMB ? 1 : 0;
  return info;
}

}  // namespace

void CMainFrame::ShowSpaceEnough() {
  m_pBtnInstall->SetEnabled(m_pOptLicense->IsSelected());
  m_pPathEdit->SetEnabled(true);
  m_pBtnBrowse->SetEnabled(true);
  m_pDiskTextError->SetVisible(false);
}

void CMainFrame::ShowSpaceShort() {
  m_pBtnInstall->SetEnabled(false);
  m_pPathEdit->SetEnabled(true);
  m_pBtnBrowse->SetEnabled(true);
  m_pDiskTextError->SetText(kTextNotEnoughSpace);
  m_pDiskTextError->SetVisible(true);
}

void CMainFrame::RefreshDiskSpace() {
  const std::string prefix = lumora::UpperCaseAnsi(m_strDefaultPath.substr(0, 2));

  DWORD size = ::GetLogicalDriveStringsA(0, nullptr);
  std::vector<char> roots(size + 1, '\0');
  size = ::GetLogicalDriveStringsA(size, roots.data()) <= size ? size : 0;
  int shown = -1;
  bool defaultShort = false;
  for (DWORD step = 0; step < size / 4; ++step) {
    const char* root = &roots[step * 4];
    if (::GetDriveTypeA(root) != DRIVE_FIXED) continue;
    DriveInfo info = ReadDrive(root, m_fAppSizeMB);
    if (info.szFree[0] && lumora::UpperCaseAnsi(info.szDrive) == prefix) {
      shown = static_cast<int>(m_vecDrive.size());
      defaultShort = !info.bEnough;
    }
    m_vecDrive.push_back(info);
  }

  // The default drive is short of space: propose the first drive with room
  // and show that drive's free space.
  if (defaultShort) {
    for (size_t i = 0; i < m_vecDrive.size(); ++i) {
      if (!m_vecDrive[i].bEnough) continue;
      if (lumora::UpperCaseAnsi(m_strDefaultPath.substr(0, 2)) == prefix) {
        m_strDefaultPath.replace(0, 2, m_vecDrive[i].szDrive);
      }
      shown = static_cast<int>(i);
      break;
    }
  }

  m_pPathEdit->SetText(m_strDefaultPath);
  std::string required =
      m_fAppSizeMB <= 0.000001f ? std::string("---") : lumora::StringPrintf("%dMB", static_cast<int>(m_fAppSizeMB));
  const char* freeText = shown >= 0 ? m_vecDrive[shown].szFree : "";
  m_pDiskText->SetText(lumora::StringPrintf("所需空间：%s （可用空间：%s）", required.c_str(), freeText));
  if (shown >= 0 && m_vecDrive[shown].bEnough) {
    ShowSpaceEnough();
  } else {
    ShowSpaceShort();
  }
}

void CMainFrame::ShowDiskForPath() {
  if (m_vecDrive.empty()) return;
  std::string path = m_pPathEdit->GetText();
  if (path.empty()) return;
  for (const DriveInfo& drive : m_vecDrive) {
    if (UpperAscii(path[0]) != UpperAscii(drive.szDrive[0])) continue;
    m_pDiskText->SetText(lumora::StringPrintf("所需空间：%dMB （可用空间：%s）", static_cast<int>(m_fAppSizeMB), drive.szFree));
    if (drive.fFreeMB < m_fAppSizeMB) {
      ShowSpaceShort();
    } else {
      ShowSpaceEnough();
    }
  }
}

void CMainFrame::OnTextChanged(Notification& msg) {
  if (!msg.pSender || msg.pSender != m_pPathEdit) return;
  if (IsValidInstallPath(m_pPathEdit->GetText(), m_vecDrive)) {
    m_pPathEdit->SetUserData("valid");
    ShowDiskForPath();
    return;
  }
  m_pPathEdit->SetUserData("invalid");
  m_pBtnInstall->SetEnabled(false);
  m_pPathEdit->SetEnabled(true);
  m_pBtnBrowse->SetEnabled(true);
  m_pDiskTextError->SetText(kTextInvalidPath);
  m_pDiskTextError->SetVisible(true);
  m_pDiskText->SetText(lumora::StringPrintf("所需空间：%dMB （可用空间：---）", static_cast<int>(m_fAppSizeMB)));
}

// Leaving the edit completes a valid folder with "KAVOEM"; an invalid text
// stays as typed.
void CMainFrame::OnPathEditKillFocus() {
  if (m_pPathEdit->GetUserData() != "valid") return;
  std::string path = m_pPathEdit->GetText();
  EnsureProductFolder(path);
  m_pPathEdit->SetText(path);
}
