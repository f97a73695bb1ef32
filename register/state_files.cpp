/*
 * Reads and writes the small INI and XML files of an installation: the version named in update.ini
 * is copied into version.ini, productid.xml is rewritten from the campaign id, and the build
 * version is assembled from build_info.ini. All INI reads go through ReadProfileString, whose
 * buffer caps values at MAX_PATH - 1 characters.
 */
#include "register/state_files.h"

#include <windows.h>

#include <cstring>

#include "common/make_dirs.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "register/campaign.h"

namespace {

const char kWhiteSpace[] = " \t\r\n\v\f";

std::string ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              const std::string& path) {
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  ::GetPrivateProfileStringA(section, key, defaultValue, buffer, sizeof(buffer), path.c_str());
  // The return of GetPrivateProfileStringA is not needed: the zero-filled buffer always ends in a
  // terminator.
  return buffer;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  // A text of white space only, or an empty one, gives an empty string; "  2.1.7\r\n" gives
  // "2.1.7".
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

namespace lumora {
std::string ProductIdXmlText(int campaignId) {
  return StringPrintf(
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?> \r\n"
      "<product> \r\n"
      "<productid> \r\n"
      "<campaignId>%d</campaignId> \r\n"
      "</productid> \r\n"
      "</product> ",
      campaignId);
}
}  // namespace lumora

std::string ReadManifestVersion(const std::string& folder) {
  return Trim(ReadProfileString("Version", "Version", "last", folder + "\\update.ini"));
}

void WriteCurrentVersion(const std::string& updateDir) {
  const std::string version = ReadManifestVersion(updateDir);
  ::WritePrivateProfileStringA("VersionInfo", "CurrentVersion", version.c_str(),
                               (updateDir + "\\version.ini").c_str());
}

void WriteProductIdXml(const std::string& installDir) {
  // With campaign id 7 the file holds <campaignId>7</campaignId> between the fixed lines.
  const std::string text = lumora::ProductIdXmlText(g_nCampaignId);
  const std::string path = installDir + "\\data\\productid.xml";
  MakeSureDirectoryPathExists(path.c_str());
  lumora::ScopedFileHandle file(
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string ReadBuildVersion(const std::string& installDir) {
  const std::string path = installDir + "\\data\\build_info.ini";
  std::string joined = ReadProfileString("build", "VerRev", "", path) + "." +
                       ReadProfileString("build", "BuildRev", "", path) + "." +
                       ReadProfileString("build", "SrcRev", "", path);
  // joined always holds at least the two dots, so substr(1) cannot throw; a missing file gives
  // ".." and thus ".".
  return joined.substr(1);
}
