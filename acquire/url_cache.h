// The WinINet cache call, kept apart because <wininet.h> and <winhttp.h>
// cannot be included together.
#pragma once

#include <string>

// Drops any cached copy of `url` (DeleteUrlCacheEntryA); the result is ignored.
void DropUrlCacheEntry(const std::string& url);
