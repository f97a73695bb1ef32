#include "stats/device_id.h"

#include <windows.h>
#include <iphlpapi.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/unique_handle.h"

const char kStoredIdValueName[] = "27F6FB91-E2D4-4DEE-97D4-BC580BEF0B47";

namespace {

const char kMountedDevicesKey[] = "System\\MountedDevices";
const char kVolumePrefix[] = "\\??\\Volume";    // 10 characters
const char kDosDevicePrefix[] = "\\DosDevice";  // 10 characters
// Both prefixes are compared over exactly 10 characters, so "\DosDevice" also matches names
// beginning "\DosDevices".
const size_t kPrefixLength = 10;
const size_t kVolumeIdOffset = 11;  // just after the opening brace
const size_t kVolumeIdLength = 36;
const size_t kDriveLetterOffset = 12;  // the X of \DosDevices\X:
const DWORD kNameBuffer = MAX_PATH;
const DWORD kDataBuffer = 1024;
const ULONG kAdapterBuffer = 648;
const DWORD kStoredIdBuffer = 260;

// One value of an enumeration: its name and data.
struct RegistryValue {
  char name[kNameBuffer];
  BYTE data[kDataBuffer];
  DWORD dataLength;
};

// Reads value `index` of `key`; false at the end of the enumeration. A value
// that cannot be read comes back with an empty name.
bool EnumValue(HKEY key, DWORD index, RegistryValue* value) {
  std::memset(value, 0, sizeof(*value));
  DWORD nameLength = kNameBuffer;
  DWORD dataLength = kDataBuffer;
  LONG result = ::RegEnumValueA(key, index, value->name, &nameLength, nullptr, nullptr, value->data, &dataLength);
  if (result == ERROR_NO_MORE_ITEMS) return false;
  // Any other error, such as data over kDataBuffer bytes (ERROR_MORE_DATA), clears the value so
  // its empty name fails the prefix tests while the enumeration still goes on.
  if (result != ERROR_SUCCESS) {
    std::memset(value, 0, sizeof(*value));
    return true;
  }
  value->dataLength = dataLength;
  return true;
}

void CopyText(const std::string& text, char* buffer, size_t size) {
  // Truncates to size - 1 characters so the terminator fits: a 40-character text in a 37-byte
  // buffer keeps its first 36.
  size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

namespace lumora {
std::string FormatGuidBytes(const unsigned char b[16]) {
  char text[40];
  // Data1, Data2 and Data3 are stored little-endian, so bytes 01 02 03 04 05 06 07 08 09 0A 0B 0C
  // 0D 0E 0F 10 give 04030201-0605-0807-090A-0B0C0D0E0F10.
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}
}  // namespace lumora

bool getSystemVolumeId(char* buffer, size_t size) {
  char systemDrive[MAX_PATH] = {};
  DWORD length = ::GetEnvironmentVariableA("SystemDrive", systemDrive, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  // SystemDrive is for example "C:"; only the letter is kept, and it is compared case-sensitively
  // with the value name.
  char driveLetter = systemDrive[0];

  lumora::ScopedRegKey volumes, dosDevices;
  if (::RegOpenKeyA(HKEY_LOCAL_MACHINE, kMountedDevicesKey, volumes.put()) != ERROR_SUCCESS) return false;
  // The same key is opened twice, so each of the two nested enumerations has its own handle.
  if (::RegOpenKeyA(HKEY_LOCAL_MACHINE, kMountedDevicesKey, dosDevices.put()) != ERROR_SUCCESS) return false;

  std::unique_ptr<RegistryValue> volume(new RegistryValue);
  std::unique_ptr<RegistryValue> device(new RegistryValue);
  for (DWORD i = 0; EnumValue(volumes.get(), i, volume.get()); ++i) {
    if (std::strncmp(volume->name, kVolumePrefix, kPrefixLength) != 0) continue;
    for (DWORD j = 0; EnumValue(dosDevices.get(), j, device.get()); ++j) {
      if (std::strncmp(device->name, kDosDevicePrefix, kPrefixLength) != 0) continue;
      if (device->dataLength != volume->dataLength) continue;
      if (device->name[kDriveLetterOffset] != driveLetter) continue;
      // The lengths were compared first, so memcmp never reads past either value's data.
      if (std::memcmp(device->data, volume->data, volume->dataLength) != 0) continue;
      // The name buffer is zero-filled, so a short name copies its end only.
      CopyText(std::string(volume->name + kVolumeIdOffset, kVolumeIdLength).c_str(), buffer, size);
      return true;
    }
  }
  volumes.reset();
  dosDevices.reset();
  return getAdapterAddress(buffer, size);
}

bool getAdapterAddress(char* buffer, size_t size) {
  ULONG length = kAdapterBuffer;
  std::unique_ptr<BYTE[]> adapters(new BYTE[length]);
  DWORD result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(adapters.get()), &length);
  // GetAdaptersInfo stores the needed size in length, so a single retry with a buffer of that size
  // covers the adapter list unless it grows in between.
  if (result == ERROR_BUFFER_OVERFLOW) {
    adapters.reset(new BYTE[length]);
    result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(adapters.get()), &length);
  }
  if (result != ERROR_SUCCESS) return false;
  for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(adapters.get()); adapter;
       adapter = adapter->Next) {
    if (adapter->Type != MIB_IF_TYPE_ETHERNET || adapter->AddressLength != 6) continue;
    const BYTE* a = adapter->Address;
    char text[16];
    // An address 00-1A-2B-3C-4D-5E becomes "001A2B3C4D5E"; text has room for the 12 digits and the
    // terminator.
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    CopyText(text, buffer, size);
    return true;
  }
  return false;
}

bool getStoredId(char* buffer, size_t size) {
  lumora::ScopedRegKey software;
  if (::RegOpenKeyA(HKEY_CURRENT_USER, "Software", software.put()) != ERROR_SUCCESS) return false;
  BYTE data[kStoredIdBuffer] = {};
  DWORD dataLength = kStoredIdBuffer;
  LONG result = ::RegQueryValueExA(software.get(), kStoredIdValueName, nullptr, nullptr, data, &dataLength);
  // Values of more than 260 bytes fail with ERROR_MORE_DATA and are replaced too; only the first
  // 16 bytes of a stored value are ever used.
  if (result != ERROR_SUCCESS || dataLength < sizeof(GUID)) {
    GUID guid = {};
    ::CoCreateGuid(&guid);
    std::memcpy(data, &guid, sizeof(guid));
    // A failed write still gives this run the new identifier.
    ::RegSetValueExA(software.get(), kStoredIdValueName, 0, REG_BINARY, data, sizeof(guid));
  }
  CopyText(lumora::FormatGuidBytes(data), buffer, size);
  return true;
}

std::string getDeviceId() {
  char buffer[MAX_PATH] = {};
  // The adapter address is tried by getSystemVolumeId when the mounted
  // devices are readable but none matches, and only then.
  if (getSystemVolumeId(buffer, sizeof(buffer)) || getStoredId(buffer, sizeof(buffer))) {
    return buffer;
  }
  // Reached only when HKEY_CURRENT_USER\Software cannot be opened, since getStoredId otherwise
  // always returns true.
  return std::string();
}
