#include "tools/uidriver/accessible_client.h"

namespace uidriver {
namespace {

VARIANT ChildVariant(LONG id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::wstring TakeBstr(BSTR b) {
  std::wstring out = b ? std::wstring(b, ::SysStringLen(b)) : std::wstring();
  if (b) ::SysFreeString(b);
  return out;
}

struct FindData {
  const std::wstring* className;
  HWND found;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM param) {
  auto* data = reinterpret_cast<FindData*>(param);
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  if (*data->className == name && ::IsWindowVisible(hwnd)) {
    data->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindTopWindow(const std::wstring& className) {
  FindData data{&className, nullptr};
  ::EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

IAccessible* OpenClient(HWND hwnd) {
  IAccessible* client = nullptr;
  HRESULT hr = ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&client));
  if (FAILED(hr)) {
    char text[64];
    wsprintfA(text, "AccessibleObjectFromWindow failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
    return nullptr;
  }
  return client;
}

std::vector<ChildInfo> ReadChildren(IAccessible* client) {
  std::vector<ChildInfo> out;
  LONG count = 0;
  if (FAILED(client->get_accChildCount(&count))) return out;
  for (LONG id = 1; id <= count; ++id) {
    VARIANT v = ChildVariant(id);
    ChildInfo info;
    info.id = id;
    BSTR b = nullptr;
    if (client->get_accHelp(v, &b) == S_OK) info.controlName = TakeBstr(b);
    b = nullptr;
    if (client->get_accName(v, &b) == S_OK) info.name = TakeBstr(b);
    b = nullptr;
    if (client->get_accValue(v, &b) == S_OK) info.value = TakeBstr(b);
    VARIANT r;
    ::VariantInit(&r);
    if (SUCCEEDED(client->get_accRole(v, &r)) && r.vt == VT_I4) info.role = r.lVal;
    VARIANT s;
    ::VariantInit(&s);
    if (SUCCEEDED(client->get_accState(v, &s)) && s.vt == VT_I4) info.state = s.lVal;
    LONG x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(client->accLocation(&x, &y, &w, &h, v))) info.location = RECT{x, y, w, h};
    out.push_back(info);
  }
  return out;
}

bool FindChild(const std::vector<ChildInfo>& children, const std::wstring& name, ChildInfo* out) {
  const ChildInfo* hidden = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    for (const ChildInfo& c : children) {
      bool match = pass == 0 ? c.controlName == name : c.name == name;
      if (!match) continue;
      if (!(c.state & STATE_SYSTEM_INVISIBLE)) {
        *out = c;
        return true;
      }
      if (!hidden) hidden = &c;
    }
  }
  if (hidden) *out = *hidden;
  return hidden != nullptr;
}

std::wstring RoleText(LONG role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON: return L"pushbutton";
    case ROLE_SYSTEM_CHECKBUTTON: return L"checkbox";
    case ROLE_SYSTEM_STATICTEXT: return L"statictext";
    case ROLE_SYSTEM_TEXT: return L"editabletext";
    case ROLE_SYSTEM_PROGRESSBAR: return L"progressbar";
    case ROLE_SYSTEM_PAGETABLIST: return L"pagetablist";
    case ROLE_SYSTEM_GRAPHIC: return L"graphic";
    case ROLE_SYSTEM_CLIENT: return L"client";
    default: return L"role" + std::to_wstring(role);
  }
}

std::wstring StateText(LONG state) {
  static const struct {
    LONG bit;
    const wchar_t* text;
  } kStates[] = {
      {STATE_SYSTEM_UNAVAILABLE, L"unavailable"}, {STATE_SYSTEM_INVISIBLE, L"invisible"},
      {STATE_SYSTEM_CHECKED, L"checked"},         {STATE_SYSTEM_FOCUSED, L"focused"},
      {STATE_SYSTEM_FOCUSABLE, L"focusable"},     {STATE_SYSTEM_READONLY, L"readonly"},
      {STATE_SYSTEM_HOTTRACKED, L"hottracked"},
  };
  std::wstring out;
  for (const auto& s : kStates) {
    if (state & s.bit) out += (out.empty() ? L"" : L",") + std::wstring(s.text);
  }
  return out.empty() ? L"normal" : out;
}

std::wstring Describe(const ChildInfo& c) {
  const RECT& l = c.location;
  return L"name=" + c.controlName + L"\trole=" + RoleText(c.role) + L"\tstate=" + StateText(c.state) + L"\tloc=" +
         std::to_wstring(l.left) + L"," + std::to_wstring(l.top) + L"," + std::to_wstring(l.right) + L"," +
         std::to_wstring(l.bottom) + L"\ttext=" + c.name + L"\tvalue=" + c.value;
}

}  // namespace uidriver
