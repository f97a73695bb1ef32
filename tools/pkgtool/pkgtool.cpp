// pkgtool: developer tool for release engineers checking an update server or a
// package, and a driver for the downloader and extraction tests.
//
//   pkgtool download [options] URL FILE   DownloadFile with a progress bar;
//                                         Ctrl+C cancels through the flag
//       --winhttp            use only the WinHTTP path (WinHttpDownloadFile)
//       --no-progress        pass no progress target (as the manifest download)
//       --timeout-ms N       WinHTTP time-outs instead of 10 s
//       --cancel-after-ms N  clear the keep-running flag after N ms
//   pkgtool unzip [--stats] ZIP DIR         UnzipToFolder(ZIP, DIR + "\", text)
//   pkgtool proxy URL                       the proxy QueryProxySettings finds
//
// download and unzip print "ok" or "failed: <text>" and exit with 0 or 1;
// --stats (both) adds a line "progress=... package_size=... peak_working_set_kb=..."
// on standard error.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquire/downloader.h"
#include "acquire/unzip.h"
#include "common/strings.h"
#include "common/unique_handle.h"

namespace {

std::atomic<float> g_progress{0.0f};
std::atomic<LONG> g_keepRunning{1};

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    g_keepRunning.store(0);
    return TRUE;
  }
  return FALSE;
}

int Usage() {
  std::fputs(
      "usage: pkgtool download [--winhttp] [--no-progress] [--timeout-ms N] [--cancel-after-ms N] [--stats] URL FILE\n"
      "       pkgtool unzip [--stats] ZIP DIR\n"
      "       pkgtool proxy URL\n",
      stderr);
  return 2;
}

void PrintStats() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  std::fprintf(stderr, "progress=%.3f package_size=%lu peak_working_set_kb=%lu\n", g_progress.load(),
               static_cast<unsigned long>(g_dwPackageSize.load()),
               static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024));
}

int Finish(int result, const std::string& text, bool stats) {
  if (stats) PrintStats();
  if (result) {
    std::fputs("ok\n", stdout);
  } else {
    std::fprintf(stdout, "failed: %s\n", text.c_str());
  }
  std::fflush(stdout);
  return result ? 0 : 1;
}

struct DownloadJob {
  std::string url, file, error;
  bool winHttpOnly = false;
  bool withProgress = true;
  int result = 0;
};

DWORD WINAPI DownloadThread(void* param) {
  DownloadJob* job = static_cast<DownloadJob*>(param);
  std::atomic<float>* progress = job->withProgress ? &g_progress : nullptr;
  job->result = job->winHttpOnly ? WinHttpDownloadFile(job->url, job->file, progress, &g_keepRunning, job->error)
                                 : DownloadFile(job->url, job->file, progress, &g_keepRunning, job->error);
  return 0;
}

void DrawBar(int percent) {
  char bar[41];
  int filled = percent * 40 / 100;
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
  bar[40] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

int RunDownload(int argc, char** argv) {
  DownloadJob job;
  bool stats = false;
  int cancelAfterMs = -1;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--winhttp") {
      job.winHttpOnly = true;
    } else if (arg == "--no-progress") {
      job.withProgress = false;
    } else if (arg == "--stats") {
      stats = true;
    } else if (arg == "--timeout-ms" && i + 1 < argc) {
      lumora::SetWinHttpTimeoutForTesting(std::atoi(argv[++i]));
    } else if (arg == "--cancel-after-ms" && i + 1 < argc) {
      cancelAfterMs = std::atoi(argv[++i]);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return Usage();
  job.url = positional[0];
  job.file = positional[1];

  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  lumora::ScopedHandle thread(::CreateThread(nullptr, 0, DownloadThread, &job, 0, nullptr));
  if (!thread) return Finish(0, lumora::StringPrintf("cannot start a thread: %lu", ::GetLastError()), stats);
  const DWORD start = ::GetTickCount();
  int shown = -1;
  while (::WaitForSingleObject(thread.get(), 100) == WAIT_TIMEOUT) {
    if (cancelAfterMs >= 0 && ::GetTickCount() - start >= static_cast<DWORD>(cancelAfterMs)) g_keepRunning.store(0);
    int percent = static_cast<int>(g_progress.load() * 100.0f);
    if (percent > 100) percent = 100;
    if (job.withProgress && percent != shown) {
      DrawBar(percent);
      shown = percent;
    }
  }
  if (shown >= 0) std::fputs("\n", stderr);
  return Finish(job.result, job.error, stats);
}

int RunUnzip(int argc, char** argv) {
  bool stats = false;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stats") == 0) {
      stats = true;
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) return Usage();
  std::string text;
  int result = UnzipToFolder(positional[0], positional[1] + "\\", text);
  return Finish(result, text, stats);
}

int RunProxy(int argc, char** argv) {
  if (argc != 1) return Usage();
  char proxy[256], bypass[256];
  int result = QueryProxySettings(lumora::ToWide(argv[0]).c_str(), proxy, bypass);
  std::fprintf(stdout, "result=%d\nproxy=%s\nbypass=%s\n", result, proxy, bypass);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "download") return RunDownload(argc - 2, argv + 2);
  if (command == "unzip") return RunUnzip(argc - 2, argv + 2);
  if (command == "proxy") return RunProxy(argc - 2, argv + 2);
  return Usage();
}
