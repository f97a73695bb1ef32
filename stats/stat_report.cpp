/*
 * Assembles and sends the statistics report. BuildXua builds the client identification string from
 * taf.ini settings and system queries. SendStatReport takes the recorded codes and measurements
 * out of CStatState and has stat_request encode them. PostStatRequest hands the body to postData
 * and reads the reply's return code through a TafPacket. The code list is emptied before the post,
 * so codes taken for a failed post are not kept.
 */
#include "stats/stat_report.h"

#include <exception>

#include "build_settings.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/system_folders.h"
#include "register/campaign.h"
#include "stats/stat_request.h"
#include "stats/taf_packet.h"
#include "stats/winhttp_client.h"

namespace {

const char kXuaFormat[] = "SN=%s_%s&VN=0_0_0&RL=%d_%d&OS=%lu.%lu.%lu&CHID=%d_%d&MN=%s&SDK=%s&MO=&VC=&RV=";

std::string ReadTafSetting(const std::string& iniPath, const char* key, const char* fallback) {
  // GetPrivateProfileStringA returns `fallback` when the key or file is absent, and cuts longer
  // values to MAX_PATH - 1 characters.
  char value[MAX_PATH] = {};
  ::GetPrivateProfileStringA("common", key, fallback, value, MAX_PATH, iniPath.c_str());
  return value;
}

}  // namespace

std::string BuildXua() {
  std::string iniPath = GetConfigDir() + "\\taf.ini";
  std::string platformName = ReadTafSetting(iniPath, "platform_name", "WIN");
  std::string appId = ReadTafSetting(iniPath, "app_id", "com.kavlmr.client.windows");
  std::string moduleName = ReadTafSetting(iniPath, "module_name", "oempc_stocktd");
  std::string sdkVersion = ReadTafSetting(iniPath, "taf_sdk_ver", "1.0.1");

  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);  // 148
  ::GetVersionExA(&version);

  // The campaign number fills both halves of CHID, and RL is the primary monitor's width and
  // height in pixels.
  std::string xua = lumora::StringPrintf(
      kXuaFormat, platformName.c_str(), appId.c_str(), ::GetSystemMetrics(SM_CXSCREEN),
      ::GetSystemMetrics(SM_CYSCREEN), static_cast<unsigned long>(version.dwMajorVersion),
      static_cast<unsigned long>(version.dwMinorVersion), static_cast<unsigned long>(version.dwBuildNumber),
      g_nCampaignId, g_nCampaignId, moduleName.c_str(), sdkVersion.c_str());
  WriteLog("BuildXua|" + xua);
  return xua;
}

std::string StatEndpointUrl() { return std::string("https://") + lumora::kStatServiceHost; }

StatPostResult PostStatRequest(const std::string& url, const std::string& body) {
  StatPostResult result;
  std::string response;
  bool posted = postData(url, body, &response);
  // Read straight after postData, which on a failed series sets the thread's last error to the
  // code of the last failing call.
  result.error = ::GetLastError();
  if (!posted || response.empty()) return result;
  result.delivered = true;
  jce::TafPacket packet;
  packet.decode(response);
  // Exceptions from decode or getInt32 leave this function, so a caller never gets a result that
  // is delivered but has an unread return code.
  result.retCode = packet.attr().getInt32("");
  return result;
}

void SendStatReport(CStatState& state, const std::string& url) {
  if (!state.HasStatCodes() && state.m_dwPackageSize == 0) return;
  try {
    StatRequestInputs inputs;
    inputs.xua = BuildXua();
    inputs.appToken = lumora::kAppToken;
    inputs.codes = state.TakeStatCodes();
    inputs.packageSize = state.m_dwPackageSize;
    inputs.downloadMs = state.m_dwDownloadMs;
    inputs.installMs = state.m_dwInstallMs;
    std::string body = EncodeStatRequest(inputs);
    if (body.empty()) return;

    WriteLog("[INSTALL] taf post url:");
    WriteLog(url);
    StatPostResult result = PostStatRequest(url, body);
    if (!result.delivered) {
      WriteLog(lumora::StringPrintf("[INSTALL] taf post failed,errCode=%d", static_cast<int>(result.error)));
    } else if (result.retCode == 0) {
      WriteLog(lumora::StringPrintf("[INSTALL] taf post finished,retCode=%d", result.retCode));
    }
  } catch (const std::exception&) {
    // A report that cannot be built or whose reply cannot be read is lost.
  }
}
