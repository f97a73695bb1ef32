// The install folder's rules: which typed paths are acceptable and how a
// chosen folder is completed with the product folder. Narrow text in code
// page 936; no Windows header, so this also builds natively for the
// sanitizers and the fuzzer.
#pragma once

#include <string>
#include <vector>

// One fixed drive with its free space, as the folder page lists them.
struct DriveInfo {
  char szDrive[10];  // letter and colon, such as "C:"
  char szFree[20];   // free space for display, "%4.2fG" or "%4.2fMB"; empty when unknown
  float fFreeMB;     // free bytes of the volume / 1024 / 1024
  int bEnough;       // 1 when the required size is strictly less than fFreeMB
};

// The folder the client is always installed into, below the chosen one.
extern const char kProductFolderName[];  // "KAVOEM"

// Whether `byte` starts a double-byte character in code page 936.
bool IsGbkLeadByte(unsigned char byte);

// Whether the last character of `path` is a backslash (the trail byte of a
// double-byte character is none).
bool EndsWithBackslash(const std::string& path);

// 1 when `path` is a drive letter of a listed drive, a colon, and (optionally)
// a backslash followed by valid folder names; a leading file:/// is dropped
// and forward slashes are refused. Works on an upper-cased copy.
int IsValidInstallPath(const std::string& path, std::vector<DriveInfo> drives);

// 1 when `name` is not empty and holds none of \ / : , ; * ? " < > | as a
// single-byte character (a double-byte character's trail byte never counts).
int IsValidFolderName(const std::string& name);

// Completes a non-empty folder with "\KAVOEM" unless its last component is
// already that name (any case): D:\Apps and D:\Apps\ give D:\Apps\KAVOEM,
// C:\ and C: give C:\KAVOEM.
void EnsureProductFolder(std::string& path);

namespace lumora {
// Upper-cases the ASCII letters of single-byte characters, leaving
// double-byte characters whole.
std::string UpperCaseAnsi(const std::string& text);
}  // namespace lumora
