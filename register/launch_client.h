// Start of the installed client after the installer's window has gone.
#pragma once

#include <string>

// Makes `installDir` the current folder and opens installDir + "\\main.exe"
// with "-f", when that file passes the signature check; otherwise logs the
// refusal and starts nothing. The launch result is not examined.
void LaunchClient(const std::string& installDir);
