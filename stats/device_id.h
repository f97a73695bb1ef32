// The machine identity kept by the main window: the system volume's
// identifier, else the first Ethernet adapter's address, else an identifier
// stored once per user in the registry.
#pragma once

#include <cstddef>
#include <string>

// Name of the REG_BINARY value under HKEY_CURRENT_USER\Software that holds
// the stored identifier (16 bytes of a GUID).
extern const char kStoredIdValueName[];

// The identity text (at most 36 characters); empty when no source gives one.
std::string getDeviceId();

// Each source writes a terminated text into `buffer` (`size` bytes, at least
// 37) and reports whether it found one.
//
// The 36 characters inside the braces of the \??\Volume{...} value of
// HKLM\System\MountedDevices whose data equals that of the system drive's
// \DosDevices\X: value. Unset "SystemDrive" or an unreadable key: false.
// A readable key without a match: the result of getAdapterAddress.
bool getSystemVolumeId(char* buffer, size_t size);
// The first Ethernet adapter's 6-byte address as 12 upper-case hex digits.
bool getAdapterAddress(char* buffer, size_t size);
// The stored identifier as upper-case GUID text without braces; creates it
// when the value is missing or shorter than 16 bytes.
bool getStoredId(char* buffer, size_t size);

namespace lumora {
// The GUID text of 16 bytes in the in-memory GUID layout.
std::string FormatGuidBytes(const unsigned char bytes[16]);
}  // namespace lumora
