// Redirects the log of the test process into a private folder and reads it
// back.
#pragma once

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace lumora {
namespace testing {

// Sends WriteLog of this process into a private temp folder (TMP and TEMP
// point there) and reads back the messages of the day's file.
class ScopedLogCapture {
 public:
  ScopedLogCapture() {
    SaveVariable("TMP", &m_oldTmp);
    SaveVariable("TEMP", &m_oldTemp);
    ::SetEnvironmentVariableA("TMP", m_folder.path().c_str());
    ::SetEnvironmentVariableA("TEMP", m_folder.path().c_str());
  }
  ~ScopedLogCapture() {
    ::SetEnvironmentVariableA("TMP", m_oldTmp.empty() ? nullptr : m_oldTmp.c_str());
    ::SetEnvironmentVariableA("TEMP", m_oldTemp.empty() ? nullptr : m_oldTemp.c_str());
  }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // The messages of every log file written so far (stamps removed), in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    const std::string folder = m_folder.path() + "\\kavlmr\\logs";
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((folder + "\\*.log").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return messages;
    std::vector<std::string> names;
    do names.push_back(data.cFileName);
    while (::FindNextFileA(find, &data));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::ifstream in(folder + "\\" + name, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      const std::string text = content.str();
      size_t position = 0;
      while ((position = text.find("\r\n", position)) != std::string::npos) {
        size_t tab = text.find('\t', position);
        size_t next = text.find("\r\n", position + 2);
        if (tab == std::string::npos) break;
        messages.push_back(text.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1));
        position = tab;
      }
    }
    return messages;
  }

 private:
  static void SaveVariable(const char* name, std::string* value) {
    char buffer[MAX_PATH * 2] = {};
    DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    if (length > 0 && length < sizeof(buffer)) *value = buffer;
  }

  TempFolder m_folder;
  std::string m_oldTmp;
  std::string m_oldTemp;
};

}  // namespace testing
}  // namespace lumora
