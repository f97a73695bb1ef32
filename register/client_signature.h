// Authenticode check of the client's executables before the installer starts
// them or registers them to start at logon.
#pragma once

#include <string>

namespace lumora {

// True when `path` carries a valid Authenticode signature (WinVerifyTrust,
// no UI, no revocation check over the network), the signer's certificate
// chain reports no error, and the signer's subject common name equals
// `expectedPublisher`. Otherwise false, with a short log text in `reason`.
bool VerifyClientSignature(const std::string& path, const std::string& expectedPublisher, std::string& reason);

// VerifyClientSignature with the publisher of this build; on failure logs
// "[caller] 文件【path】签名校验失败(reason)，action！".
bool CheckClientSignature(const std::string& path, const char* caller, const char* action);

}  // namespace lumora
