// Prints the true and the reported Windows version: "a.b.c d.e.f".
#include <windows.h>

#include <cstdio>

#include "common/os_version.h"

int main() {
  unsigned long major = 0, minor = 0, build = 0;
  GetNtVersion(&major, &minor, &build);
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  ::GetVersionExA(&info);
  std::printf("%lu.%lu.%lu %lu.%lu.%lu\n", major, minor, build, info.dwMajorVersion, info.dwMinorVersion,
              info.dwBuildNumber);
  return 0;
}
