#include "units/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using grid2asc::units::split_command_line;
using Words = std::vector<std::string>;

struct SplitCase {
  std::string_view text;
  Words expected;
};

// Shows control bytes, so that a failing case can be told apart.
std::string visible(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c > 126) {
      constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const SplitCase SPLIT_CASES[] = {
    // Nothing to split.
    {""sv, {}},
    {"   \t  \t"sv, {}},

    // Blanks and tabs separate; runs are one separator; ends give nothing.
    {"a"sv, {"a"}},
    {"  a   b\t\tc  "sv, {"a", "b", "c"}},
    {"a\tb"sv, {"a", "b"}},
    {"KOLBANDE.94 KOLBASCE.94"sv, {"KOLBANDE.94", "KOLBASCE.94"}},
    // Only blank and tab separate: LF and other bytes belong to the word.
    {"a\nb\x0b"
     "c"sv,
     {"a\nb\x0b"
      "c"}},
    {"\xff\x01 \x80"sv, {"\xff\x01", "\x80"}},

    // Quoted stretches keep blanks and tabs; the quotes themselves are dropped.
    {R"("a b" c)"sv, {"a b", "c"}},
    {"\"a\tb\""sv, {"a\tb"}},
    {R"("   ")"sv, {"   "}},
    {R"(x"a b"y)"sv, {"xa by"}},
    {R"(a"b c"d e)"sv, {"ab cd", "e"}},
    {R"("a""b")"sv, {"ab"}},
    {R"("a" "b")"sv, {"a", "b"}},

    // Empty quoted words: alone they are a word, inside a word they vanish.
    {R"("")"sv, {""}},
    {R"(a "" b)"sv, {"a", "", "b"}},
    {R"("" "")"sv, {"", ""}},
    {R"("""")"sv, {""}},
    {R"(a""b)"sv, {"ab"}},
    {R"(a"")"sv, {"a"}},

    // A stretch left open runs to the end of the text.
    {R"("a b)"sv, {"a b"}},
    {R"(")"sv, {""}},
    {R"(a ")"sv, {"a", ""}},
    {R"(a "b  )"sv, {"a", "b  "}},

    // Backslashes not before a quote are literal.
    {R"(a\b)"sv, {R"(a\b)"}},
    {R"(a\\b c\\\d)"sv, {R"(a\\b)", R"(c\\\d)"}},
    {R"(a\ b)"sv, {R"(a\)", "b"}},
    {R"(a\\)"sv, {R"(a\\)"}},
    {R"("a\b")"sv, {R"(a\b)"}},

    // 2n backslashes and a quote: n backslashes, the quote opens or closes.
    {R"(\\"a b")"sv, {R"(\a b)"}},
    {R"(\\\\"a b")"sv, {R"(\\a b)"}},
    {R"("a\\" b)"sv, {R"(a\)", "b"}},
    {R"(\\")"sv, {R"(\)"}},
    // 2n + 1 backslashes and a quote: n backslashes and a literal quote.
    {R"(\")"sv, {R"(")"}},
    {R"(\"a b\")"sv, {R"("a)", R"(b")"}},
    {R"(\\\"a b)"sv, {R"(\"a)", "b"}},
    {R"(\\\\\"a b)"sv, {R"(\\"a)", "b"}},
    {R"("a\"b c")"sv, {R"(a"b c)"}},
    {R"("a\\\" b")"sv, {R"(a\" b)"}},

    // The text ends at the first CR or NUL, wherever it stands.
    {"a b\rc d"sv, {"a", "b"}},
    {"a\r\n"sv, {"a"}},
    {"\rabc"sv, {}},
    {"a\0b c"sv, {"a"}},
    {"\0a"sv, {}},
    {"\"a b\rc\""sv, {"a b"}},
    {"a\\\\\r\""sv, {R"(a\\)"}},
    {"a\\\0\""sv, {R"(a\)"}},
};

TEST(CommandLineSplit, FollowsTheSplittingRules) {
  for (const SplitCase& c : SPLIT_CASES) {
    SCOPED_TRACE("text: [" + visible(c.text) + "]");
    EXPECT_EQ(split_command_line(c.text), c.expected);
  }
}

}  // namespace
