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
  double v = static_cast<double>(major) + static_cast<double>(minor) * 0.1;
  return v > 5.2 && v < 6.4;
}
