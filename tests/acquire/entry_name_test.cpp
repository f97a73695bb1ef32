/*
 * Checks the two archive entry-name filters against tables of names. IsEntryNameInsideFolder
 * accepts only names that stay below the folder; IsSafeEntryName also turns away names Windows
 * would open as devices or alternate streams.
 */
#include "acquire/entry_name.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(EntryNameTest, KeepsNamesInsideTheFolder) {
  struct Case {
    const char* name;
    bool inside;
  };
  // Only a whole ".." component counts as going up, so dots inside a name or "..." pass, and
  // either slash separates components. A leading separator, a UNC prefix or a drive letter, even
  // drive-relative, is refused, and an empty name passes.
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

TEST(EntryNameTest, RefusesDeviceAndStreamNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  // A component is refused when its part before the first dot, with trailing blanks and dots
  // dropped, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or LPT with one digit, in any case;
  // longer names such as com10 or console pass, and any colon is refused.
  const Case cases[] = {
      // Names of the sample package and of ordinary archives.
      {"main.exe", true},
      {"data/", true},
      {"data/build_info.ini", true},
      {"data\\update\\version.ini", true},
      {"skin/\xD6\xF7\xB4\xB0\xBF\xDA.png", true},  // a GBK name
      {"console.dll", true},
      {"auxiliary/readme.txt", true},
      {"nul_check.txt", true},
      {"com10.txt", true},
      {"lpt.txt", true},
      {"com.dll", true},
      {"conf/con-fig.ini", true},
      {"CONOUT.txt", true},
      {".nul", true},
      // Devices, with or without an extension, in any case, in any component.
      {"NUL", false},
      {"nul", false},
      {"COM1", false},
      {"com9.log", false},
      {"Lpt0", false},
      {"aux.txt", false},
      {"AUX.tar.gz", false},
      {"NUL .txt", false},
      {"con ", false},
      {"PRN.", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"sub/CON", false},
      {"sub\\lpt1.dat", false},
      {"aux/file.txt", false},
      // Streams and drive-relative names.
      {"main.exe:evil", false},
      {"data/build_info.ini:Zone.Identifier", false},
      {"a:b", false},
      {"c:x", false},
      // Still refused: names leaving the folder.
      {"../x.dll", false},
      {"/abs.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.safe, IsSafeEntryName(c.name)) << c.name;
  }
}

}  // namespace
}  // namespace lumora
