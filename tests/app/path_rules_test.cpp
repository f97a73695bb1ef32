// The install folder rules against a table, including double-byte names
// whose trail byte is a backslash (0x5C) or a bar (0x7C) in code page 936.
#include "app/path_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 乗 is 81 5C, 亅 is 81 7C, 乤 is 81 61 in code page 936.
#define CHENG "\x81\x5C"
#define JUE "\x81\x7C"
#define LOWER_TRAIL "\x81\x61"

std::vector<DriveInfo> Drives(const char* letters) {
  std::vector<DriveInfo> drives;
  for (const char* p = letters; *p; ++p) {
    DriveInfo d = {};
    d.szDrive[0] = *p;
    d.szDrive[1] = ':';
    drives.push_back(d);
  }
  return drives;
}

struct PathCase {
  const char* path;
  int valid;
};

TEST(PathRulesTest, IsValidInstallPathTable) {
  const PathCase cases[] = {
      {"C:", 1},
      {"C:\\", 1},
      {"c:\\apps", 1},
      {"D:\\My Apps", 1},
      {"D:\\Apps\\KAVOEM\\", 1},
      {"D:\\a,b", 0},
      {"D:\\a;b", 0},
      {"D:\\a*b", 0},
      {"C:\\\\Apps", 0},
      {"C:\\Apps\\\\x", 0},
      {"C:/Apps", 0},
      {"file:///C:\\Apps", 1},
      {"FILE:///d:\\x", 1},
      {"file:///c:/x", 0},
      {"E:\\Apps", 0},  // no record: not a fixed drive
      {"1:\\x", 0},
      {"C", 0},
      {"", 0},
      {"CX\\", 0},
      {"C:Apps", 0},
      {"C:\\" CHENG, 1},
      {"C:\\" CHENG "\\data", 1},  // the trail byte is no separator
      {"C:\\" JUE, 1},             // nor a forbidden bar
      {"C:\\a|b", 0},
      {"C:\\" LOWER_TRAIL, 1},
      {CHENG ":\\x", 0},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(c.valid, IsValidInstallPath(c.path, Drives("CD"))) << c.path;
  }
}

TEST(PathRulesTest, IsValidFolderNameTable) {
  const PathCase cases[] = {
      {"", 0},       {"a", 1},       {"My Apps", 1}, {CHENG, 1},     {JUE, 1},
      {"x" JUE "y", 1}, {"a|b", 0},  {"\x81", 1},    {CHENG "|", 0},
  };
  for (const PathCase& c : cases) EXPECT_EQ(c.valid, IsValidFolderName(c.path)) << c.path;
  for (const char* p = "\\/:,;*?\"<>|"; *p; ++p) {
    std::string name = std::string("ab") + *p + "c";
    EXPECT_EQ(0, IsValidFolderName(name)) << name;
  }
}

TEST(PathRulesTest, EnsureProductFolderTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"D:\\Apps", "D:\\Apps\\KAVOEM"},
      {"D:\\Apps\\", "D:\\Apps\\KAVOEM"},
      {"D:\\apps\\kavoem", "D:\\apps\\kavoem"},
      {"D:\\KAVOEM\\", "D:\\KAVOEM"},
      {"C:\\", "C:\\KAVOEM"},
      {"C:", "C:\\KAVOEM"},
      {"", ""},
      {"KAVOEM", "KAVOEM"},
      {"D:\\Apps\\" CHENG, "D:\\Apps\\" CHENG "\\KAVOEM"},  // not a trailing backslash
      {"D:\\" LOWER_TRAIL "kavoem", "D:\\" LOWER_TRAIL "kavoem\\KAVOEM"},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    EnsureProductFolder(path);
    EXPECT_EQ(c.out, path) << c.in;
  }
}

TEST(PathRulesTest, UpperCaseLeavesDoubleByteCharactersWhole) {
  EXPECT_EQ("C:\\" LOWER_TRAIL "AB", lumora::UpperCaseAnsi("c:\\" LOWER_TRAIL "ab"));
}

}  // namespace
