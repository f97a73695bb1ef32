#include "common/os_version.h"

#include <windows.h>

#include "common/proc_address.h"
#include "common/unique_handle.h"

void GetNtVersion(unsigned long* major, unsigned long* minor, unsigned long* build) {
  *major = *minor = *build = 0;
  lumora::ScopedModule ntdll(::LoadLibraryW(L"ntdll.dll"));
  if (!ntdll) return;
  using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto fn = lumora::GetProcAddressAs<RtlGetNtVersionNumbersFn>(ntdll.get(), "RtlGetNtVersionNumbers");
  if (!fn) return;
  DWORD ma = 0, mi = 0, bu = 0;
  fn(&ma, &mi, &bu);
  *major = ma;
  *minor = mi;
  *build = bu & 0xFFFF;  // the upper bits carry flags
}

bool IsTaskbarPinVersion(unsigned long major, unsigned long minor) {
  // major + minor / 10 strictly between 5.2 and 6.4, counted in tenths. In
  // floating point the 32-bit build's x87 unit keeps 6 + 4 * 0.1 in extended
  // precision, just below the double 6.4, and would offer pinning on 6.4.
  const unsigned long long tenths = static_cast<unsigned long long>(major) * 10 + minor;
  return tenths > 52 && tenths < 64;
}
