// The accessibility view of a skinned window: an IAccessible for its client
// area whose simple-element children are the controls of the shown pages.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <vector>

namespace lumora {
namespace ui {

class Control;
class PaintManager;

// The controls exposed as children (child id = position + 1): buttons,
// options, texts, edits, progress bars, pictures and tab lists whose
// containers show; a control hidden itself is listed with the invisible state.
std::vector<Control*> AccessibleChildren(PaintManager* manager);
// Child id of `control`, or 0 when it is not exposed.
LONG AccessibleChildIdOf(PaintManager* manager, Control* control);
// MSAA role and state bits of a control.
LONG AccessibleRoleOf(const Control* control);
LONG AccessibleStateOf(PaintManager* manager, const Control* control);

// A new object with one reference; DisconnectAccessible() detaches it from
// the window when the window goes (clients may hold it longer).
IAccessible* CreateAccessible(HWND hwnd, PaintManager* manager);
void DisconnectAccessible(IAccessible* accessible);

}  // namespace ui
}  // namespace lumora
