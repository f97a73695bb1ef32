// Names the client package and its registration share.
#pragma once

namespace lumora {

// Product name: shortcut names, uninstall entry, start-menu folder, and the
// "FileDescription" that identifies the client's processes.
inline constexpr const char kProductName[] = "Lumora";
// Publisher written into the uninstall entry.
inline constexpr const char kPublisherName[] = "Kavren Advisory Co., Ltd.";
// The client launcher inside the install folder.
inline constexpr const char kClientLauncherFile[] = "main.exe";
// The client's uninstaller inside the install folder.
inline constexpr const char kUninstallerFile[] = "\\uninstal.exe";

}  // namespace lumora
