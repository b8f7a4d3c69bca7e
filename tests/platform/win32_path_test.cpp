// The verbatim full path the Win32 platform opens a name by, and where a
// Win32 command line's arguments begin. Both are pure and run on every
// system.
#include "platform/win32_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32_command_line.h"

namespace grid2asc::testing {
namespace {

using platform::verbatim_path;

std::wstring drive_folders(wchar_t drive) {
  if (drive == L'D' || drive == L'd') return L"D:\\data\\grids";
  return L"";  // a drive that is not there
}

struct PathCase {
  const char* what;
  std::wstring_view name;
  std::wstring_view current;
  std::optional<std::wstring> expected;
};

TEST(Win32Path, NamesBecomeVerbatimFullPaths) {
  const PathCase cases[] = {
      {"relative name", L"KOLBANDE.94", L"C:\\work", L"\\\\?\\C:\\work\\KOLBANDE.94"},
      // The system's reserved device names are files like any other here.
      {"NUL with two extensions", L"NUL.A.B", L"C:\\work", L"\\\\?\\C:\\work\\NUL.A.B"},
      {"NUL in a folder", L"sub\\NUL.txt", L"C:\\work", L"\\\\?\\C:\\work\\sub\\NUL.txt"},
      {"NUL alone in a folder", L"sub/nul", L"C:\\work", L"\\\\?\\C:\\work\\sub\\nul"},
      {"COM2", L"COM2.94", L"C:\\work", L"\\\\?\\C:\\work\\COM2.94"},
      {"LPT2", L"LPT2.dat", L"C:\\work", L"\\\\?\\C:\\work\\LPT2.dat"},
      {"console input", L"CONIN$", L"C:\\work", L"\\\\?\\C:\\work\\CONIN$"},
      {"CON with two extensions", L"CON.x.y", L"C:\\work", L"\\\\?\\C:\\work\\CON.x.y"},
      // Separators, "." and "..".
      {"forward slashes and runs", L"a//b/\\c.94", L"C:\\work", L"\\\\?\\C:\\work\\a\\b\\c.94"},
      {"dot parts", L".\\a\\.\\b.94", L"C:\\work", L"\\\\?\\C:\\work\\a\\b.94"},
      {"dot-dot parts", L"..\\a\\..\\b.94", L"C:\\work\\x", L"\\\\?\\C:\\work\\b.94"},
      {"dot-dot never above the root", L"..\\..\\..\\b.94", L"C:\\work", L"\\\\?\\C:\\b.94"},
      {"three dots is a name", L"...\\b", L"C:\\work", L"\\\\?\\C:\\work\\...\\b"},
      // Trailing dots and blanks, as every other program's open trims them.
      {"last part's trailing dots and blanks", L"KOLBANDE.94. .", L"C:\\work",
       L"\\\\?\\C:\\work\\KOLBANDE.94"},
      {"a folder's single trailing dot", L"dir.\\b.94", L"C:\\work", L"\\\\?\\C:\\work\\dir\\b.94"},
      {"blanks inside are kept", L"my grid.94", L"C:\\work", L"\\\\?\\C:\\work\\my grid.94"},
      {"a name ending in a separator", L"dir\\", L"C:\\work", L"\\\\?\\C:\\work\\dir\\"},
      // Roots.
      {"drive absolute", L"E:\\x\\NUL.txt", L"C:\\work", L"\\\\?\\E:\\x\\NUL.txt"},
      {"drive absolute, forward slash", L"e:/x", L"C:\\work", L"\\\\?\\e:\\x"},
      {"rooted on the current drive", L"\\top\\g.94", L"C:\\work\\x", L"\\\\?\\C:\\top\\g.94"},
      {"drive relative", L"D:g.94", L"C:\\work", L"\\\\?\\D:\\data\\grids\\g.94"},
      {"drive relative on a drive that is not there", L"Q:g.94", L"C:\\work", std::nullopt},
      {"the root itself", L"\\", L"C:\\work", L"\\\\?\\C:\\"},
      {"UNC", L"\\\\server\\share\\dir\\COM2.94", L"C:\\work", L"\\\\?\\UNC\\server\\share\\dir\\COM2.94"},
      {"UNC with forward slashes", L"//server/share/g.94", L"C:\\work", L"\\\\?\\UNC\\server\\share\\g.94"},
      {"UNC without its share", L"\\\\server", L"C:\\work", std::nullopt},
      {"relative on a share", L"..\\g.94", L"\\\\srv\\sh\\a\\b", L"\\\\?\\UNC\\srv\\sh\\a\\g.94"},
      {"rooted on a share", L"\\g.94", L"\\\\srv\\sh\\a\\b", L"\\\\?\\UNC\\srv\\sh\\g.94"},
      {"current folder given verbatim", L"g.94", L"\\\\?\\C:\\deep", L"\\\\?\\C:\\deep\\g.94"},
      {"current folder given verbatim on a share", L"g.94", L"\\\\?\\UNC\\srv\\sh",
       L"\\\\?\\UNC\\srv\\sh\\g.94"},
      // The system's own spaces.
      {"verbatim name as it stands", L"\\\\?\\C:\\x\\..\\NUL. ", L"C:\\work", L"\\\\?\\C:\\x\\..\\NUL. "},
      {"verbatim UNC name", L"\\\\?\\UNC\\s\\h\\g", L"C:\\work", L"\\\\?\\UNC\\s\\h\\g"},
      {"object space name of a drive", L"\\??\\C:\\g.94", L"C:\\work", L"\\\\?\\C:\\g.94"},
      {"device space name of a drive", L"\\\\.\\C:\\x\\..\\g.94", L"C:\\work", L"\\\\?\\C:\\g.94"},
      {"device space name of a share", L"\\\\.\\UNC\\s\\h\\g", L"C:\\work", L"\\\\?\\UNC\\s\\h\\g"},
      {"a serial port of the device space", L"\\\\.\\COM2", L"C:\\work", std::nullopt},
      {"the console of the device space", L"//./CONIN$", L"C:\\work", std::nullopt},
      {"a pipe", L"\\\\.\\pipe\\grid", L"C:\\work", std::nullopt},
      {"a device through the verbatim space", L"\\\\?\\CON", L"C:\\work", std::nullopt},
      {"the object space's root", L"\\\\?\\GLOBALROOT\\Device\\Null", L"C:\\work", std::nullopt},
      {"a device through the object space", L"\\??\\NUL", L"C:\\work", std::nullopt},
      {"empty name", L"", L"C:\\work", std::nullopt},
      {"no current folder", L"g.94", L"", std::nullopt},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verbatim_path(c.name, c.current, drive_folders), c.expected);
  }
}

TEST(Win32CommandLine, ProgramNameIsSkippedByTheCRuntimesRule) {
  struct Case {
    std::string_view whole;
    std::string_view rest;
  };
  const Case cases[] = {
      {"grid2asc.exe", ""},
      {"grid2asc.exe KOLBANDE.94", " KOLBANDE.94"},
      {"grid2asc.exe\t\"my grid.94\"", "\t\"my grid.94\""},
      {"\"C:\\Program Files\\grid2asc.exe\" \"my grid.94\"", " \"my grid.94\""},
      {"\"C:\\Program Files\\grid2asc.exe\"", ""},
      // Quotes anywhere in the name group blanks: a quoted folder.
      {"\"C:\\my tools\"\\grid2asc.exe KOLBANDE.94", " KOLBANDE.94"},
      {"C:\\\"my tools\"\\grid2asc.exe\tKOLBANDE.94", "\tKOLBANDE.94"},
      {"\"a b\"c d", " d"},
      {"a\"b c\" d", " d"},
      // Backslashes mean nothing in the name: \" ends no quoted stretch early.
      {"\"C:\\dir\\\" x", " x"},
      {"\"unterminated name", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.whole));
    EXPECT_EQ(platform::text_after_program_name(c.whole), c.rest);
  }
  // The same rule on the system's wide text.
  EXPECT_EQ(platform::text_after_program_name(std::wstring_view(L"\"C:\\my tools\"\\g.exe  x")), L"  x");
}

}  // namespace
}  // namespace grid2asc::testing
