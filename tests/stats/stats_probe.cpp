// Test driver for the statistics client under Wine, run by
// collector_test.py against the local collector.
//
//   stats_probe post URL           postData of a report body; prints
//                                  "result=R pauses=P error=E peak_kb=K response=HEX"
//                                  (K: the peak working set in KiB)
//   stats_probe report URL CODE... SendStatReport for the codes (package
//                                  size 1234, download 5000 ms, install
//                                  70000 ms); prints "pauses=P" and each log
//                                  message as "log: MESSAGE"
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stats/stat_report.h"
#include "stats/stat_request.h"
#include "stats/winhttp_client.h"
#include "tests/common/temp_folder.h"

namespace {

// Counts calls to the sleep hook; both commands print it as pauses.
int g_pauses = 0;
void CountPause(DWORD) { ++g_pauses; }

// Two lowercase digits per byte, high nibble first.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int Post(const std::string& url) {
  StatRequestInputs inputs;
  inputs.codes = {"probe"};
  inputs.xua = "probe";
  inputs.appToken = "token";
  std::string response;
  bool result = postData(url, EncodeStatRequest(inputs), &response);
  // Read straight after the call, and only on failure, before later API calls can overwrite it.
  DWORD error = result ? 0 : ::GetLastError();
  // PeakWorkingSetSize is in bytes; the printout divides it by 1024.
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  std::printf("result=%d pauses=%d error=%lu peak_kb=%lu response=%s\n", result ? 1 : 0, g_pauses,
              static_cast<unsigned long>(error), static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024),
              Hex(response).c_str());
  return 0;
}

int Report(const std::string& url, const std::vector<std::string>& codes) {
  // TMP and TEMP point into this folder, and the log is then looked for under its kavlmr\logs.
  lumora::testing::TempFolder temp;
  ::SetEnvironmentVariableA("TMP", temp.path().c_str());
  ::SetEnvironmentVariableA("TEMP", temp.path().c_str());
  CStatState state;
  // The codes are added with 0, so the 200-code cap applies to them.
  for (const std::string& code : codes) state.AddStatCode(code, 0);
  state.m_dwPackageSize = 1234;
  state.m_dwDownloadMs = 5000;
  state.m_dwInstallMs = 70000;
  SendStatReport(state, url);
  std::printf("pauses=%d codes_left=%d\n", g_pauses, state.HasStatCodes() ? 1 : 0);

  std::string folder = temp.path() + "\\kavlmr\\logs";
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((folder + "\\*.log").c_str(), &data);
  // With no log file, only the pauses line is printed.
  if (find == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(find);
  std::ifstream in(folder + "\\" + data.cFileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  size_t pos = 0;
  // Only text after a CRLF is printed, so whatever comes before the first one is never shown.
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Anything up to the first tab is dropped from each line.
    size_t tab = line.find('\t');
    std::printf("log: %s\n", (tab == std::string::npos ? line : line.substr(tab + 1)).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on bad usage, the same as for an unknown command.
  if (argc < 3) {
    std::fprintf(stderr, "usage: stats_probe post|report URL [CODE...]\n");
    return 2;
  }
  // Installed before either command runs, so every pause is counted.
  lumora::SetPostDataSleepForTesting(&CountPause);
  std::string command = argv[1];
  std::string url = argv[2];
  if (command == "post") return Post(url);
  if (command == "report") return Report(url, std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}
