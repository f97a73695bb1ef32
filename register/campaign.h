// The campaign number this installer belongs to.
#pragma once

#include <string>

// Process-wide campaign number; holds the build setting until
// ResolveCampaignId runs, and is read-only afterwards.
extern int g_nCampaignId;

// When g_nCampaignId holds 2, replaces it with the number after the first "_"
// of the executable's file name stem (26000..26999), or 26001.
void ResolveCampaignId();

namespace lumora {
// The number ResolveCampaignId takes from the executable path `modulePath`.
int CampaignIdFromModulePath(const std::string& modulePath);
}  // namespace lumora
