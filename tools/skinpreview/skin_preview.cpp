// Skin preview: opens one layout of the embedded skin (or of a folder of
// loose skin files) in a window, so a designer sees a changed picture or
// layout without running an installation. Every notification is printed to
// standard output, one line each, for tests that drive the window.
//
// usage: skinpreview.exe LAYOUT [--page N] [--folder DIR] [--class NAME] [--modal LAYOUT2]
//   LAYOUT        main.xml, popup.xml, license.xml, ...
//   --page N      selects page N of "stepTabLayout" (main.xml's three pages)
//   --folder DIR  reads the skin from loose files below DIR instead
//   --class NAME  window class name (default "LumoraSkinPreview")
//   --modal L2    then opens L2 as a modal dialog owned by the first window
//                 (class NAME + "Dialog")
//   --text CONTROL TEXT  puts TEXT into the control first (e.g. a popup message)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/strings.h"
#include "common/unique_handle.h"
#include "ui/window_impl_base.h"

namespace {

void PrintLine(const std::string& ansi) {
  std::string utf8;
  std::wstring wide = lumora::ToWide(ansi);
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  utf8 += "\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

class CPreviewWnd : public lumora::ui::WindowImplBase {
 public:
  CPreviewWnd(std::string layout, std::string folder, std::string className, int page, bool quitAtEnd)
      : m_layout(std::move(layout)),
        m_folder(std::move(folder)),
        m_className(std::move(className)),
        m_page(page),
        m_quitAtEnd(quitAtEnd) {}

 protected:
  std::string GetWindowClassName() const override { return m_className; }
  std::string GetSkinFolder() override { return m_folder; }
  std::string GetSkinFile() override { return m_layout; }
  int GetResourceType() const override {
    return m_folder.empty() ? lumora::ui::kSkinZipResource : lumora::ui::kSkinFolder;
  }
  void Init() override {
    if (m_page >= 0) {
      if (auto* tab = FindControlAs<lumora::ui::TabLayout>("stepTabLayout")) tab->SelectItem(m_page);
    }
  }
  void Notify(lumora::ui::Notification& msg) override {
    std::string line = "notify " + msg.sType + " " + (msg.pSender ? msg.pSender->GetName() : std::string());
    if (msg.pSender && (msg.sType == "textchanged" || msg.sType == "killfocus")) line += " " + msg.pSender->GetText();
    if (msg.pSender && msg.sType == "click") {
      if (auto* option = dynamic_cast<lumora::ui::Option*>(msg.pSender)) line += option->IsSelected() ? " selected" : " unselected";
    }
    PrintLine(line);
    WindowImplBase::Notify(msg);
  }
  void OnFinalMessage(HWND hwnd) override {
    WindowImplBase::OnFinalMessage(hwnd);
    if (m_quitAtEnd) ::PostQuitMessage(0);
  }
  void OnSkinLoadFailed(const std::string& reason) override { PrintLine("error " + reason); }

 private:
  std::string m_layout;
  std::string m_folder;
  std::string m_className;
  int m_page;
  bool m_quitAtEnd;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: skinpreview LAYOUT [--page N] [--folder DIR] [--class NAME]\n");
    return 2;
  }
  std::string layout = argv[1], folder, className = "LumoraSkinPreview", modal;
  int page = -1;
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--page") page = std::atoi(argv[i + 1]);
    else if (option == "--folder") folder = argv[i + 1];
    else if (option == "--class") className = argv[i + 1];
    else if (option == "--modal") modal = argv[i + 1];
    else if (option == "--text" && i + 2 < argc) {
      texts.emplace_back(argv[i + 1], argv[i + 2]);
      ++i;
    }
  }
  lumora::ScopedCoInit com;
  CPreviewWnd window(layout, folder, className, page, true);
  if (!window.Create(nullptr, layout.c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX,
                     0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
    PrintLine("error cannot open " + layout);
    return 1;
  }
  for (const auto& text : texts) {
    if (lumora::ui::Control* control = window.FindControl(text.first)) control->SetText(text.second);
  }
  window.CenterWindow();
  window.ShowWindow(true);
  PrintLine("ready " + layout);
  if (!modal.empty()) {
    CPreviewWnd dialog(modal, folder, className + "Dialog", -1, false);
    if (dialog.Create(window.GetHWND(), modal.c_str(), WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 396, 146)) {
      dialog.CenterWindow();
      PrintLine("modal " + modal);
      UINT code = dialog.ShowModal();
      PrintLine("modal-closed " + std::to_string(code));
    }
  }
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  PrintLine("closed " + layout);
  return 0;
}
