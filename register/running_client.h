// Detection and termination of running client processes, recognised by the
// "FileDescription" of their executable.
#pragma once

#include <windows.h>

#include <string>

// Full path of the main module of process `processId`; false when the
// process cannot be opened for query and read or its module is unreadable.
bool GetProcessImagePath(DWORD processId, std::string& path);

// The string `valueName` of the file's version information, with every ","
// turned into "."; or "ERROR1" (no version information), "ERROR2" (unreadable),
// "ERROR3" (no translation table), "ERROR4" (not exactly one translation),
// "ERROR5" (sub-block name too long), "ERROR6" (no such string).
std::string GetFileVersionString(const std::string& filePath, const std::string& valueName);

// Terminates every process whose executable's "FileDescription" is "Lumora",
// logging each readable process's path and description, then waits 3 seconds
// once. No wait when nothing matched. Returns the result of the last
// TerminateProcess call, or 0 when nothing was terminated.
int KillRunningClient();

namespace lumora {
// Replaces the 3-second wait of KillRunningClient; nullptr restores Sleep.
// For tests.
void SetKillWaitForTesting(void (*wait)(DWORD milliseconds));
}  // namespace lumora
