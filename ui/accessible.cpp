/*
 * Exposes a skinned window's controls to MSAA clients as simple-element children of one
 * IAccessible object for the client area. AccessibleChildren rebuilds the exposed list on every
 * call, and a child id is a control's position in that list plus one, so every IAccessible method
 * maps ids back to controls through Resolve or ResolveOrSelf against the current list. The
 * Accessible object holds the window handle and a PaintManager pointer. After Disconnect clears
 * the pointer, any child id is rejected and CHILDID_SELF queries that go through ResolveOrSelf
 * fail, while reference counting keeps the object alive for clients. Default actions are posted to
 * the window's queue rather than run during the call.
 */
#include "ui/accessible.h"

#include <string>

#include "ui/container.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace lumora {
namespace ui {

// Walks GetAllControls in their order after EnsureLayout. Only the direct parent is tested, so a
// control that is itself hidden stays listed, and a control on an unselected TabLayout page is
// dropped because its parent does not show it.
std::vector<Control*> AccessibleChildren(PaintManager* manager) {
  std::vector<Control*> out;
  if (!manager) return out;
  manager->EnsureLayout();
  for (Control* c : manager->GetAllControls()) {
    // Container reports kOther whenever it has children, so only leaf containers can appear here.
    if (c->GetKind() == ControlKind::kOther) continue;
    Container* parent = c->GetParent();
    // A control without a parent is always kept.
    if (parent && (!parent->IsReallyVisible() || !parent->IsChildShown(c))) continue;
    out.push_back(c);
  }
  return out;
}

// Rebuilds the list and searches it linearly. The third exposed control yields 3; a control on a
// hidden page yields 0.
LONG AccessibleChildIdOf(PaintManager* manager, Control* control) {
  std::vector<Control*> children = AccessibleChildren(manager);
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i] == control) return static_cast<LONG>(i + 1);
  }
  return 0;
}

// Edit and rich edit share the text role; kOther and every kind not listed fall back to the client
// role.
LONG AccessibleRoleOf(const Control* control) {
  switch (control->GetKind()) {
    case ControlKind::kPicture: return ROLE_SYSTEM_GRAPHIC;
    case ControlKind::kText: return ROLE_SYSTEM_STATICTEXT;
    case ControlKind::kButton: return ROLE_SYSTEM_PUSHBUTTON;
    case ControlKind::kOption: return ROLE_SYSTEM_CHECKBUTTON;
    case ControlKind::kEdit: return ROLE_SYSTEM_TEXT;
    case ControlKind::kProgress: return ROLE_SYSTEM_PROGRESSBAR;
    case ControlKind::kRichEdit: return ROLE_SYSTEM_TEXT;
    case ControlKind::kTabList: return ROLE_SYSTEM_PAGETABLIST;
    default: return ROLE_SYSTEM_CLIENT;
  }
}

// Each bit is set independently. With a null manager the focused bit is never set. Text and rich
// edit are marked read-only, but plain edits are not.
LONG AccessibleStateOf(PaintManager* manager, const Control* control) {
  LONG state = 0;
  if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  if (!control->IsReallyVisible()) state |= STATE_SYSTEM_INVISIBLE;
  if (control->IsChecked()) state |= STATE_SYSTEM_CHECKED;
  if (control->IsFocusable()) state |= STATE_SYSTEM_FOCUSABLE;
  if (manager && manager->GetFocus() == control) state |= STATE_SYSTEM_FOCUSED;
  if (control->IsHot()) state |= STATE_SYSTEM_HOTTRACKED;
  if (control->GetKind() == ControlKind::kRichEdit || control->GetKind() == ControlKind::kText) {
    state |= STATE_SYSTEM_READONLY;
  }
  return state;
}

namespace {

// The explicit length copies the whole string, including any embedded null characters.
BSTR ToBstr(const std::wstring& text) { return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// The reference count starts at 1, which is the reference that CreateAccessible hands to its
// caller.
class Accessible : public IAccessible {
 public:
  Accessible(HWND hwnd, PaintManager* manager) : m_hwnd(hwnd), m_manager(manager) {}
  virtual ~Accessible() = default;
  // Only the manager pointer is cleared; m_hwnd is kept, and get_accParent checks it with IsWindow
  // before use.
  void Disconnect() { m_manager = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown and IDispatch are answered with the IAccessible pointer, which is valid because
    // IAccessible derives from IDispatch.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
  // The decremented count is read from a local, so the return value does not touch the object
  // after it has been deleted.
  ULONG STDMETHODCALLTYPE Release() override {
    LONG refs = ::InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  // IDispatch: not offered beyond the vtable.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Reporting zero type infos tells clients that no type information is offered.
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!::IsWindow(m_hwnd)) return E_FAIL;
    // The parent is the standard window object for the same HWND.
    return ::AccessibleObjectFromWindow(m_hwnd, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                        reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(AccessibleChildren(m_manager).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Children are simple elements rather than objects. S_FALSE with a null pointer tells the
    // client to query this object with the child id instead. CHILDID_SELF and unknown ids give
    // E_INVALIDARG.
    return Resolve(child) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    // For the window itself, the title is used, truncated to 255 characters plus the terminator.
    if (!c) {
      wchar_t title[256] = {};
      ::GetWindowTextW(m_hwnd, title, 256);
      *name = ::SysAllocString(title);
      return S_OK;
    }
    // Edits and rich edits are named by their tooltip because their text is reported as the value.
    // Other controls use their text, falling back to the tooltip when the text is empty; for
    // example, a button with no text and the tooltip "Close" is named "Close".
    std::wstring text = c->GetKind() == ControlKind::kEdit || c->GetKind() == ControlKind::kRichEdit ||
                                c->GetTextW().empty()
                            ? c->GetToolTipW()
                            : c->GetTextW();
    // With neither text nor tooltip, the call returns S_FALSE and leaves the name null.
    if (text.empty()) return S_FALSE;
    *name = ToBstr(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    if (!c) return S_FALSE;
    ControlKind kind = c->GetKind();
    // Only these four kinds report a value; TabLayout's value is its selected index written in
    // decimal.
    if (kind != ControlKind::kEdit && kind != ControlKind::kProgress && kind != ControlKind::kRichEdit &&
        kind != ControlKind::kTabList) {
      return S_FALSE;
    }
    *value = ToBstr(c->GetAccessibleValue());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (!description) return E_POINTER;
    *description = nullptr;
    // No descriptions are offered, but the child id is still validated.
    return ResolveOrSelf(child, nullptr) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = c ? AccessibleRoleOf(c) : ROLE_SYSTEM_CLIENT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    state->vt = VT_I4;
    if (c) {
      state->lVal = AccessibleStateOf(m_manager, c);
    } else {
      // The window itself is always focusable, and it is reported as focused only while it is the
      // foreground window.
      LONG s = STATE_SYSTEM_FOCUSABLE;
      if (!::IsWindowVisible(m_hwnd)) s |= STATE_SYSTEM_INVISIBLE;
      if (!::IsWindowEnabled(m_hwnd)) s |= STATE_SYSTEM_UNAVAILABLE;
      if (::GetForegroundWindow() == m_hwnd) s |= STATE_SYSTEM_FOCUSED;
      state->lVal = s;
    }
    return S_OK;
  }
  // The control's name in the skin, for tools that address controls by it.
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    if (!help) return E_POINTER;
    *help = nullptr;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    if (!c || c->GetName().empty()) return S_FALSE;
    *help = ToBstr(std::wstring(c->GetName().begin(), c->GetName().end()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    if (!shortcut) return E_POINTER;
    *shortcut = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    focus->vt = VT_EMPTY;
    if (!m_manager) return S_FALSE;
    // If the focused control is not exposed (its id is 0), or nothing has focus, focus is reported
    // on the object itself.
    LONG id = m_manager->GetFocus() ? AccessibleChildIdOf(m_manager, m_manager->GetFocus()) : 0;
    focus->vt = VT_I4;
    focus->lVal = id > 0 ? id : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!action) return E_POINTER;
    *action = nullptr;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    if (!c) return S_FALSE;
    // Only buttons, options and edits have a default action; an option's action text depends on
    // whether it is checked.
    switch (c->GetKind()) {
      case ControlKind::kButton: *action = ::SysAllocString(L"\x6309\x4E0B"); return S_OK;  // 按下
      case ControlKind::kOption:
        *action = ::SysAllocString(c->IsChecked() ? L"\x53D6\x6D88\x9009\x4E2D" : L"\x9009\x4E2D");  // 取消选中 / 选中
        return S_OK;
      case ControlKind::kEdit: *action = ::SysAllocString(L"\x7F16\x8F91"); return S_OK;  // 编辑
      default: return S_FALSE;
    }
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    Control* c = Resolve(child);
    if (!c) return E_INVALIDARG;
    // Only SELFLAG_TAKEFOCUS is acted on; any other flags return S_FALSE.
    if (!(flags & SELFLAG_TAKEFOCUS)) return S_FALSE;
    if (!c->IsFocusable() || !c->IsEnabled() || !c->IsReallyVisible()) return S_FALSE;
    ::SetForegroundWindow(m_hwnd);
    m_manager->SetFocus(c, true);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    Control* c = nullptr;
    if (!ResolveOrSelf(child, &c)) return E_INVALIDARG;
    // Control positions are client coordinates moved by the client origin. For example, a control
    // at (10,20)-(110,50) in a client area whose origin is at screen (300,200) gives left 310, top
    // 220, width 100 and height 30.
    RECT r;
    if (c) r = c->GetPos();
    else ::GetClientRect(m_hwnd, &r);
    POINT origin{0, 0};
    ::ClientToScreen(m_hwnd, &origin);
    *left = r.left + origin.x;
    *top = r.top + origin.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    LONG count = static_cast<LONG>(AccessibleChildren(m_manager).size());
    // Any start that is not VT_I4 is treated as the object itself.
    LONG from = start.vt == VT_I4 ? start.lVal : CHILDID_SELF;
    LONG to = 0;
    switch (direction) {
      // First and last child are reachable only from self. Next and previous move only between
      // siblings; with 5 children, next from 5, previous from 1 and next from self all yield 0,
      // which gives S_FALSE.
      case NAVDIR_FIRSTCHILD: to = from == CHILDID_SELF && count > 0 ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = from == CHILDID_SELF && count > 0 ? count : 0; break;
      case NAVDIR_NEXT: to = from > 0 && from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS: to = from > 1 && from <= count ? from - 1 : 0; break;
      default: return E_NOTIMPL;
    }
    if (to <= 0) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    hit->vt = VT_EMPTY;
    if (!m_manager) return S_FALSE;
    POINT pt{x, y};
    ::ScreenToClient(m_hwnd, &pt);
    RECT client;
    ::GetClientRect(m_hwnd, &client);
    if (!::PtInRect(&client, pt)) return S_FALSE;
    std::vector<Control*> children = AccessibleChildren(m_manager);
    hit->vt = VT_I4;
    // A point inside the client area that hits no child reports the object itself.
    hit->lVal = CHILDID_SELF;
    // Later controls paint on top.
    for (size_t i = children.size(); i-- > 0;) {
      RECT r = children[i]->GetPos();
      // The visibility check is needed because controls hidden on their own remain in the child
      // list.
      if (children[i]->IsReallyVisible() && ::PtInRect(&r, pt)) {
        hit->lVal = static_cast<LONG>(i + 1);
        break;
      }
    }
    return S_OK;
  }
  // Clicks the control. The click runs later from the window's queue, so a
  // modal window it opens does not block the caller.
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    Control* c = Resolve(child);
    if (!c) return E_INVALIDARG;
    ControlKind kind = c->GetKind();
    if (kind != ControlKind::kButton && kind != ControlKind::kOption && kind != ControlKind::kEdit) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (!c->IsEnabled() || !c->IsReallyVisible()) return E_FAIL;
    ::PostMessageW(m_hwnd, PaintManager::kMsgActivateControl, static_cast<WPARAM>(c->GetIndex()), 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  // Sets an edit's text as typing would.
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    Control* c = Resolve(child);
    if (!c) return E_INVALIDARG;
    if (c->GetKind() != ControlKind::kEdit) return E_NOTIMPL;
    if (!c->IsEnabled()) return E_FAIL;
    // The length comes from SysStringLen, so embedded nulls are kept, and a null BSTR becomes an
    // empty string. The cast relies on every kEdit control being an Edit.
    static_cast<Edit*>(c)->TypeText(value ? std::wstring(value, ::SysStringLen(value)) : std::wstring());
    return S_OK;
  }

 private:
  // A child id to its control; nullptr for CHILDID_SELF or unknown ids.
  Control* Resolve(const VARIANT& child) {
    // Valid ids run from 1 to the list size. With 3 children, id 3 maps to children[2], while ids
    // 4, 0 and negative ids give nullptr.
    if (!m_manager || child.vt != VT_I4 || child.lVal <= 0) return nullptr;
    std::vector<Control*> children = AccessibleChildren(m_manager);
    if (static_cast<size_t>(child.lVal) > children.size()) return nullptr;
    return children[static_cast<size_t>(child.lVal - 1)];
  }
  // Returns true for CHILDID_SELF only while connected, setting *out to null. `out` may be null
  // when the caller only needs the id validated. A null result from Resolve alone cannot stand for
  // self, because it also means an unknown id.
  bool ResolveOrSelf(const VARIANT& child, Control** out) {
    if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) {
      if (out) *out = nullptr;
      return m_manager != nullptr;
    }
    Control* c = Resolve(child);
    if (out) *out = c;
    return c != nullptr;
  }

  LONG m_refs = 1;
  HWND m_hwnd;
  PaintManager* m_manager;
};

}  // namespace

// The returned object carries the single initial reference.
IAccessible* CreateAccessible(HWND hwnd, PaintManager* manager) { return new Accessible(hwnd, manager); }

void DisconnectAccessible(IAccessible* accessible) {
  // The static_cast assumes the pointer came from CreateAccessible; a null pointer is ignored.
  if (accessible) static_cast<Accessible*>(accessible)->Disconnect();
}

}  // namespace ui
}  // namespace lumora
