/*
 * Registers the installed launcher in the machine's Run key. The old value is deleted before the
 * signature check, so a launcher that fails the check leaves no autostart value at all.
 */
#include "register/autostart.h"

#include <windows.h>

#include "register/client_signature.h"
#include "register/product_names.h"
#include "register/registry_key.h"

namespace {

const char* const kRunKeys[] = {
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
};
const char kAutoStartValueName[] = "KAV_Starter";

}  // namespace

void SetAutoStart(const std::string& installDir) {
  lumora::CRegistryKey run;
  // The second key is tried only when the first cannot be opened for read and write.
  if (run.Open(HKEY_LOCAL_MACHINE, kRunKeys[0], KEY_READ | KEY_WRITE) != ERROR_SUCCESS &&
      run.Open(HKEY_LOCAL_MACHINE, kRunKeys[1], KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
    return;
  }
  run.DeleteValue(kAutoStartValueName);
  const std::string client = installDir + "\\" + lumora::kClientLauncherFile;
  if (!lumora::CheckClientSignature(client, "SetAutoStart", "不设置开机启动")) return;
  run.WriteString(kAutoStartValueName, client);
}
