// Process entry of the installer.
#include <windows.h>

#include "app/main_frame.h"
#include "ui/window_impl_base.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The skin package is a resource of this module.
  lumora::ui::WindowImplBase::SetResourceInstance(instance);
  if (FAILED(::CoInitialize(nullptr))) return 0;
  CMainFrame::RunInstallerWindow();
  ::CoUninitialize();
  // A background thread that outlived the window's bounded waits may still
  // be running on its own reference to the shared state; ending the process
  // here (no static destructors, no exit-time locks) is what ends it.
  ::ExitProcess(0);
}
