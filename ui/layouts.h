// Builds a window's control tree from a layout of the skin: the <Window>
// attributes, fonts, default styles, includes and the controls.
#pragma once

#include <memory>
#include <string>

#include "ui/control.h"

namespace lumora {
namespace ui {

class PaintManager;

// Reads `file` from the manager's skin and returns its root control, with
// window attributes, fonts and defaults stored in `manager`. On failure
// returns nullptr and a reason in `error`.
std::unique_ptr<Control> BuildLayout(PaintManager* manager, const std::string& file, std::string* error);

// Makes an empty control for a layout element name (nullptr for unknown names).
std::unique_ptr<Control> CreateControl(const std::string& element);

}  // namespace ui
}  // namespace lumora
