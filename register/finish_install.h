// The finish action: applies the user's choices to the system once the
// client is in place.
#pragma once

#include <cstdint>
#include <string>

// State of the finish page and the main window at the moment of finish.
struct FinishOptions {
  bool bDesktop = false;    // OptDesktop selected
  bool bStartMenu = false;  // OptStartMenu selected
  bool bTaskBar = false;    // OptTaskBar selected
  bool bStartOn = false;    // OptStartOn selected
  int bPinSupported = 1;    // CMainFrame::m_bPinSupported
  float fAppSizeMB = 0.0f;  // CMainFrame::m_fAppSizeMB ("AppSize" of the manifest)
};

// Runs the finish steps in order: desktop shortcut, taskbar pin, start-menu
// shortcuts, autostart, uninstall entry (size and display version from the
// install folder), "QuickLink" of installDir + "\\custom.ini", the shell's
// association-change notice. Nothing stops on a failure and nothing is shown.
// Returns the value for CMainFrame::m_bLaunchClient (1); the window then asks
// itself to close.
int RunFinishSteps(const std::string& installDir, const FinishOptions& options);

// `appSizeMB` * 1024.0 truncated toward zero to 64 bits; the low 32 bits.
uint32_t EstimatedSizeKb(float appSizeMB);
