/*
 * Applies the finish-page choices in a fixed order, writes the uninstall entry and the chosen
 * flags to custom.ini, then tells the shell to refresh its associations.
 */
#include "register/finish_install.h"

#include <windows.h>
#include <shlobj.h>

#include <cmath>

#include "register/autostart.h"
#include "register/shortcuts.h"
#include "register/state_files.h"
#include "register/taskbar_pin.h"
#include "register/uninstall_entry.h"

namespace {

const char kQuickLinkSection[] = "QuickLink";

const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

uint32_t EstimatedSizeKb(float appSizeMB) {
  double kilobytes = static_cast<double>(appSizeMB) * 1024.0;
  // Outside the 64-bit range the conversion would be undefined.
  if (!(std::fabs(kilobytes) < 9.2e18)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(kilobytes)));
}

int RunFinishSteps(const std::string& installDir, const FinishOptions& options) {
  // The taskbar choice counts only when pinning is supported, and the same combined value is what
  // custom.ini records as bCreateTaskBar.
  const bool pin = options.bPinSupported != 0 && options.bTaskBar;
  if (options.bDesktop) CreateDesktopShortcut(installDir);
  // After the desktop shortcut: the pin is applied to it.
  if (pin) PinToTaskbar();
  if (options.bStartMenu) CreateStartMenuShortcuts(installDir);
  if (options.bStartOn) SetAutoStart(installDir);

  WriteUninstallEntry(installDir, ReadBuildVersion(installDir), EstimatedSizeKb(options.fAppSizeMB));

  const std::string customIni = installDir + "\\custom.ini";
  ::WritePrivateProfileStringA(kQuickLinkSection, "bCreateDesktop", Flag(options.bDesktop), customIni.c_str());
  ::WritePrivateProfileStringA(kQuickLinkSection, "bCreateStartMenu", Flag(options.bStartMenu), customIni.c_str());
  ::WritePrivateProfileStringA(kQuickLinkSection, "bCreateTaskBar", Flag(pin), customIni.c_str());

  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
  // Always 1, whatever the steps did.
  return 1;
}
