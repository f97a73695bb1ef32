// The installer state the statistics report reads: the list of event codes,
// appended from the window thread, the prepare thread and the install worker,
// and the three install measurements. Owned by the main window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CStatState {
 public:
  // Most codes AddStatCode keeps without `force`.
  static constexpr size_t kMaxStatCodes = 200;

  CStatState() = default;
  CStatState(const CStatState&) = delete;
  CStatState& operator=(const CStatState&) = delete;

  // Appends `code` when `force` is non-zero or the list holds fewer than
  // kMaxStatCodes entries; otherwise drops it.
  void AddStatCode(const std::string& code, int force);
  // Appends `code` whatever the list holds (the prepare thread's download
  // errors).
  void AppendStatCode(const std::string& code);
  // The codes in the order they were added; the list is left empty.
  std::vector<std::string> TakeStatCodes();
  bool HasStatCodes() const;

  // Package size in bytes (0 when not recorded), milliseconds from worker
  // start to the end of the package download, and of the last extraction.
  std::atomic<uint32_t> m_dwPackageSize{0};
  std::atomic<uint32_t> m_dwDownloadMs{0};
  std::atomic<uint32_t> m_dwInstallMs{0};

 private:
  // One lock for every append and for the report's taking of the list.
  mutable std::mutex m_lock;
  std::vector<std::string> m_vecStatCode;
};
