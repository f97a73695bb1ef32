// Typed lookup of a function exported by a loaded module.
#pragma once

#include <windows.h>

namespace lumora {

// GetProcAddress as a pointer of the export's real type `Fn`, or null. The
// detour through void (*)() is the conversion the compiler accepts without a
// cast-function-type warning: FARPROC only stands for "some function".
template <typename Fn>
Fn GetProcAddressAs(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace lumora
