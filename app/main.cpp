// Process entry of the installer.
#include <windows.h>

#include "common/unique_handle.h"
#include "register/campaign.h"
#include "ui/window_impl_base.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The skin package is a resource of this module.
  lumora::ui::WindowImplBase::SetResourceInstance(instance);
  lumora::ScopedCoInit com;
  if (!com.succeeded()) return 0;
  ResolveCampaignId();
  return 0;
}
