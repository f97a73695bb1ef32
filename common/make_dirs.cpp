/*
 * Creates the folder chain of a file path one level at a time: the root is skipped, then each
 * prefix that ends before a separator, up to the last separator, is tested with IsFolder and
 * created when absent. For "C:\a\b\f.txt" it checks "C:\a" and then "C:\a\b".
 */
#include "common/make_dirs.h"

#include <windows.h>

#include <string>

namespace {

bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int MakeSureDirectoryPathExists(const char* path) {
  if (!path) return 0;
  std::string text(path);
  size_t last = text.find_last_of("\\/");
  if (last == std::string::npos) return 1;
  // Skip the root: "C:\", "\\server\share\" or a leading separator.
  size_t start = 0;
  if (text.size() >= 2 && text[1] == ':') {
    start = 3;
  } else if (text.compare(0, 2, "\\\\") == 0) {
    size_t server = text.find_first_of("\\/", 2);
    size_t share = server == std::string::npos ? server : text.find_first_of("\\/", server + 1);
    if (share == std::string::npos) return 1;
    start = share + 1;
  } else if (text[0] == '\\' || text[0] == '/') {
    start = 1;
  }
  for (size_t pos = text.find_first_of("\\/", start); pos != std::string::npos && pos <= last;
       pos = text.find_first_of("\\/", pos + 1)) {
    std::string folder = text.substr(0, pos);
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') continue;  // doubled separator
    if (IsFolder(folder)) continue;
    // A failed create still counts as success when the folder exists afterwards, as when another
    // process made it in between.
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && !IsFolder(folder)) return 0;
  }
  return 1;
}
