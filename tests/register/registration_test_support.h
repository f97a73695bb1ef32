// Redirections the registration tests share: a throwaway HKEY_LOCAL_MACHINE,
// a private log folder, and small file helpers.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/log.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_folder.h"

namespace lumora {
namespace testing {

inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names of the files (not folders) in `folder`.
inline std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (::FindNextFileA(find, &data));
  ::FindClose(find);
  return names;
}

// Polls `condition` every 50 ms for at most `timeoutMs`.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = 20000) {
  for (DWORD waited = 0;; waited += 50) {
    if (condition()) return true;
    if (waited >= timeoutMs) return false;
    ::Sleep(50);
  }
}

// Layouts of a throwaway machine hive's software keys. 64-bit Windows needs
// no stand-in: a 32-bit test process in the 64-bit prefix sees the real
// WOW64 view (see ScopedWow64Machine).
enum class MachineLayout {
  kEmpty,      // no Uninstall or Run parents at all
  kWindows32,  // 32-bit Windows: only the plain SOFTWARE\Microsoft paths
};

// Points HKEY_LOCAL_MACHINE of this process at a fresh key under HKCU for the
// object's lifetime (RegOverridePredefKey), holding the parents of `layout`
// and, with `forSignatureChecks`, copies of the machine's cryptography keys.
// root() reads the throwaway hive directly, whatever the override.
class ScopedMachineHive {
 public:
  explicit ScopedMachineHive(MachineLayout layout, bool forSignatureChecks = false) {
    static LONG counter = 0;
    m_path = "Software\\LumoraTests\\register_" + std::to_string(::GetCurrentProcessId()) + "_" +
             std::to_string(::InterlockedIncrement(&counter));
    EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, &m_root, nullptr));
    std::vector<std::string> parents;
    if (layout != MachineLayout::kEmpty) {
      parents.push_back("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
      parents.push_back("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    }
    for (const std::string& parent : parents) CreateKey(parent);
    if (forSignatureChecks) CopyCryptographyKeys();
    EXPECT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root));
  }
  ~ScopedMachineHive() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegCloseKey(m_root);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
  }
  ScopedMachineHive(const ScopedMachineHive&) = delete;
  ScopedMachineHive& operator=(const ScopedMachineHive&) = delete;

  HKEY root() const { return m_root; }

  void CreateKey(const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExA(m_root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ::RegCloseKey(key);
  }
  bool KeyExists(const std::string& path) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(m_root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
  }
  void SetValue(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExA(m_root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    ::RegCloseKey(key);
  }
  void SetString(const std::string& path, const char* name, const std::string& text) {
    SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }

 private:
  // Signature checks read the trust providers and the certificate stores
  // (the trusted roots among them) through HKEY_LOCAL_MACHINE: the hive gets
  // copies of both.
  void CopyCryptographyKeys() {
    for (const char* path : {"Software\\Microsoft\\Cryptography", "Software\\Microsoft\\SystemCertificates"}) {
      HKEY source = nullptr;
      if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &source) != ERROR_SUCCESS) continue;
      HKEY target = nullptr;
      if (::RegCreateKeyExA(m_root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) == ERROR_SUCCESS) {
        EXPECT_EQ(ERROR_SUCCESS, ::RegCopyTreeA(source, nullptr, target)) << path;
        ::RegCloseKey(target);
      }
      ::RegCloseKey(source);
    }
  }

  std::string m_path;
  HKEY m_root = nullptr;
};

// One registry value as stored.
struct RegValue {
  std::string name;
  DWORD type;
  std::string data;
};

// The values of `path` under `root` in enumeration order; `view` may name a
// registry view (KEY_WOW64_32KEY, KEY_WOW64_64KEY).
inline std::vector<RegValue> ReadValues(HKEY root, const std::string& path, REGSAM view = 0) {
  std::vector<RegValue> values;
  HKEY key = nullptr;
  if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[1024];
    DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
    if (::RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    values.push_back({std::string(name, nameSize), type, std::string(reinterpret_cast<char*>(data), dataSize)});
  }
  ::RegCloseKey(key);
  return values;
}

// The value `name` among `values`, or nullptr.
inline const RegValue* FindValue(const std::vector<RegValue>& values, const std::string& name) {
  for (const RegValue& value : values)
    if (value.name == name) return &value;
  return nullptr;
}

inline bool IsWow64Process() {
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

// The prefix's own machine hive as this process sees it. The test build is
// 32-bit and runs in a 64-bit prefix, so its plain HKLM\SOFTWARE paths are
// redirected to SOFTWARE\Wow6432Node, as for a 32-bit installer on 64-bit
// Windows; KEY_WOW64_64KEY reaches the 64-bit view, where a 64-bit tool sees
// the redirected keys under their Wow6432Node names. The product's uninstall
// entry and autostart value are removed from both views when the object is
// made and when it goes; tests using it hold the machine_registry lock.
class ScopedWow64Machine {
 public:
  static constexpr REGSAM k32 = KEY_WOW64_32KEY;
  static constexpr REGSAM k64 = KEY_WOW64_64KEY;
  static constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  static constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr const char* kWowUninstall = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  static constexpr const char* kWowRun = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr const char* kProductKey = "{A89AD281-F7C1-47ec-A6A4-001B47F08E0C}";
  static constexpr const char* kRunValue = "KAV_Starter";

  ScopedWow64Machine() {
    EXPECT_TRUE(IsWow64Process()) << "the test build must be 32-bit and run in a 64-bit prefix";
    Clean();
  }
  ~ScopedWow64Machine() { Clean(); }
  ScopedWow64Machine(const ScopedWow64Machine&) = delete;
  ScopedWow64Machine& operator=(const ScopedWow64Machine&) = delete;

  static std::string Entry(const char* parent) { return std::string(parent) + "\\" + kProductKey; }

  bool KeyExists(REGSAM view, const std::string& path) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
  }
  void CreateKey(REGSAM view, const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    ::RegCloseKey(key);
  }
  void SetValue(REGSAM view, const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    ::RegCloseKey(key);
  }
  void SetString(REGSAM view, const std::string& path, const char* name, const std::string& text) {
    SetValue(view, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  std::vector<RegValue> Values(REGSAM view, const std::string& path) const {
    return ReadValues(HKEY_LOCAL_MACHINE, path, view);
  }

 private:
  static void Clean() {
    for (REGSAM view : {k32, k64}) {
      ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, Entry(kUninstall).c_str(), view, 0);
      HKEY run = nullptr;
      if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_SET_VALUE | view, &run) == ERROR_SUCCESS) {
        ::RegDeleteValueA(run, kRunValue);
        ::RegCloseKey(run);
      }
    }
  }
};

inline std::string DwordBytes(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
inline std::string SzBytes(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace testing
}  // namespace lumora
