#pragma once

// The true Windows version from ntdll's RtlGetNtVersionNumbers, build number
// reduced to its low 16 bits; 0.0.0 when the export is missing.
void GetNtVersion(unsigned long* major, unsigned long* minor, unsigned long* build);

// True when taskbar pinning is offered: versions strictly between 5.2 and 6.4
// (Vista, 7, 8, 8.1).
bool IsTaskbarPinVersion(unsigned long major, unsigned long minor);
