// The client's autostart value in HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

// Rewrites the Run value "KAV_Starter" (Wow6432Node Run key first, then the
// plain one) with installDir + "\\main.exe". The earlier value is removed
// first; the new one is written only when that file passes the signature
// check, otherwise the refusal is logged.
void SetAutoStart(const std::string& installDir);
