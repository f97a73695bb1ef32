// Routes notifications through per-class message maps: each class lists
// (type, control name, handler) entries and names its base class's map; the
// most derived map is searched first and the first match handles.
//
//   const CNotifyPump::NotifyMap* CMainFrame::GetNotifyMap() const {
//     static const NotifyMapEntry entries[] = {
//         {"click", nullptr, static_cast<NotifyHandler>(&CMainFrame::OnClick)},
//         {"textchanged", nullptr, static_cast<NotifyHandler>(&CMainFrame::OnTextChanged)},
//         {nullptr, nullptr, nullptr},
//     };
//     static const NotifyMap map = {&WindowImplBase::kNotifyMap, entries};
//     return &map;
//   }
#pragma once

#include <cstring>

#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

class CNotifyPump {
 public:
  typedef void (CNotifyPump::*NotifyHandler)(Notification& msg);
  struct NotifyMapEntry {
    const char* type;  // notification type ("click", ...)
    const char* name;  // sender's name, or nullptr for any control
    NotifyHandler handler;
  };
  struct NotifyMap {
    const NotifyMap* base;
    const NotifyMapEntry* entries;  // ends with an entry whose type is nullptr
  };

  virtual ~CNotifyPump() = default;

  // Calls the first matching handler; false when no entry matched.
  bool LoopDispatch(Notification& msg) {
    for (const NotifyMap* map = GetNotifyMap(); map; map = map->base) {
      for (const NotifyMapEntry* e = map->entries; e && e->type; ++e) {
        if (msg.sType != e->type) continue;
        if (e->name && (!msg.pSender || msg.pSender->GetName() != e->name)) continue;
        (this->*(e->handler))(msg);
        return true;
      }
    }
    return false;
  }

 protected:
  virtual const NotifyMap* GetNotifyMap() const { return nullptr; }
};

}  // namespace ui
}  // namespace lumora
