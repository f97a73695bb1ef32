#include "acquire/unzip.h"

#include <windows.h>
#include <shlwapi.h>

#include "acquire/entry_name.h"
#include "acquire/zip_reader.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/unique_handle.h"

namespace {

constexpr char kCreateFailedMessage[] = "请您检查客户端是否完全关闭，或者尝试更换安装目录";

bool EndsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

// Sets the last-write time from the entry's DOS date and time (local time)
// and the creation and last-access times to now.
void StampTimes(HANDLE file, const lumora::ZipEntryInfo& info) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  FILETIME local, written;
  if (::DosDateTimeToFileTime(info.dosDate, info.dosTime, &local) && ::LocalFileTimeToFileTime(&local, &written)) {
    ::SetFileTime(file, &now, &now, &written);
  } else {
    ::SetFileTime(file, &now, &now, nullptr);
  }
}

enum class CopyResult { kOk, kReadError, kWriteError };

// Copies the current entry's data into `file` in pieces of at most 4096
// bytes. An entry whose method the reader does not know is left empty.
CopyResult CopyEntryData(lumora::ZipArchive* zip, const lumora::ZipEntryInfo& info, HANDLE file) {
  if (info.method != 0 && info.method != 8) return CopyResult::kOk;
  if (!zip->OpenEntryData()) return CopyResult::kReadError;
  char buffer[lumora::ZipArchive::kPieceSize];
  int got;
  do {
    got = zip->ReadEntryData(buffer, sizeof(buffer));
    if (got < 0) return CopyResult::kReadError;
    if (got > 0) {
      DWORD written = 0;
      if (!::WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) ||
          written != static_cast<DWORD>(got)) {
        return CopyResult::kWriteError;
      }
    }
  } while (got == static_cast<int>(sizeof(buffer)));
  zip->CloseEntryData();
  return CopyResult::kOk;
}

}  // namespace

int UnzipToFolder(const std::string& zipPath, const std::string& destPrefix, std::string& message) {
  {
    lumora::ScopedFileHandle probe(::CreateFileA(zipPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return 0;
  }
  lumora::ZipArchive zip;
  if (!zip.OpenFile(zipPath)) return 0;

  for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
    lumora::ZipEntryInfo info;
    std::string name;
    if (!zip.GetEntryInfo(&info) || !zip.GetEntryName(&name)) return 0;
    if (!lumora::IsSafeEntryName(name)) return 0;
    const std::string target = destPrefix + name;

    const bool isFolder = ::PathIsDirectoryA(target.c_str()) || EndsWith(target, '\\') || EndsWith(target, '/') ||
                          info.externalAttributes == FILE_ATTRIBUTE_DIRECTORY;
    if (isFolder) {
      ::CreateDirectoryA(target.c_str(), nullptr);
      continue;
    }

    lumora::ScopedFileHandle file(::CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      WriteLog(lumora::StringPrintf("解压:文件%s创建失败!", name.c_str()));
      message = kCreateFailedMessage;
      return 0;
    }
    if (CopyEntryData(&zip, info, file.get()) != CopyResult::kOk) return 0;
    StampTimes(file.get(), info);
    file.reset();
    ::SetFileAttributesA(target.c_str(), info.externalAttributes);
  }
  zip.Close();
  return 1;
}
