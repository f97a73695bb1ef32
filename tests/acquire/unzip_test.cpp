/*
 * Tests UnzipToFolder against fixture archives and against archives built in memory by BuildZip
 * and written beside the destination by SaveZip. The tests cover folder detection, refused names,
 * damaged entries, locked targets, attribute and time stamping, and sizes around the read buffer.
 * Each test passes a message preset to kUntouched, so a test can tell whether UnzipToFolder wrote
 * it. The tests check results on disk through the small Win32 helpers defined here, and they
 * compare write times through ExpectedWriteTime, which reads the entry back with ZipArchive. Every
 * test works in a TempFolder.
 */
#include "acquire/unzip.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquire/zip_reader.h"
#include "tests/acquire/zip_builder.h"
#include "tests/common/run_process.h"
#include "tests/common/temp_folder.h"

namespace lumora {
namespace {

using testing::BuildZip;
using testing::BuiltZip;
using testing::TempFolder;
using testing::ZipBuilderEntry;

// Sentinel preset into the message argument; seeing it afterwards proves UnzipToFolder left the
// message alone.
const char kUntouched[] = "untouched";
// Exact text UnzipToFolder must put in the message when it cannot create a target file; compared
// byte for byte, so it must match the production string.
const char kCreateFailed[] = "请您检查客户端是否完全关闭，或者尝试更换安装目录";

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Opens in binary mode so CRLF pairs come back unchanged; a missing file yields an empty string
// rather than an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The trunc flag replaces any longer existing file, so a fixture can be overwritten with shorter
// data.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// INVALID_FILE_ATTRIBUTES has the directory bit set, so it must be excluded first or a missing
// path would count as a folder.
bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FixturePath(const std::string& name) { return testing::TestProgramDir() + "\\zip_fixtures\\" + name; }

// Names directly inside `folder`.
std::vector<std::string> ListFolder(const std::string& folder) {
  // Skips the "." and ".." entries, so an empty folder gives an empty vector; the order is
  // whatever FindNextFileA returns.
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(find, &data));
  ::FindClose(find);
  return names;
}

// Always writes to the same "package.zip" name, so each call overwrites the previous archive in
// that folder.
std::string SaveZip(const TempFolder& temp, const BuiltZip& zip) {
  std::string path = temp.path() + "\\package.zip";
  WriteAll(path, std::string(zip.bytes.begin(), zip.bytes.end()));
  return path;
}

// Last-write time the extraction must give an entry: its DOS time taken as
// local time.
FILETIME ExpectedWriteTime(const std::string& zipPath, const std::string& entryName) {
  // Converts the entry's DOS date and time as local time into UTC. Extraction must do the same
  // conversion, or the times differ by the zone offset.
  ZipArchive zip;
  ZipEntryInfo info;
  FILETIME local{}, utc{};
  EXPECT_TRUE(zip.OpenFile(zipPath));
  EXPECT_TRUE(zip.FindEntry(entryName));
  EXPECT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_TRUE(::DosDateTimeToFileTime(info.dosDate, info.dosTime, &local));
  EXPECT_TRUE(::LocalFileTimeToFileTime(&local, &utc));
  return utc;
}

FILETIME WriteTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
  return data.ftLastWriteTime;
}

// Joins the two 32-bit halves into one 64-bit count, so a gtest failure prints a single comparable
// number.
uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Prebuilt archives in the zip_fixtures folder beside the test program; each must hold the same
// tree checked below.
const char* const kWriters[] = {"python_tree.zip", "python_stream.zip", "infozip_tree.zip", "infozip_stream.zip"};

TEST(UnzipTest, ExtractsArchivesOfSeveralWriters) {
  // 500 copies of a 15-byte line give 7500 bytes, shorter than the 20000-byte file placed at the
  // same path.
  const std::string readme = Repeat("Lumora readme\r\n", 500);
  std::string tool;
  // 40 rounds of every byte value 0..255 give 10240 bytes, so any text-mode or sign handling would
  // corrupt the result.
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) tool += static_cast<char>(b);
  for (const char* writer : kWriters) {
    SCOPED_TRACE(writer);
    TempFolder temp;
    const std::string dest = temp.path() + "\\dest";
    ASSERT_TRUE(::CreateDirectoryA(dest.c_str(), nullptr));
    // An existing, longer file is replaced, not appended to.
    ASSERT_TRUE(::CreateDirectoryA((dest + "\\docs").c_str(), nullptr));
    WriteAll(dest + "\\docs\\readme.txt", std::string(20000, 'Z'));

    std::string message = kUntouched;
    // The destination is passed with a trailing backslash, so the entry names are appended
    // directly to it.
    ASSERT_EQ(1, UnzipToFolder(FixturePath(writer), dest + "\\", message));
    EXPECT_EQ(kUntouched, message);

    EXPECT_TRUE(IsFolder(dest + "\\docs"));
    EXPECT_TRUE(IsFolder(dest + "\\bin"));
    EXPECT_TRUE(IsFolder(dest + "\\flat"));
    EXPECT_EQ(readme, ReadAll(dest + "\\docs\\readme.txt"));
    EXPECT_EQ(tool, ReadAll(dest + "\\bin\\tool.dat"));
    EXPECT_EQ("inside a folder marked by attributes only\r\n", ReadAll(dest + "\\flat\\inner.txt"));
    EXPECT_EQ("read-only file\r\n", ReadAll(dest + "\\ro.txt"));
    EXPECT_TRUE(Exists(dest + "\\docs\\empty.txt"));
    EXPECT_EQ("", ReadAll(dest + "\\docs\\empty.txt"));

    // The read-only bit must come from ro.txt's stored attributes and must not spread to other
    // files.
    EXPECT_NE(0u, ::GetFileAttributesA((dest + "\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0u, ::GetFileAttributesA((dest + "\\docs\\readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    // Entry names use '/', so each one is converted to '\\' before it is used as a Windows path.
    for (const char* name : {"ro.txt", "docs/empty.txt", "docs/readme.txt"}) {
      std::string path = dest + "\\" + name;
      for (char& c : path)
        if (c == '/') c = '\\';
      EXPECT_EQ(Ticks(ExpectedWriteTime(FixturePath(writer), name)), Ticks(WriteTimeOf(path))) << name;
    }
  }
}

TEST(UnzipTest, FolderByTrailingSlashWithAttributesZeroAndByAttributesOnly) {
  TempFolder temp;
  std::vector<ZipBuilderEntry> entries(4);
  entries[0].name = "slash/";
  // Attributes 0 on "slash/" means only the trailing slash marks it as a folder; "attr" has no
  // slash and only the 0x10 directory bit.
  entries[0].attributes = 0;
  entries[0].deflate = false;
  entries[1].name = "attr";
  entries[1].attributes = 0x10;
  entries[1].deflate = false;
  entries[2].name = "attr/x.txt";
  entries[2].data = "x";
  entries[3].name = "slash/y.txt";
  entries[3].data = "y";
  std::string message = kUntouched;
  ASSERT_EQ(1, UnzipToFolder(SaveZip(temp, BuildZip(entries)), temp.path() + "\\", message));
  EXPECT_TRUE(IsFolder(temp.path() + "\\slash"));
  EXPECT_TRUE(IsFolder(temp.path() + "\\attr"));
  EXPECT_EQ("x", ReadAll(temp.path() + "\\attr\\x.txt"));
  EXPECT_EQ("y", ReadAll(temp.path() + "\\slash\\y.txt"));
}

TEST(UnzipTest, MissingParentFolderFailsWithTheMessageAndTheLogLine) {
  TempFolder temp;
  // The process id and tick count make a name that cannot already exist. No folder entry precedes
  // the file entry, so its parent is missing and creating the file fails.
  const std::string folder = "missing_" + std::to_string(::GetCurrentProcessId()) + "_" +
                             std::to_string(::GetTickCount());
  std::vector<ZipBuilderEntry> entries(2);
  entries[0].name = "first.txt";
  entries[0].data = "first";
  entries[1].name = folder + "/file.txt";
  entries[1].data = "never written";
  std::string message = kUntouched;
  // The first entry is written before the failure, so extraction stops partway rather than undoing
  // its work.
  EXPECT_EQ(0, UnzipToFolder(SaveZip(temp, BuildZip(entries)), temp.path() + "\\", message));
  EXPECT_EQ(kCreateFailed, message);
  EXPECT_EQ("first", ReadAll(temp.path() + "\\first.txt"));  // written entries stay
  // Extraction must not create the missing parent folder on its own.
  EXPECT_FALSE(Exists(temp.path() + "\\" + folder));

  // The day's log holds the entry name (not the full path).
  char tempBase[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, tempBase);
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  char logName[64];
  // Log path under the temp folder, named by the local date as eight digits; the buffer of 64
  // bytes fits this fixed pattern.
  wsprintfA(logName, "kavlmr\\logs\\%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
  std::string log = ReadAll(std::string(tempBase) + logName);
  // The expected line starts with a tab and embeds the archive-relative name, so the test checks
  // that the full destination path is not logged.
  EXPECT_NE(std::string::npos, log.find("\t解压:文件" + folder + "/file.txt创建失败!")) << log.size();
}

// Extracts "sub/", "before.txt", an entry named `bad` and "after.txt" into
// a fresh "dest" folder of `temp`; the extraction must stop at `bad` with the
// message untouched, keeping what came before and writing nothing after.
std::string ExtractAroundUnsafeName(const TempFolder& temp, const char* bad) {
  // Extracts into a "dest" subfolder so that anything escaping one level up would show in the
  // listing of temp.
  const std::string dest = temp.path() + "\\dest";
  EXPECT_TRUE(::CreateDirectoryA(dest.c_str(), nullptr));
  std::vector<ZipBuilderEntry> entries(4);
  // The "sub/" folder entry exists so that "sub/aux.txt" and "sub/../../x.dll" get past the
  // parent-folder check and reach the name check.
  entries[0].name = "sub/";
  entries[0].deflate = false;
  entries[1].name = "before.txt";
  entries[1].data = "before";
  entries[2].name = bad;
  entries[2].data = "unsafe";
  entries[3].name = "after.txt";
  entries[3].data = "after";
  const BuiltZip zip = BuildZip(entries);
  WriteAll(temp.path() + "\\package.zip", std::string(zip.bytes.begin(), zip.bytes.end()));
  std::string message = kUntouched;
  EXPECT_EQ(0, UnzipToFolder(temp.path() + "\\package.zip", dest + "\\", message));
  EXPECT_EQ(kUntouched, message);
  EXPECT_EQ("before", ReadAll(dest + "\\before.txt"));
  EXPECT_FALSE(Exists(dest + "\\after.txt"));
  return dest;
}

TEST(UnzipTest, NamesLeavingTheDestinationAreRefused) {
  // Covers parent steps with both separators, a step hidden after a real folder, rooted names with
  // both separators, and a drive-letter path.
  for (const char* bad : {"../x.dll", "..\\x.dll", "sub/../../x.dll", "/abs.txt", "\\abs.txt", "C:/lumora_abs.txt"}) {
    SCOPED_TRACE(bad);
    TempFolder temp;
    ExtractAroundUnsafeName(temp, bad);
    // Only the destination folder and the archive may sit beside each other; any escaped "x.dll"
    // or "abs.txt" would add a name here.
    EXPECT_EQ((std::vector<std::string>{"dest", "package.zip"}), ListFolder(temp.path()));
    // The drive-letter entry would land at the root of C: if the name were taken as given.
    EXPECT_FALSE(Exists("C:\\lumora_abs.txt"));
  }
}

TEST(UnzipTest, DeviceAndStreamNamesAreRefused) {
  // Device names bare and inside a folder, plus an alternate data stream on a file that was
  // already extracted.
  for (const char* bad : {"NUL", "sub/aux.txt", "COM1", "before.txt:evil"}) {
    SCOPED_TRACE(bad);
    TempFolder temp;
    const std::string dest = ExtractAroundUnsafeName(temp, bad);
    std::vector<std::string> names = ListFolder(dest);
    // Sorted because FindNextFileA gives no promised order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"before.txt", "sub"}), names);
    // "sub" must stay empty, so "sub/aux.txt" created nothing in it.
    EXPECT_EQ((std::vector<std::string>{}), ListFolder(dest + "\\sub"));
  }
}

// A read error or CRC mismatch inside an entry fails the extraction.
TEST(UnzipTest, CorruptEntryFailsTheExtraction) {
  // Each case names the damage, chooses the method of bad.txt and mutates the built bytes before
  // saving.
  struct Case {
    const char* what;
    bool deflate;
    void (*damage)(BuiltZip*);
  };
  // The stored case flips one bit 5000 bytes into bad.txt's data: 30 header bytes plus the 7-byte
  // name "bad.txt", then the offset. Offsets 16 and 20 in a central record are the CRC and the
  // compressed size.
  const Case cases[] = {
      {"stored, CRC mismatch", false, [](BuiltZip* z) { z->bytes[z->localOffsets[1] + 30 + 7 + 5000] ^= 1; }},
      {"deflated, CRC field wrong", true,
       [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[1] + 16, 0xDEADBEEF); }},
      {"deflated, stream cut short", true,
       [](BuiltZip* z) {
         // Reads only the low two bytes of the compressed size and writes back half of it, so
         // inflate runs out of input before the stream ends.
         uint32_t csize = z->bytes[z->centralRecords[1] + 20] | (z->bytes[z->centralRecords[1] + 21] << 8);
         testing::Set32(&z->bytes, z->centralRecords[1] + 20, csize / 2);
       }},
      {"data outside the archive", true,
       [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[1] + 20, 0x00FFFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    std::vector<ZipBuilderEntry> entries(3);
    entries[0].name = "good.txt";
    entries[0].data = "good";
    entries[1].name = "bad.txt";
    std::string data;
    // 12000 letters drawn with a step of 7919 modulo 26, long enough to place the 5000-byte offset
    // inside the data.
    for (int i = 0; i < 12000; ++i) data += static_cast<char>('a' + (i * 7919) % 26);
    entries[1].data = data;
    entries[1].deflate = c.deflate;
    entries[2].name = "after.txt";
    entries[2].data = "after";
    BuiltZip zip = BuildZip(entries);
    // The damage is applied after BuildZip has recorded the offsets, so those offsets still point
    // into the unmodified layout.
    c.damage(&zip);
    std::string message = kUntouched;
    EXPECT_EQ(0, UnzipToFolder(SaveZip(temp, zip), temp.path() + "\\", message));
    EXPECT_EQ(kUntouched, message);
    EXPECT_EQ("good", ReadAll(temp.path() + "\\good.txt"));
    // Nothing after the damaged entry may be written.
    EXPECT_FALSE(Exists(temp.path() + "\\after.txt"));
  }
}

TEST(UnzipTest, MissingOrUnreadablePackageFails) {
  TempFolder temp;
  std::string message = kUntouched;
  // The archive does not exist.
  EXPECT_EQ(0, UnzipToFolder(temp.path() + "\\none.zip", temp.path() + "\\", message));
  WriteAll(temp.path() + "\\garbage.zip", std::string(5000, 'g'));
  // 5000 bytes of 'g' contain no end record. Both failures leave the message untouched, unlike a
  // file-creation failure.
  EXPECT_EQ(0, UnzipToFolder(temp.path() + "\\garbage.zip", temp.path() + "\\", message));
  EXPECT_EQ(kUntouched, message);
}

// A file the client holds open without sharing cannot be replaced.
TEST(UnzipTest, LockedTargetFailsWithTheMessage) {
  TempFolder temp;
  std::vector<ZipBuilderEntry> entries(1);
  entries[0].name = "main.exe";
  entries[0].data = "new";
  const std::string zip = SaveZip(temp, BuildZip(entries));
  // Share mode 0 denies every other open, so the extractor cannot open main.exe for writing while
  // this handle lives.
  HANDLE held = ::CreateFileA((temp.path() + "\\main.exe").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  // Starts empty instead of with the sentinel; the assertion below only needs the failure text.
  std::string message;
  EXPECT_EQ(0, UnzipToFolder(zip, temp.path() + "\\", message));
  EXPECT_EQ(kCreateFailed, message);
  ::CloseHandle(held);
  // The same archive succeeds once the handle is closed, which shows that only the lock caused the
  // failure.
  EXPECT_EQ(1, UnzipToFolder(zip, temp.path() + "\\", message));
  EXPECT_EQ("new", ReadAll(temp.path() + "\\main.exe"));
}

// A file entry whose target is an existing folder is taken for a folder: the
// folder and what it holds stay, and the extraction goes on.
TEST(UnzipTest, FileEntryNamingAnExistingFolderKeepsTheFolder) {
  TempFolder temp;
  const std::string dest = temp.path() + "\\dest";
  ASSERT_TRUE(::CreateDirectoryA(dest.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA((dest + "\\data").c_str(), nullptr));
  WriteAll(dest + "\\data\\kept.txt", "kept");
  std::vector<ZipBuilderEntry> entries(2);
  entries[0].name = "data";
  entries[0].data = "a file in the package";
  // FILE_ATTRIBUTE_ARCHIVE without the directory bit and with no trailing slash makes "data" a
  // plain file entry.
  entries[0].attributes = FILE_ATTRIBUTE_ARCHIVE;
  entries[1].name = "after.txt";
  entries[1].data = "after";
  std::string message = kUntouched;
  // The return is 1: meeting an existing folder counts as success, and "after.txt" below proves
  // that extraction continued.
  EXPECT_EQ(1, UnzipToFolder(SaveZip(temp, BuildZip(entries)), dest + "\\", message));
  EXPECT_EQ(kUntouched, message);
  EXPECT_TRUE(IsFolder(dest + "\\data"));
  EXPECT_EQ("kept", ReadAll(dest + "\\data\\kept.txt"));
  EXPECT_EQ("after", ReadAll(dest + "\\after.txt"));
}

// Each extracted file carries the attributes SetFileAttributesA gives a file
// for the entry's external attributes (including the Unix mode that archives
// written on Unix keep in the high half) and its DOS time as the last-write
// time.
TEST(UnzipTest, StampsAttributesAsSetFileAttributesDoes) {
  // Includes values that SetFileAttributesA changes or drops, such as 0 and the Unix mode bits in
  // the high half. This is why the expected result is taken from a reference file instead of the
  // raw number.
  const uint32_t kAttributes[] = {0,
                                  FILE_ATTRIBUTE_ARCHIVE,
                                  FILE_ATTRIBUTE_READONLY,
                                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                                  FILE_ATTRIBUTE_SYSTEM,
                                  FILE_ATTRIBUTE_NORMAL,
                                  0x81A40000u,                            // -rw-r--r--
                                  0x81240000u | FILE_ATTRIBUTE_READONLY,  // -r--r--r--, read-only
                                  0x81ED0000u | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN};
  TempFolder temp;
  const std::string dest = temp.path() + "\\dest";
  ASSERT_TRUE(::CreateDirectoryA(dest.c_str(), nullptr));
  std::vector<ZipBuilderEntry> entries;
  for (uint32_t attributes : kAttributes) {
    ZipBuilderEntry entry;
    entry.name = "a" + std::to_string(entries.size()) + ".txt";
    entry.data = "attributes " + std::to_string(attributes);
    entry.attributes = attributes;
    // Each entry gets a different DOS date, so a time copied from the wrong entry shows up as a
    // mismatch.
    entry.dosDate = static_cast<uint16_t>(0x5A21 + entries.size());
    entries.push_back(entry);
  }
  const std::string zip = SaveZip(temp, BuildZip(entries));
  std::string message = kUntouched;
  ASSERT_EQ(1, UnzipToFolder(zip, dest + "\\", message));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const std::string path = dest + "\\" + entries[i].name;
    // The same reference file is reused for each entry. It is reset to normal before deletion,
    // because a read-only file cannot be deleted.
    const std::string reference = temp.path() + "\\reference.txt";
    WriteAll(reference, "reference");
    ASSERT_TRUE(::SetFileAttributesA(reference.c_str(), kAttributes[i]));
    EXPECT_EQ(::GetFileAttributesA(reference.c_str()), ::GetFileAttributesA(path.c_str()));
    ::SetFileAttributesA(reference.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(reference.c_str());

    EXPECT_EQ(entries[i].data, ReadAll(path));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    // Reset to normal so that TempFolder can remove read-only files when it cleans up.
    EXPECT_EQ(Ticks(ExpectedWriteTime(zip, entries[i].name)), Ticks(data.ftLastWriteTime));
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can be removed
  }
}

// The archive file is read through a buffer: entries and a central
// directory larger than the buffer, entries straddling its edges, stored and
// deflated, all come out byte for byte.
TEST(UnzipTest, ExtractsEntriesOfEverySizeAroundTheReadBuffer) {
  uint32_t seed = 12345;
  // Linear congruential generator whose top byte serves as the output byte; the state is shared
  // across calls, so each call continues the sequence.
  auto noise = [&seed](size_t size) {
    std::string out(size, '\0');
    for (char& c : out) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    return out;
  };
  // Sizes on and one byte either side of 4096 and 65536, plus larger sizes that span several
  // buffer fills.
  const size_t kSizes[] = {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 70000, 131072, 200001};
  std::vector<ZipBuilderEntry> entries;
  // The folder entries come first because extraction does not create missing parents, and the
  // long-named files below go into m0..m3.
  for (const char* folder : {"m0/", "m1/", "m2/", "m3/"}) {
    ZipBuilderEntry entry;
    entry.name = folder;
    entry.deflate = false;
    entries.push_back(entry);
  }
  // Two rounds, so each size appears at different entry indices with a different method and data
  // kind.
  for (int round = 0; round < 2; ++round) {
    for (size_t size : kSizes) {
      ZipBuilderEntry entry;
      entry.name = "e" + std::to_string(entries.size()) + ".bin";
      // Entries whose index is divisible by 3 get repetitive, compressible text padded to the
      // exact size with noise; the others get pure noise.
      entry.data = (entries.size() % 3 == 0) ? Repeat("lumora ", static_cast<int>(size / 7)) + noise(size % 7)
                                             : noise(size);
      // Parity of the index alternates between deflated and stored.
      entry.deflate = (entries.size() % 2) == 0;
      entries.push_back(entry);
    }
  }
  // Enough small entries with long names that the central directory
  // outgrows the buffer (400 records of about 190 bytes).
  for (int i = 0; i < 400; ++i) {
    ZipBuilderEntry entry;
    // About 140-character names plus the 46 fixed bytes of a central record give about 190 bytes
    // each, about 76000 bytes for all 400 records.
    entry.name = "m" + std::to_string(i % 4) + "/" + std::string(130, 'n') + std::to_string(i) + ".txt";
    entry.data = noise(i % 300);
    entry.deflate = (i % 2) == 0;
    entries.push_back(entry);
  }
  TempFolder temp;
  const std::string dest = temp.path() + "\\dest";
  ASSERT_TRUE(::CreateDirectoryA(dest.c_str(), nullptr));
  std::string message = kUntouched;
  ASSERT_EQ(1, UnzipToFolder(SaveZip(temp, BuildZip(entries)), dest + "\\", message));
  for (const ZipBuilderEntry& entry : entries) {
    // Folder entries have no file content to compare.
    if (entry.name.back() == '/') continue;
    std::string path = dest + "\\" + entry.name;
    for (char& c : path)
      if (c == '/') c = '\\';
    ASSERT_EQ(entry.data, ReadAll(path)) << entry.name;
  }
}

}  // namespace
}  // namespace lumora
