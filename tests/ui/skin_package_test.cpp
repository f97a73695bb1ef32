// The embedded skin package: where it lives, how it is packed, and that
// "\\" and "/" names reach the same member.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/zip_reader.h"
#include "ui/image_cache.h"
#include "ui/skin_source.h"

namespace lumora {
namespace ui {
namespace {

// The package is looked up by type ZIPRES and id 129 in Chinese (Simplified); FindResourceExA
// returns null if no resource exists in that language.
TEST(SkinPackageTest, IsResource129OfTypeZipresInChineseSimplified) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC info = ::FindResourceExA(module, "ZIPRES", MAKEINTRESOURCEA(129),
                                 MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  ASSERT_NE(info, nullptr);
  // The size floor catches an empty or stub resource.
  EXPECT_GT(::SizeofResource(module, info), 1000u);
}

TEST(SkinPackageTest, HoldsFilesAtTheRootWithStoredFoldersAndDeflatedMembers) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  // FindResourceA picks the language itself; the bytes are opened in place from the loaded module
  // with OpenMemory.
  HRSRC info = ::FindResourceA(module, MAKEINTRESOURCEA(129), "ZIPRES");
  ASSERT_NE(info, nullptr);
  const void* data = ::LockResource(::LoadResource(module, info));
  ZipArchive zip;
  ASSERT_TRUE(zip.OpenMemory(data, ::SizeofResource(module, info)));
  std::vector<std::string> folders;
  int files = 0;
  for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
    ZipEntryInfo entry;
    std::string name;
    ASSERT_TRUE(zip.GetEntryInfo(&entry));
    ASSERT_TRUE(zip.GetEntryName(&name));
    // Members lie at the archive root, not inside a skin folder, and use '/' as the separator.
    EXPECT_EQ(name.find("skin"), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    // A name ending in '/' is a folder entry, which must be stored (method 0); every file must be
    // deflated (method 8).
    if (!name.empty() && name.back() == '/') {
      folders.push_back(name);
      EXPECT_EQ(entry.method, 0) << name;
    } else {
      ++files;
      EXPECT_EQ(entry.method, 8) << name;
    }
  }
  // Folders are compared in archive order.
  EXPECT_EQ(folders, (std::vector<std::string>{"bk/", "bk_local/", "icon/"}));
  // Five layouts, the licence text and 43 pictures.
  EXPECT_EQ(files, 49);
}

TEST(SkinPackageTest, BackslashAndSlashFindTheSameMember) {
  auto skin = LoadResourceSkin(::GetModuleHandleW(nullptr), 129);
  ASSERT_NE(skin, nullptr);
  // Equal pointers mean the package is kept after the first load and shared.
  EXPECT_EQ(skin, LoadResourceSkin(::GetModuleHandleW(nullptr), 129)) << "loaded once";
  const char* pairs[][2] = {
      {"bk_local\\1.png", "bk_local/1.png"},
      {"bk\\defaultbk.png", "bk/defaultbk.png"},
      {"icon\\install_btn_default.png", "icon/install_btn_default.png"},
  };
  for (const auto& pair : pairs) {
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(skin->Read(pair[0], &a)) << pair[0];
    ASSERT_TRUE(skin->Read(pair[1], &b)) << pair[1];
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << pair[0];
  }
  // Missing names fail under both spellings, and an empty name fails too.
  std::vector<uint8_t> none;
  EXPECT_FALSE(skin->Read("bk/shadow.png", &none));
  EXPECT_FALSE(skin->Read("bk\\shadow.png", &none));
  EXPECT_FALSE(skin->Read("", &none));
}

TEST(SkinPackageTest, PicturesDecodeUnderEitherSpelling) {
  auto skin = LoadResourceSkin(::GetModuleHandleW(nullptr), 129);
  ASSERT_NE(skin, nullptr);
  // ImageCache reads pictures through the skin and reports their decoded size.
  ImageCache images(skin.get());
  const struct {
    const char* name;
    LONG cx, cy;
  } cases[] = {
      {"bk\\defaultbk.png", 530, 360},   {"bk_local\\1.png", 530, 360},     {"bk_local/7.png", 530, 360},
      {"bk/popupbk.png", 396, 146},      {"icon/zorn_title.png", 172, 31},  {"icon/progress_tipbk.png", 45, 23},
      {"icon/progress_bk.png", 530, 4},  {"icon/big_btnok_hover.png", 114, 33},
  };
  for (const auto& c : cases) {
    SIZE size = images.GetSize(c.name);
    EXPECT_EQ(size.cx, c.cx) << c.name;
    EXPECT_EQ(size.cy, c.cy) << c.name;
  }
  // An unknown picture gives a width of 0 instead of an error.
  SIZE missing = images.GetSize("bk/shadow.png");
  EXPECT_EQ(missing.cx, 0);
}

}  // namespace
}  // namespace ui
}  // namespace lumora
