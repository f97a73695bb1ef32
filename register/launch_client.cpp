/*
 * Starts the installed launcher with -f from its own folder after a brief pause, but only when its
 * signature check passes.
 */
#include "register/launch_client.h"

#include <windows.h>
#include <shellapi.h>

#include "register/client_signature.h"
#include "register/product_names.h"

void LaunchClient(const std::string& installDir) {
  ::Sleep(2);
  const std::string client = installDir + "\\" + lumora::kClientLauncherFile;
  if (!lumora::CheckClientSignature(client, "LaunchClient", "不启动")) return;
  // The client inherits the current folder.
  ::SetCurrentDirectoryA(installDir.c_str());
  ::ShellExecuteA(nullptr, "open", client.c_str(), "-f", nullptr, SW_SHOW);
}
