/*
 * Implements CRegistryKey, a wrapper around one HKEY that adds the object's view flags (m_samView)
 * to every open, create and subkey delete. Open and Create close any held key first and keep the
 * new one only on success. The write and delete methods return ERROR_INVALID_HANDLE when no key is
 * held. Test hooks count the RegDeleteKeyExA lookups and observe value writes.
 */
#include "register/registry_key.h"

#include <atomic>
#include <cstring>

#include "common/proc_address.h"

namespace {

using RegDeleteKeyExAFunc = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Incremented only by the one-time lookup, so it is at most 1 however many deletions run.
std::atomic<int> g_lookupCount{0};
void (*g_valueWriteObserver)(const char*) = nullptr;

void NotifyValueWrite(const char* name) {
  if (g_valueWriteObserver) g_valueWriteObserver(name);
}

// RegDeleteKeyExA exists from Vista (and XP x64) on; older systems only have
// RegDeleteKeyA. The answer is looked up once per process and remembered.
RegDeleteKeyExAFunc RegDeleteKeyExFunction() {
  // A function-local static is initialised once even with concurrent callers, so the lookup runs a
  // single time.
  static const RegDeleteKeyExAFunc function = [] {
    ++g_lookupCount;
    HMODULE advapi = ::GetModuleHandleA("Advapi32.dll");
    return advapi ? lumora::GetProcAddressAs<RegDeleteKeyExAFunc>(advapi, "RegDeleteKeyExA") : nullptr;
  }();
  return function;
}

}  // namespace

namespace lumora {

int RegDeleteKeyExLookupCountForTesting() { return g_lookupCount.load(); }
void SetValueWriteObserverForTesting(void (*observer)(const char* name)) { g_valueWriteObserver = observer; }

LONG CRegistryKey::Open(HKEY parent, const char* path, REGSAM access) {
  Close();
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExA(parent, path, 0, access | m_samView, &key);
  if (result == ERROR_SUCCESS) m_hKey = key;
  return result;
}

LONG CRegistryKey::Create(HKEY parent, const char* path, REGSAM access) {
  Close();
  HKEY key = nullptr;
  LONG result = ::RegCreateKeyExA(parent, path, 0, nullptr, 0, access | m_samView, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) m_hKey = key;
  return result;
}

LONG CRegistryKey::DeleteSubKey(const char* name) {
  if (!m_hKey) return ERROR_INVALID_HANDLE;
  // Without RegDeleteKeyExA the view flags cannot be passed, and RegDeleteKeyA deletes in the
  // default view.
  if (RegDeleteKeyExAFunc deleteKeyEx = RegDeleteKeyExFunction()) return deleteKeyEx(m_hKey, name, m_samView, 0);
  return ::RegDeleteKeyA(m_hKey, name);
}

LONG CRegistryKey::Close() {
  if (!m_hKey) return ERROR_SUCCESS;
  LONG result = ::RegCloseKey(m_hKey);
  m_hKey = nullptr;
  return result;
}

LONG CRegistryKey::WriteString(const char* name, const std::string& value) {
  if (!m_hKey) return ERROR_INVALID_HANDLE;
  NotifyValueWrite(name);
  // The size counts the terminating zero, as REG_SZ data requires: "abc" is stored as 4 bytes.
  return ::RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG CRegistryKey::WriteDword(const char* name, DWORD value) {
  if (!m_hKey) return ERROR_INVALID_HANDLE;
  NotifyValueWrite(name);
  return ::RegSetValueExA(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG CRegistryKey::DeleteValue(const char* name) {
  if (!m_hKey) return ERROR_INVALID_HANDLE;
  return ::RegDeleteValueA(m_hKey, name);
}

LONG CRegistryKey::ReadString(const char* name, std::string& value) {
  value.clear();
  if (!m_hKey) return ERROR_INVALID_HANDLE;
  char buffer[MAX_PATH];
  std::memset(buffer, 0, sizeof(buffer));
  DWORD type = REG_NONE;
  // Values longer than MAX_PATH - 1 bytes fail with the query's own error, ERROR_MORE_DATA.
  DWORD size = sizeof(buffer) - 1;  // the last byte stays zero for an unterminated value
  LONG result = ::RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS) return result;
  // Other value types are refused even though their bytes were read, and value stays cleared.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
  value = buffer;
  return ERROR_SUCCESS;
}

}  // namespace lumora
