// Content and encoding of the statistics report: the event codes counted,
// the install measurements, wrapped as the "data" argument of a TAF call to
// "appstat"/"report". Windows-free.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stats/jce.h"

struct StatItem {
  int32_t value = 0;
  int32_t mark = 0;
  std::string code;
  void writeTo(jce::JceWriter& writer) const;
};

struct StatEvent {
  int32_t eventType = 0;
  std::vector<StatItem> items;
  void writeTo(jce::JceWriter& writer) const;
};

struct StatReport {
  jce::JceBytes reserved;
  std::string xua;
  std::string appToken;
  std::string extra;
  std::map<std::string, std::map<std::string, StatEvent>> events;
  void writeTo(jce::JceWriter& writer) const;
};

// What one report carries.
struct StatRequestInputs {
  std::vector<std::string> codes;  // in the order they were recorded
  uint32_t packageSize = 0;
  uint32_t downloadMs = 0;
  uint32_t installMs = 0;
  std::string xua;
  std::string appToken;
};

// Occurrences of each distinct code, empty entries and "0" left out.
std::map<std::string, int32_t> CountStatCodes(const std::vector<std::string>& codes);

// The report structure for `inputs`: the event-code event (eventType 4) and
// the time event (eventType 3) under "oemstockpc".
StatReport BuildStatReport(const StatRequestInputs& inputs);

// The framed request body posted to the statistics service. Raises the
// codec's exceptions (std::runtime_error family).
std::string EncodeStatRequest(const StatRequestInputs& inputs);
