// The prepare thread: fetches the server manifest "update.ini" into the temp
// folder and tells the main window, plus the readers the window uses on the
// manifest and on an existing installation when the message arrives.
#pragma once

#include <string>

// "http://" + the update server host of the build + "/tarnwick/update/51".
std::string UpdateBaseUrl();

// Thread entry point, started by the main window with StartSharedThread and
// a CThreadStart. Downloads the manifest into CInstallShared::m_strTempDir
// (no progress, not cancellable); on failure records the error text, asks
// whether to retry (without limit) and, when the user gives up, posts
// WM_CLOSE. On success posts WM_PREPARE_DONE, then moves to STEP_READY and
// lists the slideshow pictures. Ends by closing its own handle; returns 0.
unsigned __stdcall PrepareThreadProc(void* arg);

// "CurrentVersion" of section "VersionInfo" in folder + "\\version.ini",
// default "last", trimmed of white space at both ends.
std::string ReadInstalledVersion(const std::string& folder);

// The number made of the leading decimal digits of `text` (0 when it does
// not start with a digit; kept at INT_MAX when it does not fit).
int VersionNumber(const std::string& text);

// "AppSize" of section "Update" of the manifest at `manifestPath`, taken as
// an unsigned 32-bit number (0 when missing), in megabytes.
float ReadManifestAppSizeMB(const std::string& manifestPath);

// "Version" of section "Version" of the manifest as an integer (0 when
// missing).
int ReadManifestServerVersion(const std::string& manifestPath);

// "zip_packge" of section "Version" of the manifest (the package's name under
// "zip_packge/" on the server), trimmed of white space at both ends; empty
// when missing.
std::string ReadPackageName(const std::string& manifestPath);

// The folder of an installation's uninstaller: `uninstallString` up to, not
// including, its last backslash; empty when it has none.
std::string InstalledFolderOf(const std::string& uninstallString);

// The question to ask before installing over an existing installation whose
// version number is `installedVersion`, or nullptr when none is asked (no
// usable installed version, or its uninstaller is gone).
const char* OverInstallQuestion(int installedVersion, int serverVersion, bool uninstallerExists);
