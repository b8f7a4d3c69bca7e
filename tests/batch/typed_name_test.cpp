// The name typed for a file: grid2asc's rules on the bytes its console
// would hand it, whatever form the batch holds the name in.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "batch/model/typed_name.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

// Names held as UTF-8, typed in a console whose code page is Latin-1: as
// on Windows, where the batch holds UTF-8 and the console has a code page.
// Its one character of two bytes, "\xf0" followed by another byte, stands
// for the code pages of two-byte characters: a lone "\xf0" is no text.
class Latin1Console final : public MemoryPlatform {
 public:
  std::optional<std::string> console_bytes(std::string_view name) override {
    std::string bytes;
    for (std::size_t at = 0; at < name.size(); ++at) {
      const auto c = static_cast<unsigned char>(name[at]);
      if (c < 0x80) {
        bytes += static_cast<char>(c);
      } else if ((c == 0xC2 || c == 0xC3) && at + 1 < name.size()) {
        bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(name[++at]) & 0x3F));
      } else {
        return std::nullopt;  // past Latin-1: Omega, CJK, ...
      }
    }
    return bytes;
  }
  std::optional<std::string> name_of_console_bytes(std::string_view bytes) override {
    std::string name;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const auto c = static_cast<unsigned char>(bytes[at]);
      if (c == 0xF0 && (at + 1 == bytes.size() || static_cast<unsigned char>(bytes[at + 1]) < 0x80))
        return std::nullopt;
      if (c < 0x80) {
        name += static_cast<char>(c);
      } else {
        name += static_cast<char>(0xC0 | (c >> 6));
        name += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return name;
  }
};

TEST(TypedName, TheRulesCountTheBytesOfTheConsolesCodePage) {
  struct Case {
    const char* what;
    std::string file_name;  // UTF-8
    std::string typed;      // Latin-1
    std::string output_name;
    std::string output_file_name;
    bool unnamed;
  };
  const std::string forty_umlauts = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\xc3\xa4";
    return text;
  }();
  const Case cases[] = {
      {"ASCII", "KOLBANDE.94", "KOLBANDE.94", "KOLBASCE.94", "KOLBASCE.94", false},
      {"one byte for \xc3\x84 at the prompt, two held", "\xc3\x84rger.94", "\xc4rger.94", "\xc4rgeASC4",
       "\xc3\x84rgeASC4", false},
      {"folder-free name with blanks", "na\xc3\xafve \xc3\xb1.94", "na\xefve \xf1.94", "na\xefvASC.94",
       "na\xc3\xafvASC.94", false},
      {"80 bytes held, 40 typed: the whole name", forty_umlauts, std::string(40, '\xe4'),
       std::string(4, '\xe4') + "ASC" + std::string(33, '\xe4'),
       std::string("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4") + "ASC" + forty_umlauts.substr(14), false},
      {"41 typed: longer than grid2asc takes", forty_umlauts + "x", std::string(40, '\xe4'),
       std::string(4, '\xe4') + "ASC" + std::string(33, '\xe4'),
       std::string("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4") + "ASC" + forty_umlauts.substr(14), true},
  };
  Latin1Console console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const batch::TypedName name = batch::type_name(c.file_name, console);
    EXPECT_EQ(name.refusal, "");
    EXPECT_EQ(name.typed, c.typed);
    EXPECT_EQ(name.output_name, c.output_name);
    EXPECT_EQ(name.output_file_name, c.output_file_name);
    EXPECT_EQ(!name.unnamed.empty(), c.unnamed) << name.unnamed;
  }
}

TEST(TypedName, NamesTheConsoleCannotTypeAreRefusedNeverMappedToALookAlike) {
  struct Case {
    const char* what;
    std::string file_name;
    const char* refusal;
  };
  const Case cases[] = {
      {"Omega", "\xce\xa9mega.94", "grid2asc's console cannot carry"},
      {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.94", "grid2asc's console cannot carry"},
      {"a device by grid2asc's rule", "nul.94", "for a device"},
      {"a line end", "a\nb", "line end"},
  };
  Latin1Console console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const batch::TypedName name = batch::type_name(c.file_name, console);
    EXPECT_NE(name.refusal.find(c.refusal), std::string::npos) << name.refusal;
  }
}

// A UTF-8 console (chcp 65001): the typed bytes are the held ones, and a
// character cut at byte 40, or split by ASC over bytes 5 to 7, is no text.
class Utf8Console final : public MemoryPlatform {
 public:
  std::optional<std::string> name_of_console_bytes(std::string_view bytes) override {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto lead = static_cast<unsigned char>(bytes[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
      if (length == 0 || bytes.size() - at < length) return std::nullopt;
      for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return std::nullopt;
      }
      at += length;
    }
    return std::string(bytes);
  }
};

// A name whose derived output is no text of the console's code page is
// still converted as grid2asc converts it, once --suffix or --output names
// its output: only grid2asc's own output name is out of reach.
TEST(TypedName, AnOutputNameThatSplitsACharacterAsksForSuffixNotARefusal) {
  struct Case {
    const char* what;
    std::string file_name;
    const char* unnamed;
  };
  const Case cases[] = {
      // 39 a, then e-acute (two bytes): byte 40 is the first of them.
      {"42 characters, 44 bytes, cut inside the e-acute", std::string(39, 'a') + "\xc3\xa9.94",
       "longer than the 40 characters grid2asc takes (44 bytes typed)"},
      // ASC over bytes 5 to 7 leaves the second byte of a pair alone.
      {"a pair split by ASC", "abc\xc3\xb0" "de.94", "splits a character of its console's code page"},
  };
  Utf8Console console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const batch::TypedName name = batch::type_name(c.file_name, console);
    EXPECT_EQ(name.refusal, "");
    EXPECT_NE(name.unnamed.find(c.unnamed), std::string::npos) << name.unnamed;
    EXPECT_EQ(name.input_name, c.file_name.substr(0, 40));
  }
}

}  // namespace
}  // namespace grid2asc::testing
