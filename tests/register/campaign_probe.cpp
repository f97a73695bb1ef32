// Sets the campaign build setting from its argument, resolves the number for
// its own file name and prints it.
#include <cstdio>
#include <cstdlib>

#include "register/campaign.h"

int main(int argc, char** argv) {
  if (argc > 1) g_nCampaignId = std::atoi(argv[1]);
  ResolveCampaignId();
  std::printf("%d", g_nCampaignId);
  return 0;
}
