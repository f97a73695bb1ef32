/*
 * Verifies the client's Authenticode signature in three stages: WinVerifyTrust on the file, the
 * trust status of the signer chain, and the signer certificate's common name compared against the
 * expected publisher. A CTrustState guard closes the verification state once WinVerifyTrust has
 * run. CheckClientSignature wraps the check with this build's publisher and logs each refusal.
 */
#include "register/client_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>

#include "build_settings.h"
#include "common/log.h"
#include "common/strings.h"

namespace {

// Releases the verification state WinVerifyTrust keeps for the provider data.
class CTrustState {
 public:
  // Holds the action GUID by value and the data by pointer, so the data must outlive the guard.
  // VerifyClientSignature ensures this by declaring the data before the guard.
  CTrustState(GUID action, WINTRUST_DATA* data) : m_action(action), m_data(data) {}
  ~CTrustState() {
    // WinVerifyTrust is called again on the same data, this time with the close action, to release
    // hWVTStateData.
    m_data->dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, m_data);
  }
  CTrustState(const CTrustState&) = delete;
  CTrustState& operator=(const CTrustState&) = delete;

 private:
  GUID m_action;
  WINTRUST_DATA* m_data;
};

std::string CommonName(PCCERT_CONTEXT cert) {
  char name[512];
  std::memset(name, 0, sizeof(name));
  ::CertGetNameStringA(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name, sizeof(name));
  return name;
}

}  // namespace

namespace lumora {

bool VerifyClientSignature(const std::string& path, const std::string& expectedPublisher, std::string& reason) {
  reason.clear();
  std::wstring widePath = ToWide(path);
  if (widePath.empty()) {
    reason = "path";
    return false;
  }
  WINTRUST_FILE_INFO file;
  std::memset(&file, 0, sizeof(file));
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = widePath.c_str();

  WINTRUST_DATA data;
  std::memset(&data, 0, sizeof(data));
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  // Revocation is not checked and URL retrieval is limited to the cache, so verification needs no
  // network access.
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The guard is created right after the first call, so every later return, failures included,
  // releases the state.
  CTrustState state(action, &data);
  if (status != ERROR_SUCCESS) {
    reason = StringPrintf("WinVerifyTrust:0x%08lx", static_cast<unsigned long>(status));
    return false;
  }

  // Some WinVerifyTrust implementations accept a chain that ends in an
  // untrusted root, so the signer's chain status is checked as well.
  CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
  CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || !signer->pChainContext) {
    reason = "no signer chain";
    return false;
  }
  DWORD chainError = signer->pChainContext->TrustStatus.dwErrorStatus;
  if (chainError != CERT_TRUST_NO_ERROR) {
    reason = StringPrintf("chain error:0x%08lx", static_cast<unsigned long>(chainError));
    return false;
  }
  CRYPT_PROVIDER_CERT* signerCert = ::WTHelperGetProvCertFromChain(signer, 0);
  if (!signerCert || !signerCert->pCert) {
    reason = "no signer certificate";
    return false;
  }
  std::string subject = CommonName(signerCert->pCert);
  // The comparison is exact and case-sensitive.
  if (subject != expectedPublisher) {
    reason = "signer:" + subject;
    return false;
  }
  return true;
}

bool CheckClientSignature(const std::string& path, const char* caller, const char* action) {
  std::string reason;
  if (VerifyClientSignature(path, kExpectedPublisher, reason)) return true;
  WriteLog(StringPrintf("[%s] 文件【%s】签名校验失败(%s)，%s！", caller, path.c_str(), reason.c_str(), action));
  return false;
}

}  // namespace lumora
