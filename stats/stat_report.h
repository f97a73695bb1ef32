// The usage-statistics report sent once when the main window goes away: the
// recorded event codes counted, the install measurements, the XUA client
// identification, posted over HTTPS as a TAF call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "stats/stat_state.h"

// "SN=...&VN=0_0_0&RL=...&OS=...&CHID=...&MN=...&SDK=...&MO=&VC=&RV=" from
// the "common" section of "taf.ini" in the configuration folder (defaults
// when missing), the primary screen size, the version GetVersionExA reports
// and the campaign number. Logs "BuildXua|" followed by the result.
std::string BuildXua();

// "https://" followed by the statistics service host of the build.
std::string StatEndpointUrl();

// What one post of a request body gave.
struct StatPostResult {
  bool delivered = false;  // postData accepted a non-empty reply
  DWORD error = 0;         // GetLastError() right after a failed post
  int32_t retCode = 0;     // the reply's return code, when delivered
};

// Posts `body` and reads the reply's return code (the Int32 under the empty
// attribute name). Raises the packet's exceptions for an unreadable reply.
StatPostResult PostStatRequest(const std::string& url, const std::string& body);

// Builds and posts the report for `state` to `url`, then empties its code
// list; does nothing when no code is recorded and the package size is 0.
// Logs the URL and "[INSTALL] taf post failed,errCode=%d" or
// "[INSTALL] taf post finished,retCode=%d"; a non-zero return code and any
// exception end the step silently.
void SendStatReport(CStatState& state, const std::string& url);
inline void SendStatReport(CStatState& state) { SendStatReport(state, StatEndpointUrl()); }
