#include "acquire/entry_name.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(EntryNameTest, KeepsNamesInsideTheFolder) {
  struct Case {
    const char* name;
    bool inside;
  };
  const Case cases[] = {
      {"main.exe", true},
      {"data/build_info.ini", true},
      {"data\\update\\", true},
      {"a..b/..c/d..", true},
      {".../x", true},
      {"./x", true},
      {"", true},
      {"../x.dll", false},
      {"..\\x.dll", false},
      {"..", false},
      {"sub/../../x.dll", false},
      {"sub\\..", false},
      {"sub/../x", false},
      {"/abs.txt", false},
      {"\\abs.txt", false},
      {"\\\\server\\share\\x", false},
      {"C:/abs.txt", false},
      {"c:abs.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, IsEntryNameInsideFolder(c.name)) << c.name;
  }
}

}  // namespace
}  // namespace lumora
