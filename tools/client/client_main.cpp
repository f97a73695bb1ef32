// main.exe of the sample client package: a small window that says it is the
// Lumora client and shows the arguments it got. It holds the client's mutex
// while it runs and runs until its window is closed or the process is ended.
#include <windows.h>

#include <string>

namespace {

constexpr char kClassName[] = "LumoraSampleClient";
constexpr char kClientMutex[] = "Tolv_LMR Guard Main Streaming";
std::string g_text;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd, &ps);
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      ::InflateRect(&rc, -12, -12);
      ::SetBkMode(dc, TRANSPARENT);
      ::DrawTextA(dc, g_text.c_str(), -1, &rc, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  HANDLE mutex = ::CreateMutexA(nullptr, TRUE, kClientMutex);
  g_text = std::string("Lumora 客户端（示例程序）\r\n参数：") + (commandLine && *commandLine ? commandLine : "（无）");

  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hIcon = ::LoadIcon(instance, MAKEINTRESOURCE(1));
  wc.lpszClassName = kClassName;
  ::RegisterClassA(&wc);
  HWND hwnd = ::CreateWindowA(kClassName, "Lumora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 420, 160,
                              nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ::ShowWindow(hwnd, showCommand);
  ::UpdateWindow(hwnd);

  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  if (mutex) {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  return static_cast<int>(msg.wParam);
}
