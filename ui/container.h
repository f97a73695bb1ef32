// Controls that hold other controls: the plain container and the vertical,
// horizontal and tab layouts.
#pragma once

#include <memory>
#include <vector>

#include "ui/control.h"

namespace lumora {
namespace ui {

// Owns its children through unique pointers, so destroying a container also destroys every control
// beneath it.
class Container : public Control {
 public:
  const char* GetClass() const override { return "Container"; }
  // Lets code that holds a plain Control pointer reach the container interface without a cast,
  // since the base Control returns nullptr here.
  Container* AsContainer() override { return this; }
  ControlKind GetKind() const override;

  // Takes ownership of the child, so the caller's pointer is empty after the call.
  void Add(std::unique_ptr<Control> child);
  // Narrows the vector size to int to match the int index that GetItemAt takes.
  int GetCount() const { return static_cast<int>(m_children.size()); }
  Control* GetItemAt(int index) const;
  // Whether `child` shows: a tab layout shows only its selected page.
  virtual bool IsChildShown(const Control* child) const { return true; }

  void SetAttribute(const std::string& name, const std::string& value) override;
  void Arrange(const RECT& rect) override;
  void Paint(HDC dc) override;
  Control* FindControlAt(POINT pt) override;

 protected:
  // Places the non-floating children inside `inner`.
  virtual void ArrangeChildren(const RECT& inner);
  void ArrangeFloating();

  std::vector<std::unique_ptr<Control>> m_children;
  RECT m_inset = {0, 0, 0, 0};
  int m_childPadding = 0;
};

class VerticalLayout : public Container {
 public:
  const char* GetClass() const override { return "VerticalLayout"; }

 protected:
  void ArrangeChildren(const RECT& inner) override;
};

class HorizontalLayout : public Container {
 public:
  const char* GetClass() const override { return "HorizontalLayout"; }

 protected:
  void ArrangeChildren(const RECT& inner) override;
};

class TabLayout : public Container {
 public:
  const char* GetClass() const override { return "TabLayout"; }
  // Reports a tab list even when a background picture is set, unlike the base kind, which depends
  // on the picture.
  ControlKind GetKind() const override { return ControlKind::kTabList; }

  // Index of the page chosen by SelectItem; it starts at 0.
  int GetCurSel() const { return m_selected; }
  bool SelectItem(int index);
  // Control::IsReallyVisible asks the parent this for each control on the way up, so whatever this
  // returns for a page also hides every control inside that page.
  bool IsChildShown(const Control* child) const override;
  void SetAttribute(const std::string& name, const std::string& value) override;
  std::wstring GetAccessibleValue() const override;

 protected:
  void ArrangeChildren(const RECT& inner) override;

 private:
  int m_selected = 0;
};

}  // namespace ui
}  // namespace lumora
