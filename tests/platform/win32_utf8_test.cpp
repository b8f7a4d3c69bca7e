// Windows names as bytes and back: every run of 16-bit units survives the
// round trip, and each name has one spelling only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32_utf8.h"

namespace grid2asc::testing {
namespace {

using platform::utf8_of_wide;
using platform::wide_of_utf8;

std::optional<std::u16string> decoded(std::string_view bytes) { return wide_of_utf8<char16_t>(bytes); }

TEST(Win32Utf8Test, NamesComeBackUnitForUnit) {
  struct Case {
    const char* what;
    std::u16string wide;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII", u"KOLBANDE.94", "KOLBANDE.94"},
      {"two bytes", u"\u00c4rger.94", "\xc3\x84rger.94"},
      {"three bytes", u"\u20acuro \u65e5\u672c",
       "\xe2\x82\xac"
       "uro \xe6\x97\xa5\xe6\x9c\xac"},
      {"a pair: four bytes", u"\U0001F600.94", "\xf0\x9f\x98\x80.94"},
      {"an unpaired high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'},
       "a\xed\xa0\xbd"
       "b"},
      {"an unpaired low surrogate", std::u16string{char16_t(0xDE00)}, "\xed\xb8\x80"},
      {"low before high is no pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       "\xed\xb0\x80\xed\xa0\x80"},
      {"the ends of the ranges",
       std::u16string{char16_t(0x7F), char16_t(0x80), char16_t(0x7FF), char16_t(0x800), char16_t(0xFFFF)},
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      {"nothing", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_of_wide(std::u16string_view(c.wide)), c.bytes);
    EXPECT_EQ(decoded(c.bytes), c.wide);
  }
}

TEST(Win32Utf8Test, BytesOfNoNameAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a code page's byte (Latin-1 \xc4)", "\xc4rger.94"},
      {"a stray continuation byte", "a\x80"},
      {"cut short", "\xe2\x82"},
      {"cut short by the next character", "\xe2\x82x"},
      {"overlong two bytes", "\xc0\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf"},
      {"overlong four bytes", "\xf0\x80\x80\xaf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"no lead byte that long", "\xf8\x88\x80\x80\x80"},
      {"a pair spelled as two halves", "\xed\xa0\xbd\xed\xb8\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded(c.bytes), std::nullopt);
  }
}

// Messages are shown, not handed to the system: what is no text shows as
// the replacement character, and a sequence cut at the end waits for the
// bytes that finish it.
TEST(Win32Utf8Test, TextToShowReplacesWhatIsNoTextAndKeepsACutSequence) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string shown;
    std::size_t used;
  };
  const Case cases[] = {
      {"whole text", "\xc3\x84rger \xe2\x82\xac", u"\u00c4rger \u20ac", 10},
      {"a stray continuation byte", "a\x96" "b", u"a\ufffd" "b", 3},
      {"a code page's byte (Latin-1 umlaut)", "\xc4rger", u"\ufffdrger", 5},
      {"a lead byte followed by no continuation", "\xc3(", u"\ufffd(", 2},
      {"cut short at the end", "ab\xe2\x82", u"ab", 2},
      {"an unpaired surrogate, as names hold it", "\xed\xa0\xbd", std::u16string{char16_t(0xD83D)}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t used = 0;
    EXPECT_EQ(platform::wide_of_text<char16_t>(c.bytes, used), c.shown);
    EXPECT_EQ(used, c.used);
  }
}

}  // namespace
}  // namespace grid2asc::testing
