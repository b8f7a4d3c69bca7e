// The generator is the ground truth for every grid-file test, so its bytes
// are checked here against the file format directly, byte by byte.

#include "description_parser.h"
#include "grid_description.h"
#include "grid_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace grid2asc::gridgen;
using Bytes = std::vector<unsigned char>;

constexpr std::uint64_t RECORD = 1848;

std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes.at(offset)) |
         static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
         static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

std::int32_t i32_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(u32_at(bytes, offset));
}

std::string text_at(const Bytes& bytes, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), length);
}

// Offset of value `col` of row `row`, both from 1.
std::size_t value_offset(std::size_t row, std::size_t col) { return row * RECORD + 4 * col; }

bool all_bytes(const Bytes& bytes, std::size_t from, std::size_t to, unsigned char value) {
  for (std::size_t i = from; i < to; ++i) {
    if (bytes.at(i) != value) {
      return false;
    }
  }
  return true;
}

TEST(GridgenHeader, FieldsSitAtTheirOffsetsLittleEndian) {
  GridDescription d;
  d.ident = std::string("K\r\n\0\x1A", 5) + std::string(60, 'x');  // cut to 56
  d.label = "AB";                                                  // padded to 8
  d.col_count = -5;
  d.row_count = std::numeric_limits<std::int32_t>::min();
  d.third_count = 0x12345678;
  d.header_real_bits = {0x7F800001, 0xFFC00000, 0x80000000, 0x00000001, float_bits(2.5F)};
  d.rows_present = 0;
  d.fill = 0xAB;
  const Bytes bytes = make_grid_bytes(d);

  ASSERT_EQ(bytes.size(), RECORD);
  EXPECT_EQ(text_at(bytes, 0, 56), d.ident.substr(0, 56));
  EXPECT_EQ(text_at(bytes, 56, 8), "AB      ");
  // int32 little-endian, the low byte first.
  EXPECT_EQ(bytes[72], 0x78);
  EXPECT_EQ(bytes[75], 0x12);
  EXPECT_EQ(i32_at(bytes, 64), -5);
  EXPECT_EQ(i32_at(bytes, 68), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(i32_at(bytes, 72), 0x12345678);
  // A signaling NaN goes out with its bits untouched, not quieted.
  EXPECT_EQ(u32_at(bytes, 76), 0x7F800001U);
  EXPECT_EQ(u32_at(bytes, 80), 0xFFC00000U);
  EXPECT_EQ(u32_at(bytes, 84), 0x80000000U);
  EXPECT_EQ(u32_at(bytes, 88), 0x00000001U);
  EXPECT_EQ(u32_at(bytes, 92), 0x40200000U);
  EXPECT_TRUE(all_bytes(bytes, 96, RECORD, 0xAB));
}

TEST(GridgenRows, LeadValuesAndFillOfEachRow) {
  GridDescription d;
  d.col_count = 7;
  d.row_count = 3;
  d.pattern.kind = PatternKind::ramp;
  d.pattern.base = 1.0;
  d.pattern.row_step = 10.0;
  d.pattern.col_step = 0.5;
  d.fill = 0xEE;
  const Bytes bytes = make_grid_bytes(d);

  ASSERT_EQ(bytes.size(), 4 * RECORD);
  for (std::size_t row = 1; row <= 3; ++row) {
    EXPECT_EQ(i32_at(bytes, row * RECORD), static_cast<std::int32_t>(row));
    for (std::size_t col = 1; col <= 7; ++col) {
      const float expected = 1.0F + 10.0F * static_cast<float>(row - 1) + 0.5F * static_cast<float>(col - 1);
      EXPECT_EQ(u32_at(bytes, value_offset(row, col)), float_bits(expected))
          << "row " << row << " col " << col;
    }
    EXPECT_TRUE(all_bytes(bytes, value_offset(row, 8), (row + 1) * RECORD, 0xEE));
  }

  d.row_lead = -1;
  const Bytes fixed_lead = make_grid_bytes(d);
  EXPECT_EQ(u32_at(fixed_lead, 2 * RECORD), 0xFFFFFFFFU);
}

TEST(GridgenRows, ValuesPerRowFollowsColCountWithinTheRecord) {
  struct Case {
    std::int32_t col_count;
    std::size_t values;
  };
  for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{6, 6}, Case{461, 461}, Case{462, 461},
                       Case{std::numeric_limits<std::int32_t>::max(), 461}}) {
    GridDescription d;
    d.col_count = c.col_count;
    d.row_count = 1;
    d.pattern.base = 1.0;  // 0x3F800000, never the fill
    d.fill = 0x55;
    const Bytes bytes = make_grid_bytes(d);
    ASSERT_EQ(bytes.size(), 2 * RECORD) << c.col_count;
    EXPECT_EQ(i32_at(bytes, 64), c.col_count);
    const std::size_t end_of_values = RECORD + 4 + 4 * c.values;
    EXPECT_TRUE(all_bytes(bytes, end_of_values, 2 * RECORD, 0x55)) << c.col_count;
    if (c.values > 0) {
      EXPECT_EQ(u32_at(bytes, end_of_values - 4), 0x3F800000U) << c.col_count;
    }
  }
  GridDescription wide;
  wide.values_per_row = 462;
  wide.rows_present = 1;
  EXPECT_THROW(make_grid_bytes(wide), std::invalid_argument);
}

TEST(GridgenSize, RecordsTrailingAndCut) {
  struct Case {
    std::int32_t row_count;
    std::optional<std::int64_t> rows_present;
    std::uint64_t trailing;
    std::uint64_t cut_short;
    std::uint64_t size;
  };
  const Case cases[] = {
      {0, std::nullopt, 0, 0, 1848},
      {-5, std::nullopt, 0, 0, 1848},
      {3, std::nullopt, 0, 0, 7392},
      {3, std::nullopt, 0, 1, 7391},     // last row one byte short
      {3, std::nullopt, 5, 0, 7397},     // bytes after the last record
      {3, std::nullopt, 10, 4, 7398},    // trailing first, then the cut
      {3, std::nullopt, 0, 5544, 1848},  // all rows cut: the header alone
      {3, std::nullopt, 0, 1000000, 0},  // more cut than there is: empty
      {1000, 2, 0, 0, 5544},             // fewer rows than announced
      {-1, 2, 0, 0, 5544},               // rows the count does not announce
      {100000, std::nullopt, 0, 0, 184801848},
  };
  for (const Case& c : cases) {
    GridDescription d;
    d.row_count = c.row_count;
    d.rows_present = c.rows_present;
    d.trailing = c.trailing;
    d.cut_short = c.cut_short;
    EXPECT_EQ(grid_file_size(d), c.size) << "row_count " << c.row_count;
    if (c.size < 100000) {
      EXPECT_EQ(make_grid_bytes(d).size(), c.size) << "row_count " << c.row_count;
    }
  }
}

TEST(GridgenSize, CutGivesAPrefixAndTrailingAddsFill) {
  GridDescription d;
  d.col_count = 4;
  d.row_count = 2;
  d.pattern.kind = PatternKind::random_bits;
  d.fill = 0x3C;
  const Bytes whole = make_grid_bytes(d);

  for (const std::uint64_t cut : {std::uint64_t{1}, std::uint64_t{7}, RECORD + 1, RECORD * 3 - 1}) {
    d.cut_short = cut;
    const Bytes cut_file = make_grid_bytes(d);
    ASSERT_EQ(cut_file.size(), whole.size() - cut);
    EXPECT_TRUE(std::equal(cut_file.begin(), cut_file.end(), whole.begin())) << cut;
  }

  d.cut_short = 0;
  d.trailing = 2000;  // more than one record's worth
  const Bytes longer = make_grid_bytes(d);
  ASSERT_EQ(longer.size(), whole.size() + 2000);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), longer.begin()));
  EXPECT_TRUE(all_bytes(longer, whole.size(), longer.size(), 0x3C));
}

TEST(GridgenValues, BitListIsCycledAcrossRowsAndPlantedValuesWin) {
  GridDescription d;
  d.col_count = 3;
  d.row_count = 2;
  d.pattern.kind = PatternKind::bits;
  d.pattern.bit_list = {0x7F800001, 0xFFC00000, 0x80000000, 0x00000001, 0x7F800000};
  d.pattern.overrides = {{2, 3, 0xDEADBEEF}, {9, 1, 0x11111111}, {1, 4, 0x22222222}};
  const Bytes bytes = make_grid_bytes(d);

  // Row 2 continues the list where row 1 left it; out-of-grid plants vanish.
  const std::uint32_t expected[2][3] = {{0x7F800001, 0xFFC00000, 0x80000000},
                                        {0x00000001, 0x7F800000, 0xDEADBEEF}};
  for (std::size_t row = 1; row <= 2; ++row) {
    for (std::size_t col = 1; col <= 3; ++col) {
      EXPECT_EQ(u32_at(bytes, value_offset(row, col)), expected[row - 1][col - 1])
          << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(u32_at(bytes, value_offset(1, 4)), 0U);
}

TEST(GridgenValues, RandomIsReproducibleAndWithinRange) {
  GridDescription d;
  d.col_count = 50;
  d.row_count = 40;
  d.pattern.kind = PatternKind::random;
  d.pattern.low = -20.0;
  d.pattern.high = 30.0;
  d.pattern.seed = 7;
  const Bytes first = make_grid_bytes(d);
  EXPECT_EQ(make_grid_bytes(d), first);

  float lowest = 1e9F;
  float highest = -1e9F;
  for (std::size_t row = 1; row <= 40; ++row) {
    for (std::size_t col = 1; col <= 50; ++col) {
      float value = 0;
      const std::uint32_t bits = u32_at(first, value_offset(row, col));
      std::memcpy(&value, &bits, sizeof value);
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  }
  EXPECT_GE(lowest, -20.0F);
  EXPECT_LE(highest, 30.0F);
  // 2000 draws spread over the range, not stuck in one corner of it.
  EXPECT_LT(lowest, -15.0F);
  EXPECT_GT(highest, 25.0F);

  // A value depends on its place only: fewer rows change no value.
  GridDescription shorter = d;
  shorter.rows_present = 10;
  EXPECT_EQ(value_bits(shorter, 5, 17), value_bits(d, 5, 17));

  d.pattern.seed = 8;
  EXPECT_NE(make_grid_bytes(d), first);
}

TEST(GridgenStreaming, PiecesAndFileEqualTheInMemoryBytes) {
  GridDescription d;
  d.ident = "STREAM";
  d.col_count = 461;
  d.row_count = 5;
  d.pattern.kind = PatternKind::random_bits;
  d.trailing = 3;
  d.cut_short = 900;  // ends inside the last row record
  const Bytes expected = make_grid_bytes(d);

  Bytes streamed;
  std::size_t largest_piece = 0;
  write_grid(d, [&](const unsigned char* data, std::size_t size) {
    largest_piece = std::max(largest_piece, size);
    streamed.insert(streamed.end(), data, data + size);
  });
  EXPECT_EQ(streamed, expected);
  EXPECT_LE(largest_piece, RECORD);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  write_grid(d, file);
  std::rewind(file);
  Bytes from_file(expected.size() + 1);
  from_file.resize(std::fread(from_file.data(), 1, from_file.size(), file));
  std::fclose(file);
  EXPECT_EQ(from_file, expected);
}

TEST(GridgenDescription, ParsesEveryKindOfSetting) {
  GridDescription parsed;
  parse_description(
      "# a comment line\n"
      "\n"
      "ident   \"KOLBANDE.94 #1\\r\\n\\x00\\x1A\"  # trailing comment\n"
      "label   ELEV M\n"
      "cols    0xFFFFFFFF\n"
      "rows    +3\n"
      "third_count -2147483648\n"
      "header_reals 1.5 -0 inf 0x7F800001 1e-3\r\n"
      "rows_present 2\n"
      "values_per_row 4\n"
      "row_lead 9\n"
      "pattern ramp\n"
      "base -2.5\n"
      "row_step 0.25\n"
      "col_step 1\n"
      "value 2 3 0xFFC00000\n"
      "trailing 11\n"
      "cut_short 0\n"
      "fill 0x20",  // last line without its line end
      parsed);

  EXPECT_EQ(parsed.ident, std::string("KOLBANDE.94 #1\r\n\0\x1A", 18));
  EXPECT_EQ(parsed.label, "ELEV M");
  EXPECT_EQ(parsed.col_count, -1);
  EXPECT_EQ(parsed.row_count, 3);
  EXPECT_EQ(parsed.third_count, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(parsed.header_real_bits[0], 0x3FC00000U);
  EXPECT_EQ(parsed.header_real_bits[1], 0x80000000U);
  EXPECT_EQ(parsed.header_real_bits[2], 0x7F800000U);
  EXPECT_EQ(parsed.header_real_bits[3], 0x7F800001U);
  EXPECT_EQ(parsed.header_real_bits[4], float_bits(1e-3F));
  EXPECT_EQ(parsed.rows_present, 2);
  EXPECT_EQ(parsed.values_per_row, 4);
  EXPECT_EQ(parsed.row_lead, 9);
  EXPECT_EQ(parsed.trailing, 11U);
  EXPECT_EQ(parsed.fill, 0x20);
  EXPECT_EQ(value_bits(parsed, 2, 2), float_bits(-2.5F + 0.25F + 1.0F));
  EXPECT_EQ(value_bits(parsed, 2, 3), 0xFFC00000U);
  EXPECT_EQ(make_grid_bytes(parsed).size(), 3 * RECORD + 11);
}

TEST(GridgenDescription, BadSettingsNameTheirLine) {
  const char* const bad[] = {
      "colour 3",                  // unknown key
      "cols 2147483648",           // beyond int32
      "cols 0x100000000",          // beyond 32 bits
      "cols 12abc",                // trailing rubbish
      "fill 256",                  // beyond a byte
      "header_reals 1 2 3 4",      // four of five
      "pattern wavy",              // unknown kind
      "trailing -1",               // a count is not negative
      "value 0 1 1.0",             // rows count from 1
      "ident \"bad \\q escape\"",  // unknown escape
      "ident \"cut \\x4\"",        // half a hex byte
      "clear_values now",          // takes no values
  };
  for (const char* line : bad) {
    try {
      parse_description(std::string("rows 1\n\n") + line + "\n");
      ADD_FAILURE() << "accepted: " << line;
    } catch (const DescriptionError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("line 3: ", 0), 0U) << line << " -> " << error.what();
    }
  }
}

TEST(GridgenDescription, FlagsUseTheSameKeysWithDashes) {
  GridDescription d = parse_description("rows 8\ncols 10\nvalue 1 1 5\n");
  const std::string_view rows[] = {"100000"};
  const std::string_view ident[] = {"two", "words"};
  const std::string_view not_a_count[] = {"x"};
  apply_setting(d, "rows", rows);
  apply_setting(d, "ident", ident);
  apply_setting(d, "clear-values", {});
  EXPECT_EQ(d.row_count, 100000);
  EXPECT_EQ(d.ident, "two words");
  EXPECT_TRUE(d.pattern.overrides.empty());
  EXPECT_THROW(apply_setting(d, "cut-short", not_a_count), DescriptionError);
}

TEST(GridgenCommandLine, EachFlagTakesTheWordsUpToTheNextFlag) {
  const std::vector<std::string_view> args = {
      "--rows",  "3",         "--low", "-1000",          "--header_reals", "1",
      "-2",      "3",         "4",     "-5e3",           "--out",          "x.grd",
      "--ident", "two words", "-",     "--clear-values", "--description",  "d.grid"};
  const CommandLine line = read_command_line(args);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.out, "x.grd");
  EXPECT_EQ(line.description, "d.grid");
  using Words = std::vector<std::string_view>;
  ASSERT_EQ(line.settings.size(), 5U);
  const std::pair<std::string_view, Words> expected[] = {
      {"rows", {"3"}},
      {"low", {"-1000"}},
      {"header_reals", {"1", "-2", "3", "4", "-5e3"}},
      {"ident", {"two words", "-"}},
      {"clear-values", {}},
  };
  for (std::size_t i = 0; i < line.settings.size(); ++i) {
    EXPECT_EQ(line.settings[i].key, expected[i].first);
    EXPECT_EQ(line.settings[i].values, expected[i].second) << expected[i].first;
  }

  const std::vector<std::string_view> help = {"--out", "x", "--help", "stray"};
  EXPECT_TRUE(read_command_line(help).help);
}

TEST(GridgenCommandLine, RefusesWordsOutsideAFlagAndMisusedFileFlags) {
  const std::vector<std::vector<std::string_view>> bad = {
      {},                       // no --out
      {"--rows", "3"},          // still no --out
      {"stray", "--out", "x"},  // a word before any flag
      {"--", "--out", "x"},     // "--" alone is no flag
      {"--out"},                // a file flag without its name
      {"--out", "a", "b"},      // or with two
      {"--out", "x", "--description"},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(read_command_line(args), DescriptionError)
        << (args.empty() ? std::string("(none)") : std::string(args[0]));
  }
}

}  // namespace
