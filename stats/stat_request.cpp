/*
 * Turns StatRequestInputs into the posted body. BuildStatReport fills a StatReport with two events
 * under one group: the per-code counts and the three install measurements. EncodeStatRequest
 * stores that report as the "data" attribute of a TafPacket and frames it. The writeTo methods are
 * the JCE serializers. StatItem and StatEvent omit fields that are zero or empty.
 */
#include "stats/stat_request.h"

#include "stats/taf_packet.h"

namespace {

const char kEventGroup[] = "oemstockpc";
const char kCodeEvent[] = "pc_vexqt_install";
const char kTimeEvent[] = "pc_vexqt_install_time_report";
const int32_t kCodeEventType = 4;
const int32_t kTimeEventType = 3;

StatItem MakeItem(int32_t value, const std::string& code) {
  StatItem item;
  item.value = value;
  item.mark = 1;
  item.code = code;
  return item;
}

}  // namespace

void StatItem::writeTo(jce::JceWriter& writer) const {
  if (value != 0) writer.writeInt32(value, 0);
  if (mark != 0) writer.writeInt32(mark, 1);
  if (!code.empty()) writer.writeString(code, 2);
}

void StatEvent::writeTo(jce::JceWriter& writer) const {
  writer.writeInt32(eventType, 0);
  if (!items.empty()) writer.writeList(items, 1);
}

void StatReport::writeTo(jce::JceWriter& writer) const {
  writer.writeBytes(reserved, 0);
  writer.writeString(xua, 1);
  writer.writeString(appToken, 2);
  if (!extra.empty()) writer.writeString(extra, 3);
  if (!events.empty()) writer.writeMap(events, 4);
}

std::map<std::string, int32_t> CountStatCodes(const std::vector<std::string>& codes) {
  std::map<std::string, int32_t> counts;
  for (const std::string& code : codes) {
    // Example: {"12","0","12","","7"} gives {"12":2,"7":1}; the map orders codes byte-wise, which
    // fixes the item order in the report.
    if (code.empty() || code == "0") continue;
    ++counts[code];
  }
  return counts;
}

StatReport BuildStatReport(const StatRequestInputs& inputs) {
  StatReport report;
  report.xua = inputs.xua;
  // The reserved field is always sixteen zero bytes.
  report.reserved.assign(16, 0);
  report.appToken = inputs.appToken;

  StatEvent& codeEvent = report.events[kEventGroup][kCodeEvent];
  codeEvent.eventType = kCodeEventType;
  for (const auto& counted : CountStatCodes(inputs.codes)) {
    codeEvent.items.push_back(MakeItem(counted.second, counted.first));
  }

  StatEvent& timeEvent = report.events[kEventGroup][kTimeEvent];
  timeEvent.eventType = kTimeEventType;
  // Time items are added even when a measurement is 0, and then writeTo leaves out that item's
  // value field; values above INT32_MAX turn negative in the cast.
  timeEvent.items.push_back(MakeItem(static_cast<int32_t>(inputs.packageSize), "9210"));
  timeEvent.items.push_back(MakeItem(static_cast<int32_t>(inputs.downloadMs), "9211"));
  timeEvent.items.push_back(MakeItem(static_cast<int32_t>(inputs.installMs), "9212"));
  return report;
}

std::string EncodeStatRequest(const StatRequestInputs& inputs) {
  jce::TafPacket packet;
  packet.ServantName = "appstat";
  packet.FuncName = "report";
  packet.attr().setAttr("data", BuildStatReport(inputs));
  std::string body;
  packet.encode(body);
  return body;
}
