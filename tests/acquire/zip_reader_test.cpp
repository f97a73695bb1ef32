/*
 * Tests ZipArchive directly on archives from BuildZip and checks its reading of entries,
 * ReadMember and end-record search. It also checks how it rejects damage to the directory or the
 * data and how it opens files from disk. The tests open archives with OpenMemory and move a cursor
 * with GoToFirstEntry and GoToNextEntry. They stream the current entry with OpenEntryData and
 * ReadEntryData through the ReadPieces helper. The damage tables patch fields at the offsets that
 * BuiltZip records, then state whether opening or only reading must fail.
 */
#include "acquire/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/acquire/zip_builder.h"

#if defined(_WIN32)
#include <process.h>
// Process id used to build a per-process temp file name.
#define LUMORA_GETPID _getpid
#else
#include <unistd.h>
#define LUMORA_GETPID getpid
#endif

namespace lumora {
namespace {

using testing::BuildZip;
using testing::BuiltZip;
using testing::ZipBuilderEntry;

// Every seventh byte comes from the generator; the rest cycle through 13 letters, so deflate
// shrinks the data without making it trivial.
std::string Pattern(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<char>((i % 7 == 0) ? (seed >> 16) : 'a' + (i % 13));
  }
  return data;
}

// Reads the current entry in 4096-byte pieces; returns the piece sizes.
std::vector<int> ReadPieces(ZipArchive* zip, std::string* data) {
  // The final value pushed is 0 for the end of data or -1 for an error, so tests can check how the
  // read ended.
  std::vector<int> pieces;
  char buffer[ZipArchive::kPieceSize];
  for (;;) {
    int got = zip->ReadEntryData(buffer, sizeof(buffer));
    pieces.push_back(got);
    if (got <= 0) break;
    data->append(buffer, static_cast<size_t>(got));
  }
  return pieces;
}

TEST(ZipReaderTest, ReadsStoredAndDeflatedEntriesInOrder) {
  std::vector<ZipBuilderEntry> entries(3);
  entries[0].name = "sub/";
  entries[0].deflate = false;
  // 0x10 is the directory bit, 0x21 is archive plus read-only; the reader must report them as
  // written.
  entries[0].attributes = 0x10;
  entries[1].name = "sub/big.bin";
  entries[1].data = Pattern(10000, 1);
  entries[1].attributes = 0x21;
  entries[1].dosTime = 0x7C1E;
  entries[1].dosDate = 0x5B8F;
  entries[2].name = "plain.txt";
  entries[2].data = "hello";
  entries[2].deflate = false;
  BuiltZip built = BuildZip(entries);

  ZipArchive zip;
  ASSERT_TRUE(zip.OpenMemory(built.bytes.data(), built.bytes.size()));
  EXPECT_EQ(3u, zip.EntryCount());
  ASSERT_TRUE(zip.HasCurrentEntry());
  std::string name;
  ZipEntryInfo info;
  ASSERT_TRUE(zip.GetEntryName(&name));
  EXPECT_EQ("sub/", name);
  ASSERT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_EQ(0x10u, info.externalAttributes);
  EXPECT_EQ(4u, info.nameLength);

  ASSERT_TRUE(zip.GoToNextEntry());
  ASSERT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_EQ(8, info.method);
  EXPECT_EQ(0x21u, info.externalAttributes);
  EXPECT_EQ(0x7C1E, info.dosTime);
  EXPECT_EQ(0x5B8F, info.dosDate);
  EXPECT_EQ(10000u, info.uncompressedSize);
  ASSERT_TRUE(zip.OpenEntryData());
  std::string data;
  // 10000 bytes come out as two full 4096-byte pieces, then 10000 - 8192 = 1808, then 0 at the
  // end.
  EXPECT_EQ((std::vector<int>{4096, 4096, 1808, 0}), ReadPieces(&zip, &data));
  EXPECT_EQ(entries[1].data, data);

  ASSERT_TRUE(zip.GoToNextEntry());
  ASSERT_TRUE(zip.OpenEntryData());
  data.clear();
  EXPECT_EQ((std::vector<int>{5, 0}), ReadPieces(&zip, &data));
  EXPECT_EQ("hello", data);

  // After the last entry the cursor stays past the end, and repeated calls keep returning false.
  EXPECT_FALSE(zip.GoToNextEntry());
  EXPECT_FALSE(zip.HasCurrentEntry());
  EXPECT_FALSE(zip.GoToNextEntry());
  // Rewinding works even after the cursor has run off the end.
  EXPECT_TRUE(zip.GoToFirstEntry());
}

TEST(ZipReaderTest, ReadMemberReturnsWholeContentOfExactName) {
  std::vector<ZipBuilderEntry> entries(2);
  entries[0].name = "skin/main.xml";
  entries[0].data = Pattern(70000, 2);
  entries[1].name = "skin/empty.txt";
  BuiltZip built = BuildZip(entries);
  ZipArchive zip;
  ASSERT_TRUE(zip.OpenMemory(built.bytes.data(), built.bytes.size()));
  std::vector<uint8_t> out;
  ASSERT_TRUE(zip.ReadMember("skin/main.xml", &out));
  EXPECT_EQ(entries[0].data, std::string(out.begin(), out.end()));
  ASSERT_TRUE(zip.ReadMember("skin/empty.txt", &out));
  EXPECT_TRUE(out.empty());
  // Matching is exact and case-sensitive, and a name without its folder prefix does not match.
  EXPECT_FALSE(zip.ReadMember("skin/MAIN.xml", &out));
  EXPECT_FALSE(zip.ReadMember("main.xml", &out));
}

TEST(ZipReaderTest, FindsEndRecordBehindCommentAndReadsDataDescriptors) {
  std::vector<ZipBuilderEntry> entries(2);
  entries[0].name = "a.txt";
  entries[0].data = Pattern(5000, 3);
  entries[0].descriptor = true;
  entries[1].name = "b.txt";
  entries[1].data = "stored with descriptor";
  entries[1].deflate = false;
  entries[1].descriptor = true;
  // The comment itself holds an end-record signature that must not be taken.
  std::string comment = "release build PK\x05\x06 not a record";
  // 300 extra bytes push the real record further from the end of the file.
  comment += std::string(300, 'c');
  BuiltZip built = BuildZip(entries, comment);
  ZipArchive zip;
  ASSERT_TRUE(zip.OpenMemory(built.bytes.data(), built.bytes.size()));
  EXPECT_EQ(2u, zip.EntryCount());
  std::vector<uint8_t> out;
  ASSERT_TRUE(zip.ReadMember("a.txt", &out));
  EXPECT_EQ(entries[0].data, std::string(out.begin(), out.end()));
  ASSERT_TRUE(zip.ReadMember("b.txt", &out));
  EXPECT_EQ(entries[1].data, std::string(out.begin(), out.end()));
}

TEST(ZipReaderTest, EmptyArchiveHasNoEntries) {
  BuiltZip built = BuildZip({});
  ZipArchive zip;
  ASSERT_TRUE(zip.OpenMemory(built.bytes.data(), built.bytes.size()));
  EXPECT_EQ(0u, zip.EntryCount());
  EXPECT_FALSE(zip.HasCurrentEntry());
  // With no current entry there is nothing to open.
  EXPECT_FALSE(zip.OpenEntryData());
}

// Damage applied to a good two-entry archive and whether it breaks opening
// or only reading the first entry.
struct Damage {
  const char* what;
  void (*apply)(BuiltZip*);
  // True when OpenMemory itself must fail. False when opening works but the first entry is
  // unreadable while the second still reads.
  bool openFails;
};

// The end record offsets used are 4 for disk number, 8 and 10 for entry counts, 12 for directory
// size and 16 for directory offset. Central record offsets are 8 for flags, 10 for method, 20 and
// 24 for sizes, 28 for name length and 42 for the local offset.
const Damage kDamages[] = {
    {"truncated before the end record", [](BuiltZip* z) { z->bytes.resize(z->endOffset + 10); }, true},
    {"no end record", [](BuiltZip* z) { testing::Set32(&z->bytes, z->endOffset, 0x01020304); }, true},
    {"central directory past the end record",
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->endOffset + 16, z->endOffset - 10); }, true},
    {"central size past the file",
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->endOffset + 12, 0x7FFFFFF0); }, true},
    {"entry count larger than the directory can hold",
     [](BuiltZip* z) {
       // 65535 records cannot fit in a directory of two short records.
       testing::Set16(&z->bytes, z->endOffset + 8, 0xFFFF);
       testing::Set16(&z->bytes, z->endOffset + 10, 0xFFFF);
     },
     true},
    {"entry count one too many",
     [](BuiltZip* z) {
       // Claims three entries when the directory holds two records.
       testing::Set16(&z->bytes, z->endOffset + 8, 3);
       testing::Set16(&z->bytes, z->endOffset + 10, 3);
     },
     true},
    {"spanned archive", [](BuiltZip* z) { testing::Set16(&z->bytes, z->endOffset + 4, 1); }, true},
    {"bad central signature", [](BuiltZip* z) { z->bytes[z->centralRecords[1]] = 'X'; }, true},
    {"name running past the directory",
     [](BuiltZip* z) { testing::Set16(&z->bytes, z->centralRecords[1] + 28, 0x4000); }, true},
    {"local header offset past the data",
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 42, 0xFFFFFF00); }, true},
    {"compressed size past the data",
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 20, 0x00FFFFFF); }, false},
    {"bad local signature", [](BuiltZip* z) { z->bytes[z->localOffsets[0]] = 'X'; }, false},
    {"local extra field past the data",
     [](BuiltZip* z) { testing::Set16(&z->bytes, z->localOffsets[0] + 28, 0xFFFF); }, false},
    {"unknown method", [](BuiltZip* z) { testing::Set16(&z->bytes, z->centralRecords[0] + 10, 12); }, false},
    {"encrypted", [](BuiltZip* z) { testing::Set16(&z->bytes, z->centralRecords[0] + 8, 1); }, false},
    {"size beyond any deflate ratio",
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 24, 0xFFFFFFF0); }, false},
};

TEST(ZipReaderTest, RejectsDamagedArchivesWithoutReadingPastThem) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    std::vector<ZipBuilderEntry> entries(2);
    entries[0].name = "first.bin";
    entries[0].data = Pattern(3000, 4);
    entries[1].name = "second.bin";
    entries[1].data = "x";
    BuiltZip built = BuildZip(entries);
    damage.apply(&built);
    // An exact-size heap copy lets the sanitizers catch any read past the end.
    std::vector<uint8_t> exact(built.bytes);
    exact.shrink_to_fit();
    ZipArchive zip;
    bool opened = zip.OpenMemory(exact.data(), exact.size());
    if (damage.openFails) {
      EXPECT_FALSE(opened);
      EXPECT_FALSE(zip.HasCurrentEntry());
      continue;
    }
    ASSERT_TRUE(opened);
    // Only the first entry is damaged, so it cannot be opened, while ReadMember on the second
    // proves the rest of the archive is still usable.
    EXPECT_FALSE(zip.OpenEntryData());
    std::vector<uint8_t> out;
    EXPECT_FALSE(zip.ReadMember("first.bin", &out));
    EXPECT_TRUE(zip.ReadMember("second.bin", &out));
  }
}

// Damage inside an entry's data shows as -1 from ReadEntryData, never as a
// short successful read.
struct DataDamage {
  const char* what;
  bool deflate;
  void (*apply)(BuiltZip*);
};

// The stored flip lands 100 bytes into the data, after the 30-byte header and the 9-byte name.
// Recorded uncompressed sizes of 8000 and 12000 bracket the real 10000.
const DataDamage kDataDamages[] = {
    {"stored, CRC mismatch", false,
     [](BuiltZip* z) { z->bytes[z->localOffsets[0] + 30 + 9 + 100] ^= 0x55; }},
    {"deflated, CRC field wrong", true,
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 16, 0x12345678); }},
    {"deflated, recorded size too small", true,
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 24, 8000); }},
    {"deflated, recorded size too large", true,
     [](BuiltZip* z) { testing::Set32(&z->bytes, z->centralRecords[0] + 24, 12000); }},
    {"deflated, stream cut short", true,
     [](BuiltZip* z) {
       // Takes the low 16 bits of the compressed size and halves it, cutting the deflate stream
       // short.
       uint32_t csize = z->bytes[z->centralRecords[0] + 20] | (z->bytes[z->centralRecords[0] + 21] << 8);
       testing::Set32(&z->bytes, z->centralRecords[0] + 20, csize / 2);
     }},
    {"deflated, garbage stream", true,
     [](BuiltZip* z) {
       // Overwrites the first 40 bytes of deflate data with 0xFF.
       for (int i = 0; i < 40; ++i) z->bytes[z->localOffsets[0] + 30 + 9 + i] = 0xFF;
     }},
};

TEST(ZipReaderTest, DamagedEntryDataIsAReadError) {
  for (const DataDamage& damage : kDataDamages) {
    SCOPED_TRACE(damage.what);
    std::vector<ZipBuilderEntry> entries(1);
    entries[0].name = "first.bin";
    entries[0].data = Pattern(10000, 5);
    entries[0].deflate = damage.deflate;
    BuiltZip built = BuildZip(entries);
    damage.apply(&built);
    ZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(built.bytes.data(), built.bytes.size()));
    // Some damage can be caught when the entry is opened, which this test also accepts.
    if (!zip.OpenEntryData()) continue;  // refused up front is fine too
    std::string data;
    std::vector<int> pieces = ReadPieces(&zip, &data);
    // The read must end with -1, never with a 0 after a short result.
    EXPECT_EQ(-1, pieces.back());
    // After an error the entry stays failed.
    char buffer[16];
    EXPECT_EQ(-1, zip.ReadEntryData(buffer, sizeof(buffer)));
    std::vector<uint8_t> out;
    EXPECT_FALSE(zip.ReadMember("first.bin", &out));
  }
}

// Writes the archive to a per-process temp file, with a comment, and reads it back through
// OpenFile.
TEST(ZipReaderTest, OpensFilesAndRefusesMissingOnes) {
  std::vector<ZipBuilderEntry> entries(1);
  entries[0].name = "f.txt";
  entries[0].data = Pattern(9000, 6);
  BuiltZip built = BuildZip(entries, "comment");
  // TEMP first, then TMPDIR, then a fixed fallback, so the test runs on both Windows and POSIX.
  const char* base = std::getenv("TEMP");
  if (!base) base = std::getenv("TMPDIR");
#if defined(_WIN32)
  std::string path = std::string(base ? base : ".") + "\\zip_reader_test_" + std::to_string(LUMORA_GETPID()) + ".zip";
#else
  std::string path = std::string(base ? base : "/tmp") + "/zip_reader_test_" + std::to_string(LUMORA_GETPID()) + ".zip";
#endif
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(built.bytes.data(), 1, built.bytes.size(), f);
  std::fclose(f);
  {
    ZipArchive zip;
    ASSERT_TRUE(zip.OpenFile(path));
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip.ReadMember("f.txt", &out));
    EXPECT_EQ(entries[0].data, std::string(out.begin(), out.end()));
    // Closing twice is allowed and leaves the archive closed.
    zip.Close();
    zip.Close();
    EXPECT_FALSE(zip.IsOpen());
  }
  std::remove(path.c_str());
  ZipArchive missing;
  // The file was removed above, so opening must fail.
  EXPECT_FALSE(missing.OpenFile(path));
}

}  // namespace
}  // namespace lumora
