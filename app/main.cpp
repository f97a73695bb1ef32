// Process entry of the installer.
#include <windows.h>

#include "common/unique_handle.h"
#include "register/campaign.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  lumora::ScopedCoInit com;
  if (!com.succeeded()) return 0;
  ResolveCampaignId();
  return 0;
}
