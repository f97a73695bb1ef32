// Narrow text is in the system ANSI code page (936 here); wide text exists only
// where an interface demands it.
#pragma once

#include <string>

namespace lumora {

// Converts ANSI-code-page text to UTF-16 and back. Unconvertible input gives
// an empty string; characters without an ANSI form become the default char.
std::wstring ToWide(const std::string& narrow);
std::string ToNarrow(const std::wstring& wide);

// printf-style formatting into a narrow string.
std::string StringPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

}  // namespace lumora
