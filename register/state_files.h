// Small state files the installer leaves in the client's folder.
#pragma once

#include <string>

// Key "Version" of section "Version" in folder + "\\update.ini", default
// "last", with white space removed at both ends.
std::string ReadManifestVersion(const std::string& folder);
// Writes ReadManifestVersion(updateDir) as "CurrentVersion" of section
// "VersionInfo" in updateDir + "\\version.ini".
void WriteCurrentVersion(const std::string& updateDir);
// Replaces installDir + "\\data\\productid.xml" with the campaign file for
// g_nCampaignId, creating its folders; a file that cannot be opened is
// skipped silently.
void WriteProductIdXml(const std::string& installDir);
// VerRev + "." + BuildRev + "." + SrcRev of section "build" in
// installDir + "\\data\\build_info.ini", without its first character ("."
// when the file is missing).
std::string ReadBuildVersion(const std::string& installDir);

namespace lumora {
// The bytes of productid.xml for `campaignId`.
std::string ProductIdXmlText(int campaignId);
}  // namespace lumora
