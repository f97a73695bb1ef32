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

// The attribute bits a file's attributes can be set to.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

LARGE_INTEGER ToLargeInteger(const FILETIME& time) {
  LARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = static_cast<LONG>(time.dwHighDateTime);
  return value;
}

// Stamps the still-open output file in one call: the last-write time from
// the entry's DOS date and time (local time), the creation and last-access
// times now, and the entry's external attributes, passed the way
// SetFileAttributesA passes them (the settable bits, with
// FILE_ATTRIBUTE_NORMAL added so that 0 clears every attribute). Setting the
// read-only bit through the handle does not take away its write access.
void StampFile(HANDLE file, const lumora::ZipEntryInfo& info) {
  FILE_BASIC_INFO basic = {};
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  basic.CreationTime = ToLargeInteger(now);
  basic.LastAccessTime = ToLargeInteger(now);
  FILETIME local, written;
  if (::DosDateTimeToFileTime(info.dosDate, info.dosTime, &local) && ::LocalFileTimeToFileTime(&local, &written)) {
    basic.LastWriteTime = ToLargeInteger(written);  // 0 would leave it as it is
  }
  basic.FileAttributes = (info.externalAttributes & kSettableAttributes) | FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic));
}

// Creates `path` for writing, truncating an existing file. A file that does
// not exist yet is made with CREATE_NEW: Wine carries out CREATE_ALWAYS by
// creating the file and then cutting it to length 0, and on ext4 a file that
// was cut to 0 has its data flushed to disk synchronously when it is closed.
// Anything CREATE_NEW cannot do (the file exists, is locked, is a folder)
// goes through CREATE_ALWAYS, whose result stands.
HANDLE CreateOutputFile(const char* path) {
  HANDLE file = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return file;
  return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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

  // Reused for every entry, so that after the first few entries no entry
  // allocates.
  lumora::ZipEntryInfo info;
  std::string name;
  std::string target;
  for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
    if (!zip.GetEntryInfo(&info) || !zip.GetEntryName(&name)) return 0;
    if (!lumora::IsSafeEntryName(name)) return 0;
    target.assign(destPrefix).append(name);

    // An entry is a folder when a folder of its name exists, when its name
    // ends with a separator, or when its attributes are exactly
    // FILE_ATTRIBUTE_DIRECTORY. The existing folder is only looked for once
    // creating the file has failed (a folder cannot be created as a file), so
    // that a file entry costs no extra path lookup.
    bool isFolder = EndsWith(target, '\\') || EndsWith(target, '/') ||
                    info.externalAttributes == FILE_ATTRIBUTE_DIRECTORY;
    lumora::ScopedFileHandle file;
    if (!isFolder) {
      file.reset(CreateOutputFile(target.c_str()));
      if (!file.valid() && ::PathIsDirectoryA(target.c_str())) isFolder = true;
    }
    if (isFolder) {
      ::CreateDirectoryA(target.c_str(), nullptr);
      continue;
    }
    if (!file.valid()) {
      WriteLog(lumora::StringPrintf("解压:文件%s创建失败!", name.c_str()));
      message = kCreateFailedMessage;
      return 0;
    }
    if (CopyEntryData(&zip, info, file.get()) != CopyResult::kOk) return 0;
    StampFile(file.get(), info);
  }
  zip.Close();
  return 1;
}
