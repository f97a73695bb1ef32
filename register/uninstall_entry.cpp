/*
 * Maintains the client's uninstall entry under HKEY_LOCAL_MACHINE. Both functions try the parents
 * in kUninstallParents order: WriteUninstallEntry deletes and recreates the product key under the
 * first parent that opens, and FindInstalledUninstallString reads UninstallString from the first
 * entry that yields text.
 */
#include "register/uninstall_entry.h"

#include <windows.h>

#include "register/campaign.h"
#include "register/product_names.h"
#include "register/registry_key.h"

namespace {

const char kProductKeyName[] = "{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}";
// A 32-bit process passes no view flags: on 64-bit Windows the Wow6432Node
// parent exists (the 32-bit view), on 32-bit Windows only the plain one.
const char* const kUninstallParents[] = {
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
};

}  // namespace

int WriteUninstallEntry(const std::string& installDir, const std::string& displayVersion, uint32_t size) {
  const char* parentPath = nullptr;
  for (const char* candidate : kUninstallParents) {
    lumora::CRegistryKey parent;
    if (parent.Open(HKEY_LOCAL_MACHINE, candidate, KEY_READ) != ERROR_SUCCESS) continue;
    // Removes the whole earlier entry, so values this installation does not
    // write are gone afterwards.
    parent.DeleteSubKey(kProductKeyName);
    parentPath = candidate;
    break;
  }
  if (!parentPath) return 0;

  lumora::CRegistryKey entry;
  std::string entryPath = std::string(parentPath) + kProductKeyName;
  if (entry.Create(HKEY_LOCAL_MACHINE, entryPath.c_str(), KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return 0;
  const std::string uninstaller = installDir + lumora::kUninstallerFile;
  entry.WriteString("DisplayName", lumora::kProductName);
  entry.WriteString("DisplayIcon", uninstaller);
  if (!displayVersion.empty()) entry.WriteString("DisplayVersion", displayVersion);
  if (size != 0) entry.WriteDword("EstimatedSize", size);
  entry.WriteString("UninstallString", uninstaller);
  entry.WriteString("Publisher", lumora::kPublisherName);
  entry.WriteDword("OriProductID", static_cast<DWORD>(g_nCampaignId));
  entry.Close();
  // Failures of the individual writes are not reported: 1 means only that the key was created or
  // opened.
  return 1;
}

int FindInstalledUninstallString(std::string& uninstallString) {
  uninstallString.clear();
  for (const char* parentPath : kUninstallParents) {
    lumora::CRegistryKey entry;
    std::string entryPath = std::string(parentPath) + kProductKeyName;
    if (entry.Open(HKEY_LOCAL_MACHINE, entryPath.c_str(), KEY_READ) == ERROR_SUCCESS) {
      entry.ReadString("UninstallString", uninstallString);
    }
    // A failed open or read leaves the string empty, since ReadString empties it, so the loop goes
    // on to the plain parent.
    if (!uninstallString.empty()) break;
  }
  return uninstallString.empty() ? 0 : 1;
}
