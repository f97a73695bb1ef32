// The installer's day log: one file per local calendar day under the temp
// folder, "<temp>\kavlmr\logs\YYYYMMDD.log".
#pragma once

#include <cstdint>
#include <string>

// Appends CR LF, the stamp "YYYY/MM/DD H:M:SS", a tab and `message` to the
// day's log file, creating its folders when missing. Callable from any thread:
// calls within the process are serialised so that no line is lost. A line
// that cannot be written (no folder, file locked by another process) is lost
// silently. The thread's last error is left as the caller had it (callers log
// a failure before reading its code). Returns the success flag of the folder
// creation; callers ignore it.
int WriteLog(std::string message);

namespace lumora {
// Replaces the clock WriteLog reads (seconds since 1970, as _time64 returns);
// nullptr restores the real clock. For tests.
void SetLogClockForTesting(int64_t (*clock)());
}  // namespace lumora
