/*
 * m_lock guards the code list so the appending threads and the report's take never overlap.
 * TakeStatCodes swaps in an empty vector, so codes added afterwards start a new list.
 */
#include "stats/stat_state.h"

#include <utility>

void CStatState::AddStatCode(const std::string& code, int force) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (force || m_vecStatCode.size() < kMaxStatCodes) m_vecStatCode.push_back(code);
}

void CStatState::AppendStatCode(const std::string& code) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_vecStatCode.push_back(code);
}

std::vector<std::string> CStatState::TakeStatCodes() {
  std::lock_guard<std::mutex> hold(m_lock);
  return std::exchange(m_vecStatCode, {});
}

bool CStatState::HasStatCodes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_vecStatCode.empty();
}
