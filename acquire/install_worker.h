// The install worker: downloads the client package into the installation
// folder with progress and cancellation, unpacks it, and leaves a success
// flag for the window's progress poll.
#pragma once

// Thread entry point, started by the install click with StartSharedThread
// and a CThreadStart carrying the install and update folders. Records the
// download and extraction times and the failure codes in the shared
// statistics state, sets m_bInstallOK after a complete extraction, and ends
// by closing its own handle (after the flag is set); returns 0.
unsigned __stdcall InstallThreadProc(void* arg);

// The percentage shown for a download fraction: fraction * 100 truncated
// toward zero, at most 100 (and 0 for a negative or undefined fraction).
int ProgressPercent(float fraction);
