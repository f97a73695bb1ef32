// The client's uninstall entry in HKEY_LOCAL_MACHINE and the lookup of an
// earlier installation through it.
#pragma once

#include <cstdint>
#include <string>

// Replaces the uninstall entry "{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}" under
// the Wow6432Node Uninstall key, or under the plain one when that does not
// open: DisplayName, DisplayIcon, DisplayVersion (when not empty),
// EstimatedSize (kilobytes, when not 0), UninstallString, Publisher and
// OriProductID, in that order. Returns 1 when the key was created, 0 when no
// parent opens or the key cannot be created.
int WriteUninstallEntry(const std::string& installDir, const std::string& displayVersion, uint32_t size);

// Stores the "UninstallString" of an earlier installation in
// `uninstallString`: the Wow6432Node entry first, the plain entry when that
// gives nothing. Returns non-zero when the text is not empty.
int FindInstalledUninstallString(std::string& uninstallString);
