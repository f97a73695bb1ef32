// A registry key handle with the few operations the registration code needs.
#pragma once

#include <windows.h>

#include <string>

namespace lumora {

// Holds one open key (or none) and the view flags it was opened with (always
// none here). Every operation returns a Windows error code, 0 on success. The
// key is closed when the object goes out of scope.
class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens an existing key; success means the path exists. A held key is
  // closed first.
  LONG Open(HKEY parent, const char* path, REGSAM access);
  // Creates the key or opens it when it exists. A held key is closed first.
  LONG Create(HKEY parent, const char* path, REGSAM access);
  // Deletes the subkey `name` of the held key; the subkey must have no
  // subkeys of its own.
  LONG DeleteSubKey(const char* name);
  // Closes the held key; a key object without a key closes successfully.
  LONG Close();

  // Writes `value` as REG_SZ, terminating zero included.
  LONG WriteString(const char* name, const std::string& value);
  LONG WriteDword(const char* name, DWORD value);
  LONG DeleteValue(const char* name);
  // Reads a REG_SZ or REG_EXPAND_SZ value of at most 259 bytes into `value`
  // (text up to the first zero byte). Other types, longer values and missing
  // values give an error and an empty `value`.
  LONG ReadString(const char* name, std::string& value);

  HKEY Handle() const { return m_hKey; }
  bool IsOpen() const { return m_hKey != nullptr; }

 private:
  HKEY m_hKey = nullptr;
  REGSAM m_samView = 0;
};

// How often this process has looked up RegDeleteKeyExA in Advapi32 (at most
// once). For tests.
int RegDeleteKeyExLookupCountForTesting();
// Calls `observer` with the name of every value a CRegistryKey writes, in the
// order written (the registry itself need not enumerate values in that
// order); nullptr stops it. For tests.
void SetValueWriteObserverForTesting(void (*observer)(const char* name));

}  // namespace lumora
