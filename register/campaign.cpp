/*
 * Derives the campaign number from the executable's file name when the build setting asks for it
 * by holding 2. The parsed number must fall in 26000..26999; otherwise 26001 is used.
 */
#include "register/campaign.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "build_settings.h"

namespace {
const int kCampaignFromFileName = 2;
const int kFallbackCampaignId = 26001;
const long kFirstCampaignId = 26000;
const long kLastCampaignId = 26999;
}  // namespace

int g_nCampaignId = lumora::kCampaignIdSetting;

namespace lumora {

int CampaignIdFromModulePath(const std::string& modulePath) {
  size_t slash = modulePath.rfind('\\');
  if (slash == std::string::npos) return kFallbackCampaignId;
  std::string fileName = modulePath.substr(slash + 1);
  // The stem ends at the first dot and the number starts after the first underscore, so
  // "setup_26042.exe" gives 26042 and "setup_9.exe" gives 26001.
  size_t dot = fileName.find('.');
  if (dot == std::string::npos) return kFallbackCampaignId;
  std::string stem = fileName.substr(0, dot);
  size_t underscore = stem.find('_');
  if (underscore == std::string::npos) return kFallbackCampaignId;
  // Leading blanks, a sign, then digits up to the first other character.
  std::string digits = stem.substr(underscore + 1);
  // errno is cleared so that ERANGE can only come from this strtol call.
  errno = 0;
  long number = std::strtol(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return kFallbackCampaignId;
  return number >= kFirstCampaignId && number <= kLastCampaignId ? static_cast<int>(number) : kFallbackCampaignId;
}

}  // namespace lumora

void ResolveCampaignId() {
  if (g_nCampaignId != kCampaignFromFileName) return;
  char path[MAX_PATH];
  std::memset(path, 0, sizeof(path));
  ::GetModuleFileNameA(::GetModuleHandleA(nullptr), path, MAX_PATH);
  g_nCampaignId = lumora::CampaignIdFromModulePath(path);
}
