// Test helper: defines or removes a drive letter of the running Wine session
// through Wine's mount manager (the way Wine's own configuration tool does),
// so that tests can give drives of known free space and type.
//
//   wine_drive.exe LETTER fixed|removable UNIX_PATH
//   wine_drive.exe LETTER remove
//
// Prints the drive type the system then reports; exit code 0 on success.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The mount manager's drive definition request (a Wine extension).
struct UnixDriveRequest {
  ULONG size;
  ULONG type;
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;
  USHORT mount_point_offset;
  USHORT device_offset;
  USHORT label_offset;
};

constexpr DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wine_drive LETTER fixed|removable UNIX_PATH | LETTER remove\n");
    return 2;
  }
  char letter = argv[1][0];
  std::string kind = argv[2];
  ULONG type = kind == "fixed" ? DRIVE_FIXED : kind == "removable" ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR;
  std::string unixPath = argc > 3 ? argv[3] : "";
  std::vector<char> buffer(sizeof(UnixDriveRequest) + unixPath.size() + 1, '\0');
  auto* request = reinterpret_cast<UnixDriveRequest*>(buffer.data());
  request->size = static_cast<ULONG>(buffer.size());
  request->type = type;
  request->letter = static_cast<WCHAR>(letter | 0x20);
  if (!unixPath.empty()) {
    request->mount_point_offset = sizeof(UnixDriveRequest);
    std::memcpy(buffer.data() + sizeof(UnixDriveRequest), unixPath.c_str(), unixPath.size() + 1);
  }
  HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) {
    std::printf("cannot open the mount manager: %lu\n", ::GetLastError());
    return 1;
  }
  DWORD returned = 0;
  BOOL ok = ::DeviceIoControl(manager, kDefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0,
                              &returned, nullptr);
  DWORD error = ::GetLastError();
  ::CloseHandle(manager);
  if (!ok) {
    std::printf("define drive failed: %lu\n", error);
    return 1;
  }
  char root[] = {static_cast<char>(letter & ~0x20), ':', '\\', 0};
  std::printf("%s type %u\n", root, ::GetDriveTypeA(root));
  return 0;
}
