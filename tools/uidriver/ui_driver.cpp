// UI driver for tests and demos: finds a top-level window by class name and
// works its controls through accessibility, as an assistive tool would.
//
//   uidriver list CLASS                    one line per accessible child
//   uidriver get CLASS NAME                the line of one child
//   uidriver click CLASS NAME              default action (click) of a child
//   uidriver type CLASS NAME TEXT          focuses an edit and types TEXT into it
//   uidriver key CLASS KEY                 tab, shift+tab, enter, space, esc, alt+f4
//   uidriver wait-window CLASS MS          until a visible window of that class exists
//   uidriver wait-gone CLASS MS            until none exists
//   uidriver wait CLASS NAME COND MS       COND: visible, invisible, enabled, disabled,
//                                          checked, unchecked, focused, hottracked,
//                                          text=T, value=T
//   uidriver window CLASS                  prints "enabled" or "disabled" and the rectangle
//   uidriver wait-window-state CLASS enabled|disabled MS
//   uidriver script FILE                   runs the steps of FILE (UTF-8, one command a line)
//
// Steps of a script are the commands above without "uidriver", plus
//   start LOG PROGRAM ARGS...  starts a program with its output going to LOG
//   expect-log LOG TEXT MS     waits until LOG contains TEXT
//   shot NAME                  asks for a screenshot: creates NAME.req and waits up to
//                              30 s for NAME.png (a watcher outside Wine takes it)
//   xclick CLASS NAME          asks for a real pointer click on the control's centre:
//                              writes "X Y" to xclick-N.click and waits up to 30 s
//                              for xclick-N.done (the watcher clicks with xdotool)
//   xmove CLASS NAME           the same, moving the pointer there without a click
//                              (xclick-N.move)
//   sleep MS
// Lines starting with # are comments; "..." quotes an argument with spaces.
// A script stops at the first failing step. Programs it started are ended
// at the end. (All in one process, so everything shares one Wine server.)
// NAME is a control's skin name (or else its accessible name). Output is
// UTF-8. Exit code 0 on success, 1 when something is missing or a wait times
// out, 2 on a usage error.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "tools/uidriver/accessible_client.h"

namespace {

using uidriver::ChildInfo;

void Print(const std::wstring& line) {
  std::wstring text = line + L"\n";
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], n, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// The window's client object and children, read afresh.
struct Snapshot {
  HWND hwnd = nullptr;
  IAccessible* client = nullptr;
  std::vector<ChildInfo> children;
  ~Snapshot() {
    if (client) client->Release();
  }
};

bool Take(const std::wstring& className, Snapshot* snap) {
  snap->hwnd = uidriver::FindTopWindow(className);
  if (!snap->hwnd) return false;
  snap->client = uidriver::OpenClient(snap->hwnd);
  if (!snap->client) {
    Print(L"no accessible object for the window of class " + className);
    return false;
  }
  snap->children = uidriver::ReadChildren(snap->client);
  return true;
}

VARIANT Child(LONG id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

bool Matches(const ChildInfo& c, const std::wstring& cond) {
  if (cond == L"visible") return !(c.state & STATE_SYSTEM_INVISIBLE);
  if (cond == L"invisible") return (c.state & STATE_SYSTEM_INVISIBLE) != 0;
  if (cond == L"enabled") return !(c.state & STATE_SYSTEM_UNAVAILABLE);
  if (cond == L"disabled") return (c.state & STATE_SYSTEM_UNAVAILABLE) != 0;
  if (cond == L"checked") return (c.state & STATE_SYSTEM_CHECKED) != 0;
  if (cond == L"unchecked") return !(c.state & STATE_SYSTEM_CHECKED);
  if (cond == L"focused") return (c.state & STATE_SYSTEM_FOCUSED) != 0;
  if (cond == L"hottracked") return (c.state & STATE_SYSTEM_HOTTRACKED) != 0;
  if (cond.compare(0, 5, L"text=") == 0) return c.name == cond.substr(5);
  if (cond.compare(0, 6, L"value=") == 0) return c.value == cond.substr(6);
  return false;
}

int Usage() {
  Print(L"usage: uidriver list|get|click|type|key|wait-window|wait-gone|wait|window CLASS ...");
  return 2;
}

void PressKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (WORD k : keys) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    inputs.push_back(in);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

int RunScript(const std::wstring& file);

int Run(const std::vector<std::wstring>& args) {
  if (args.size() == 2 && args[0] == L"script") return RunScript(args[1]);
  if (args.size() == 1 && args[0] == L"windows") return Run({L"windows", L""});
  if (args.size() < 2) return Usage();
  const std::wstring& command = args[0];
  const std::wstring& className = args[1];

  if (command == L"windows") {
    // Every top-level window with its class and visibility (for diagnosis).
    struct Lister {
      static BOOL CALLBACK Proc(HWND hwnd, LPARAM) {
        wchar_t name[256] = {};
        ::GetClassNameW(hwnd, name, 256);
        Print(std::wstring(name) + (::IsWindowVisible(hwnd) ? L"\tvisible" : L"\thidden"));
        return TRUE;
      }
    };
    ::EnumWindows(&Lister::Proc, 0);
    return 0;
  }
  if (command == L"wait-window" || command == L"wait-gone") {
    if (args.size() < 3) return Usage();
    DWORD timeout = static_cast<DWORD>(std::stoul(args[2]));
    DWORD start = ::GetTickCount();
    bool wantPresent = command == L"wait-window";
    for (;;) {
      bool present = uidriver::FindTopWindow(className) != nullptr;
      if (present == wantPresent) return 0;
      if (::GetTickCount() - start >= timeout) break;
      ::Sleep(50);
    }
    Print(L"timeout waiting for " + className);
    return 1;
  }

  if (command == L"wait-window-state") {
    if (args.size() < 4) return Usage();
    DWORD timeout = static_cast<DWORD>(std::stoul(args[3]));
    DWORD start = ::GetTickCount();
    bool wantEnabled = args[2] == L"enabled";
    for (;;) {
      HWND hwnd = uidriver::FindTopWindow(className);
      if (hwnd && (::IsWindowEnabled(hwnd) != FALSE) == wantEnabled) return 0;
      if (::GetTickCount() - start >= timeout) break;
      ::Sleep(50);
    }
    Print(L"timeout waiting for " + className + L" to be " + args[2]);
    return 1;
  }

  if (command == L"wait") {
    if (args.size() < 5) return Usage();
    DWORD timeout = static_cast<DWORD>(std::stoul(args[4]));
    DWORD start = ::GetTickCount();
    ChildInfo last;
    bool seen = false;
    for (;;) {
      Snapshot snap;
      ChildInfo c;
      if (Take(className, &snap) && uidriver::FindChild(snap.children, args[2], &c)) {
        seen = true;
        last = c;
        if (Matches(c, args[3])) return 0;
      }
      if (::GetTickCount() - start >= timeout) break;
      ::Sleep(50);
    }
    Print(L"timeout: " + (seen ? uidriver::Describe(last) : args[2] + L" not found"));
    return 1;
  }

  Snapshot snap;
  if (!Take(className, &snap)) {
    Print(L"no window of class " + className);
    return 1;
  }

  if (command == L"list") {
    for (const ChildInfo& c : snap.children) Print(uidriver::Describe(c));
    return 0;
  }
  if (command == L"window") {
    RECT r;
    ::GetWindowRect(snap.hwnd, &r);
    Print(std::wstring(::IsWindowEnabled(snap.hwnd) ? L"enabled" : L"disabled") + L"\t" + std::to_wstring(r.left) +
          L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right - r.left) + L"," +
          std::to_wstring(r.bottom - r.top));
    return 0;
  }
  if (command == L"key") {
    if (args.size() < 3) return Usage();
    const std::wstring& key = args[2];
    // Keys go to the foreground window, and under Wine the switch lands a
    // moment after the call: wait for it (bounded) before pressing.
    ::SetForegroundWindow(snap.hwnd);
    for (int waited = 0; ::GetForegroundWindow() != snap.hwnd && waited < 2000; waited += 20) ::Sleep(20);
    std::vector<WORD> keys;
    if (key == L"tab") keys = {VK_TAB};
    else if (key == L"shift+tab") keys = {VK_SHIFT, VK_TAB};
    else if (key == L"enter") keys = {VK_RETURN};
    else if (key == L"space") keys = {VK_SPACE};
    else if (key == L"esc") keys = {VK_ESCAPE};
    else if (key == L"alt+f4") keys = {VK_MENU, VK_F4};
    else return Usage();
    PressKeys(keys);
    return 0;
  }

  if (args.size() < 3) return Usage();
  ChildInfo child;
  if (!uidriver::FindChild(snap.children, args[2], &child)) {
    Print(L"no control " + args[2]);
    return 1;
  }
  if (command == L"get") {
    Print(uidriver::Describe(child));
    return 0;
  }
  if (command == L"click") {
    HRESULT hr = snap.client->accDoDefaultAction(Child(child.id));
    if (FAILED(hr)) {
      Print(L"click failed: " + uidriver::Describe(child));
      return 1;
    }
    return 0;
  }
  if (command == L"type") {
    if (args.size() < 4) return Usage();
    const std::wstring& text = args[3];
    snap.client->accSelect(SELFLAG_TAKEFOCUS, Child(child.id));
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    DWORD thread = ::GetWindowThreadProcessId(snap.hwnd, nullptr);
    wchar_t focusClass[64] = {};
    if (::GetGUIThreadInfo(thread, &info) && info.hwndFocus) ::GetClassNameW(info.hwndFocus, focusClass, 64);
    if (lstrcmpiW(focusClass, L"Edit") == 0) {
      // Real typing: select everything, then one character after the other.
      ::SendMessageW(info.hwndFocus, EM_SETSEL, 0, -1);
      ::SendMessageW(info.hwndFocus, WM_CHAR, VK_BACK, 1);
      for (wchar_t ch : text) ::SendMessageW(info.hwndFocus, WM_CHAR, ch, 1);
      return 0;
    }
    BSTR value = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = snap.client->put_accValue(Child(child.id), value);
    ::SysFreeString(value);
    return SUCCEEDED(hr) ? 0 : 1;
  }
  return Usage();
}

std::vector<HANDLE> g_started;

std::wstring Utf8ToWide(const std::string& text) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

bool ReadWholeFile(const std::wstring& path, std::string* out) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  out->clear();
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) out->append(buffer, got);
  ::CloseHandle(file);
  return true;
}

std::vector<std::wstring> Tokenize(const std::wstring& line) {
  std::vector<std::wstring> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring token;
    if (line[i] == L'"') {
      size_t close = line.find(L'"', i + 1);
      if (close == std::wstring::npos) close = line.size();
      token = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t end = line.find_first_of(L" \t", i);
      if (end == std::wstring::npos) end = line.size();
      token = line.substr(i, end - i);
      i = end;
    }
    out.push_back(token);
  }
  return out;
}

int StartProgram(const std::vector<std::wstring>& tokens) {
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE log = ::CreateFileW(tokens[1].c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             CREATE_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  std::wstring commandLine;
  for (size_t i = 2; i < tokens.size(); ++i) commandLine += (i > 2 ? L" \"" : L"\"") + tokens[i] + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = log;
  si.hStdError = log;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi = {};
  BOOL ok = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  ::CloseHandle(log);
  if (!ok) return 1;
  ::CloseHandle(pi.hThread);
  g_started.push_back(pi.hProcess);
  return 0;
}

int WaitForFile(const std::wstring& path, DWORD timeout) {
  DWORD start = ::GetTickCount();
  while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (::GetTickCount() - start >= timeout) return 1;
    ::Sleep(100);
  }
  return 0;
}

int RunStep(const std::vector<std::wstring>& tokens) {
  const std::wstring& command = tokens[0];
  if (command == L"start" && tokens.size() >= 3) return StartProgram(tokens);
  if (command == L"sleep" && tokens.size() == 2) {
    ::Sleep(static_cast<DWORD>(std::stoul(tokens[1])));
    return 0;
  }
  if (command == L"shot" && tokens.size() == 2) {
    HANDLE req = ::CreateFileW((tokens[1] + L".req").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (req == INVALID_HANDLE_VALUE) return 1;
    ::CloseHandle(req);
    return WaitForFile(tokens[1] + L".png", 30000);
  }
  if ((command == L"xclick" || command == L"xmove") && tokens.size() == 3) {
    static int clicks = 0;
    Snapshot snap;
    ChildInfo child;
    if (!Take(tokens[1], &snap) || !uidriver::FindChild(snap.children, tokens[2], &child)) return 1;
    std::wstring base = L"xclick-" + std::to_wstring(++clicks);
    std::string where = std::to_string(child.location.left + child.location.right / 2) + " " +
                        std::to_string(child.location.top + child.location.bottom / 2) + "\n";
    HANDLE req = ::CreateFileW((base + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (req == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(req, where.data(), static_cast<DWORD>(where.size()), &written, nullptr);
    ::CloseHandle(req);
    const wchar_t* kind = command == L"xclick" ? L".click" : L".move";
    if (!::MoveFileW((base + L".tmp").c_str(), (base + kind).c_str())) return 1;
    return WaitForFile(base + L".done", 30000);
  }
  if (command == L"expect-log" && tokens.size() == 4) {
    DWORD timeout = static_cast<DWORD>(std::stoul(tokens[3]));
    DWORD start = ::GetTickCount();
    for (;;) {
      std::string content;
      if (ReadWholeFile(tokens[1], &content) && Utf8ToWide(content).find(tokens[2]) != std::wstring::npos) return 0;
      if (::GetTickCount() - start >= timeout) {
        Print(L"log so far:\n" + Utf8ToWide(content));
        return 1;
      }
      ::Sleep(50);
    }
  }
  return Run(tokens);
}

int RunScript(const std::wstring& file) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) {
    Print(L"cannot read " + file);
    return 2;
  }
  std::wstring text = Utf8ToWide(bytes);
  int rc = 0;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size() && rc == 0) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    std::vector<std::wstring> tokens = Tokenize(line);
    if (tokens.empty() || tokens[0][0] == L'#') continue;
    Print(L"> " + line);
    try {
      rc = RunStep(tokens);
    } catch (const std::exception&) {
      rc = 2;
    }
    if (rc != 0) Print(L"FAILED at line " + std::to_wstring(lineNo) + L": " + line);
  }
  for (HANDLE process : g_started) {
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) ::TerminateProcess(process, 0);
    ::CloseHandle(process);
  }
  g_started.clear();
  return rc;
}

}  // namespace

int main() {
  HRESULT hr = ::CoInitialize(nullptr);
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  int rc;
  try {
    rc = Run(args);
  } catch (const std::exception&) {
    rc = Usage();
  }
  if (SUCCEEDED(hr)) ::CoUninitialize();
  return rc;
}
