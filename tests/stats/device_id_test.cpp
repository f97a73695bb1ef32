/*
 * Tests how a device identifier is chosen. The first choice is the GUID of the volume whose
 * MountedDevices data equals that of the SystemDrive letter, then the first Ethernet adapter's
 * address, then a random 16-byte value stored under Software in the user hive. The fixture points
 * HKCU and HKLM at empty throwaway keys and sets SystemDrive to "C:", so each test seeds only the
 * values it needs through the kept key handles. Stored bytes are checked against FormatGuidBytes,
 * which turns 16 bytes into upper-case GUID text.
 */
#include "stats/device_id.h"

#include <windows.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "common/unique_handle.h"

namespace {

// Redirects HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process to
// throwaway keys, each with the subkeys the code opens, and sets
// "SystemDrive"; everything is restored and deleted afterwards.
class DeviceIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes from sharing keys.
    m_root = "Software\\LumoraTests\\device_id_" + std::to_string(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, (m_root + "\\user").c_str(), m_user.put()), ERROR_SUCCESS);
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, (m_root + "\\machine").c_str(), m_machine.put()), ERROR_SUCCESS);
    // The keys are created through the real HKCU before any override, and the handles are kept so
    // tests can write values directly.
    ASSERT_EQ(::RegCreateKeyA(m_user.get(), "Software", m_software.put()), ERROR_SUCCESS);
    ASSERT_EQ(::RegCreateKeyA(m_machine.get(), "System\\MountedDevices", m_mounted.put()), ERROR_SUCCESS);
    // From here on, HKCU and HKLM in this process resolve to the throwaway keys.
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, m_user.get()), ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine.get()), ERROR_SUCCESS);
    char drive[MAX_PATH] = {};
    // A zero return means the variable is unset, which is remembered so that TearDown removes it
    // instead of setting it to an empty string.
    m_hadSystemDrive = ::GetEnvironmentVariableA("SystemDrive", drive, MAX_PATH) > 0;
    m_systemDrive = drive;
    ::SetEnvironmentVariableA("SystemDrive", "C:");
  }
  // The overrides are undone and the handles closed first, so the delete below works on the real
  // HKCU path and no open handle still refers into the tree.
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    m_software.reset();
    m_mounted.reset();
    m_user.reset();
    m_machine.reset();
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_root.c_str());
    ::SetEnvironmentVariableA("SystemDrive", m_hadSystemDrive ? m_systemDrive.c_str() : nullptr);
  }

  void SetBinary(HKEY key, const char* name, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  // The stored identifier's bytes, or an empty string when absent.
  std::string StoredBytes() {
    // 300 bytes is more than any value these tests write, and size comes back as the real length,
    // so 15- and 20-byte values are returned whole.
    BYTE data[300] = {};
    DWORD size = sizeof(data);
    if (::RegQueryValueExA(m_software.get(), kStoredIdValueName, nullptr, nullptr, data, &size) != ERROR_SUCCESS) {
      return std::string();
    }
    return std::string(reinterpret_cast<char*>(data), size);
  }
  // The first Ethernet address with 6 bytes, as the adapter source formats it.
  static std::string FirstEthernetAddress() {
    // The first call with a null buffer only reports the size needed. A size of zero, a failed
    // second call or no 6-byte Ethernet adapter yields an empty string.
    ULONG size = 0;
    ::GetAdaptersInfo(nullptr, &size);
    if (size == 0) return std::string();
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get());
    if (::GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return std::string();
    for (auto* a = list; a; a = a->Next) {
      if (a->Type == MIB_IF_TYPE_ETHERNET && a->AddressLength == 6) {
        char text[16];
        // Twelve upper-case hex digits, for example 00 1A 2B 3C 4D 5E becomes "001A2B3C4D5E", plus
        // the terminator fit in 16 characters.
        std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", a->Address[0], a->Address[1], a->Address[2],
                      a->Address[3], a->Address[4], a->Address[5]);
        return text;
      }
    }
    return std::string();
  }

  std::string m_root;
  lumora::ScopedRegKey m_user, m_machine, m_software, m_mounted;
  bool m_hadSystemDrive = false;
  std::string m_systemDrive;
};

// Upper-case hex in 8-4-4-4-12 groups, as FormatGuidBytes writes it.
const std::regex kGuidText("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

TEST(FormatGuidBytesTest, FirstThreeGroupsLittleEndianRestInOrder) {
  const unsigned char bytes[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0xf0};
  // Bytes 01 02 03 04 give "04030201", 05 06 give "0605" and 07 08 give "0807". The last eight
  // bytes stay in order.
  EXPECT_EQ(lumora::FormatGuidBytes(bytes), "04030201-0605-0807-090A-0B0C0D0E0FF0");
}

// The first call creates a 16-byte value. The second call reads it back without rewriting it.
TEST_F(DeviceIdTest, StoredIdentifierIsCreatedOnceAndReadBack) {
  char first[MAX_PATH] = {};
  ASSERT_TRUE(getStoredId(first, sizeof(first)));
  EXPECT_TRUE(std::regex_match(first, kGuidText)) << first;
  std::string stored = StoredBytes();
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(first, lumora::FormatGuidBytes(reinterpret_cast<const unsigned char*>(stored.data())));
  char second[MAX_PATH] = {};
  ASSERT_TRUE(getStoredId(second, sizeof(second)));
  EXPECT_STREQ(first, second);
  EXPECT_EQ(StoredBytes(), stored);
}

TEST_F(DeviceIdTest, StoredValueShorterThan16BytesIsReplaced) {
  const BYTE shortValue[15] = {1, 2, 3};
  SetBinary(m_software.get(), kStoredIdValueName, shortValue, sizeof(shortValue));
  char text[MAX_PATH] = {};
  ASSERT_TRUE(getStoredId(text, sizeof(text)));
  std::string stored = StoredBytes();
  ASSERT_EQ(stored.size(), 16u);
  // The short value is replaced by new bytes, not padded out to 16.
  EXPECT_NE(stored.substr(0, 3), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(text, lumora::FormatGuidBytes(reinterpret_cast<const unsigned char*>(stored.data())));
}

// Only the first 16 of 20 bytes are used. 91 FB F6 27 gives "27F6FB91", D4 E2 gives "E2D4" and EE
// 4D gives "4DEE", then 97D4 and BC580BEF0B47 follow in order; AA BB CC DD are ignored.
TEST_F(DeviceIdTest, StoredValueOfKnownBytesIsFormatted) {
  const BYTE value[20] = {0x91, 0xFB, 0xF6, 0x27, 0xD4, 0xE2, 0xEE, 0x4D, 0x97, 0xD4,
                          0xBC, 0x58, 0x0B, 0xEF, 0x0B, 0x47, 0xAA, 0xBB, 0xCC, 0xDD};
  SetBinary(m_software.get(), kStoredIdValueName, value, sizeof(value));
  char text[MAX_PATH] = {};
  ASSERT_TRUE(getStoredId(text, sizeof(text)));
  EXPECT_STREQ(text, "27F6FB91-E2D4-4DEE-97D4-BC580BEF0B47");
  EXPECT_EQ(StoredBytes().size(), 20u);  // read, not rewritten
}

TEST_F(DeviceIdTest, UnsetSystemDriveSkipsTheAdapterAndUsesTheStoredIdentifier) {
  ::SetEnvironmentVariableA("SystemDrive", nullptr);
  std::string id = getDeviceId();
  std::string stored = StoredBytes();
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(id, lumora::FormatGuidBytes(reinterpret_cast<const unsigned char*>(stored.data())));
  EXPECT_EQ(getDeviceId(), id);
}

// The volume whose data equals that of \DosDevices\C: supplies its GUID, lower case as in the
// value name. The D: entry and the other volume are ignored, and no stored identifier is created.
TEST_F(DeviceIdTest, MatchingVolumeGivesItsIdentifierAndLeavesTheRegistryValueAlone) {
  const BYTE other[] = {9, 9, 9, 9};
  const BYTE systemVolume[] = {1, 2, 3, 4, 5, 6, 7, 8};
  SetBinary(m_mounted.get(), "\\??\\Volume{11111111-2222-3333-4444-555555555555}", other, sizeof(other));
  SetBinary(m_mounted.get(), "\\??\\Volume{aaaabbbb-cccc-dddd-eeee-ffff00001111}", systemVolume, sizeof(systemVolume));
  SetBinary(m_mounted.get(), "\\DosDevices\\D:", other, sizeof(other));
  SetBinary(m_mounted.get(), "\\DosDevices\\C:", systemVolume, sizeof(systemVolume));
  EXPECT_EQ(getDeviceId(), "aaaabbbb-cccc-dddd-eeee-ffff00001111");
  EXPECT_EQ(StoredBytes(), "");
}

TEST_F(DeviceIdTest, DriveLetterIsComparedCaseSensitively) {
  const BYTE systemVolume[] = {1, 2, 3, 4};
  SetBinary(m_mounted.get(), "\\??\\Volume{aaaabbbb-cccc-dddd-eeee-ffff00001111}", systemVolume, sizeof(systemVolume));
  SetBinary(m_mounted.get(), "\\DosDevices\\C:", systemVolume, sizeof(systemVolume));
  ::SetEnvironmentVariableA("SystemDrive", "c:");
  char buffer[MAX_PATH] = {};
  std::string adapter = FirstEthernetAddress();
  EXPECT_EQ(getSystemVolumeId(buffer, sizeof(buffer)), !adapter.empty());
  EXPECT_EQ(std::string(buffer), adapter);
}

TEST_F(DeviceIdTest, NoMatchingVolumeFallsToTheAdapterThenTheStoredIdentifier) {
  // The volume and C: data differ only in the last byte, so nothing matches. Which fallback
  // applies depends on the machine's adapters, so the expectation is chosen at run time.
  const BYTE a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 5};
  SetBinary(m_mounted.get(), "\\??\\Volume{aaaabbbb-cccc-dddd-eeee-ffff00001111}", a, sizeof(a));
  SetBinary(m_mounted.get(), "\\DosDevices\\C:", b, sizeof(b));
  std::string adapter = FirstEthernetAddress();
  std::string id = getDeviceId();
  if (!adapter.empty()) {
    EXPECT_EQ(id, adapter);
    EXPECT_EQ(StoredBytes(), "");
  } else {
    std::string stored = StoredBytes();
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(id, lumora::FormatGuidBytes(reinterpret_cast<const unsigned char*>(stored.data())));
  }
}

}  // namespace
