/*
 * Removes a URL's cached copy from the WinINet cache.
 */
#include "acquire/url_cache.h"

#include <windows.h>
#include <wininet.h>

void DropUrlCacheEntry(const std::string& url) { ::DeleteUrlCacheEntryA(url.c_str()); }
