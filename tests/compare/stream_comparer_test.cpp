#include "compare/stream_comparer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compare/difference_text.h"
#include "fields/field_format.h"

namespace grid2asc::testing {
namespace {

using compare::CompareResult;
using compare::Difference;
using compare::DifferenceKind;
using compare::StreamComparer;

// A small grid and its ASCII output, made with the field functions. Row r's
// value i is 10 r + i / 4, but for row 2's value 3, 0.0078125 (halfway at
// the 6th decimal).
struct SmallGrid {
  std::string ident = "TESTASC.GRD small grid";
  std::string label = "LABEL1";
  std::int32_t col_count = 8;
  std::int32_t row_count = 3;
  std::array<float, 5> header_reals{1.5F, 2.5F, 3.5F, 4.5F, 5.5F};

  float value(std::int64_t row, int index) const {
    if (row == 2 && index == 3) return 0.0078125F;
    return static_cast<float>(10 * row) + static_cast<float>(index) / 4;
  }

  std::string output() const {
    std::string out;
    char field[64];
    std::string text = ident;
    text.resize(56, ' ');
    fields::format_text_field({reinterpret_cast<const unsigned char*>(text.data()), 56}, 56, field);
    out.append(field, 56);
    text = label;
    text.resize(8, ' ');
    out += text + "\r\n";
    for (std::int32_t count : {col_count, row_count, std::int32_t{0}}) {
      fields::format_integer_field(count, 4, field);
      out.append(field, 4);
    }
    for (float real : header_reals) {
      fields::format_fixed_field(real, 12, 5, field);
      out.append(field, 12);
    }
    out += "\r\n";
    for (std::int64_t row = 1; row <= row_count; ++row) {
      for (int i = 1; i <= std::max(col_count, 0); ++i) {
        fields::format_fixed_field(value(row, i), 12, 6, field);
        out.append(field, 12);
        if (i % 6 == 0 && i != col_count) out += "\r\n";
      }
      out += "\r\n";
    }
    return out;
  }
};

class GridInMemory : public compare::GridValues {
 public:
  explicit GridInMemory(const SmallGrid& grid) : grid_(grid) {}
  std::optional<std::uint32_t> header_real(int index) override {
    return std::bit_cast<std::uint32_t>(grid_.header_reals.at(static_cast<std::size_t>(index - 1)));
  }
  std::optional<std::uint32_t> row_value(std::int64_t row, int index) override {
    return std::bit_cast<std::uint32_t>(grid_.value(row, index));
  }

 private:
  const SmallGrid& grid_;
};

// The trusted file in memory, handed out at most `step` bytes a read.
class BytesInMemory : public compare::ByteSource {
 public:
  BytesInMemory(const std::string& bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t read(unsigned char* data, std::size_t size) override {
    const std::size_t count = std::min({size, step_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, count, data);
    at_ += count;
    return count;
  }

 private:
  const std::string& bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

class TextSink : public compare::DifferenceSink {
 public:
  void difference(const Difference& difference) override {
    compare::append_difference_text(difference, text);
    kinds.push_back(difference.kind);
  }
  std::string text;
  std::vector<DifferenceKind> kinds;
};

struct Outcome {
  CompareResult result;
  std::string report;  // every difference, then the outcome's lines
};

Outcome compare_outputs(const SmallGrid& grid, const std::string& ours, const std::string& trusted,
                        std::int64_t max_differences, std::size_t our_chunk, std::size_t trusted_step) {
  GridInMemory values(grid);
  BytesInMemory source(trusted, trusted_step);
  TextSink sink;
  StreamComparer comparer(source, &values, sink, max_differences);
  for (std::size_t at = 0; at < ours.size(); at += our_chunk) {
    const std::size_t count = std::min(our_chunk, ours.size() - at);
    comparer.take(reinterpret_cast<const unsigned char*>(ours.data() + at), count);
  }
  Outcome outcome{comparer.finish(), sink.text};
  compare::append_outcome_text(outcome.result, outcome.report);
  return outcome;
}

// Line `line` (from 1) of `text`, by its CR LF ends; its first byte's offset.
std::size_t line_start(const std::string& text, int line) {
  std::size_t at = 0;
  for (int k = 1; k < line; ++k) at = text.find("\r\n", at) + 2;
  return at;
}

std::string replaced(std::string text, int line, int column, const std::string& with) {
  text.replace(line_start(text, line) + static_cast<std::size_t>(column - 1), with.size(), with);
  return text;
}

std::string lf_only(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

struct Case {
  const char* label;
  std::function<std::string(const std::string& ours)> trusted;
  bool same;
  std::string report;
  std::int64_t max_differences = 10;
  // Our lines the trusted file has no counterpart for, and its lines past ours.
  std::int64_t lines_missing = 0;
  std::int64_t lines_beyond = 0;
};

// Lines of the small grid: 1 and 2 the header, then two lines to a row
// (values 1 to 6 and 7 to 8): row 1 in lines 3-4, row 2 in 5-6, row 3 in 7-8.
TEST(StreamComparer, DescribesEachDifferenceWhateverTheChunksItComesIn) {
  const SmallGrid grid;
  const std::string ours = grid.output();
  ASSERT_EQ(ours.size(), 140U + 3 * (12 * 8 + 2 * 2));

  const Case cases[] = {
      {"the same bytes", [](const std::string& o) { return o; }, true, ""},
      {"one value field", [](const std::string& o) { return replaced(o, 5, 25, "     .007812"); }, false,
       "  line 5 (row 2, values 1 to 6), value 3: trusted \"     .007812\", ours \"     .007813\"; "
       "float32 0x3C000000 = 0.0078125, exactly halfway: rounded away from zero\n"},
      {"a value of a row's short last line",
       [](const std::string& o) { return replaced(o, 8, 13, "************"); }, false,
       "  line 8 (row 3, values 7 to 8), value 8: trusted \"************\", ours \"   32.000000\"; "
       "float32 0x42000000 = 32\n"},
      {"two fields of one line, one difference",
       [](const std::string& o) {
         return replaced(replaced(o, 3, 1, "    9.999999"), 3, 61, "1#INF.......");
       },
       false,
       "  line 3 (row 1, values 1 to 6), value 1: trusted \"    9.999999\", ours \"   10.250000\"; "
       "float32 0x41240000 = 10.25\n"
       "  line 3 (row 1, values 1 to 6), value 6: trusted \"1#INF.......\", ours \"   11.500000\"; "
       "float32 0x41380000 = 11.5\n"},
      {"a header real", [](const std::string& o) { return replaced(o, 2, 25, "     2.50001"); }, false,
       "  line 2 (header line 2), header real 2: trusted \"     2.50001\", ours \"     2.50000\"; "
       "float32 0x40200000 = 2.5\n"},
      {"a count", [](const std::string& o) { return replaced(o, 2, 5, "****"); }, false,
       "  line 2 (header line 2), row_count: trusted \"****\", ours \"   3\"\n"},
      {"the ident, with a control byte",
       [](const std::string& o) { return replaced(o, 1, 1, "KOLBASCE.94\x1a"); }, false,
       "  line 1 (header line 1), ident: trusted \"KOLBASCE.94\\x1Asmall grid" + std::string(34, ' ') +
           "\", ours \"TESTASC.GRD small grid" + std::string(34, ' ') + "\"\n"},
      {"LF-only line ends, every line the same otherwise", [](const std::string& o) { return lf_only(o); },
       false,
       "  the trusted file has LF-only line ends (as after a transfer in text mode), from line 1 on; "
       "its lines are compared without them\n"
       "  lengths differ: trusted 432 bytes in 8 lines, ours 440 bytes in 8 lines, by the line ends alone\n"},
      {"LF-only line ends and one value",
       [](const std::string& o) { return lf_only(replaced(o, 7, 13, "   30.490000")); }, false,
       "  line 7 (row 3, values 1 to 6), value 2: trusted \"   30.490000\", ours \"   30.500000\"; "
       "float32 0x41F40000 = 30.5\n"
       "  the trusted file has LF-only line ends (as after a transfer in text mode), from line 1 on; "
       "its lines are compared without them\n"
       "  lengths differ: trusted 432 bytes in 8 lines, ours 440 bytes in 8 lines, by the line ends alone\n"},
      {"cut short inside a line", [](const std::string& o) { return o.substr(0, line_start(o, 6) + 20); },
       false,
       "  line 6 (row 2, values 7 to 8): the trusted line has 20 characters and has no line end: "
       "the file ends there, ours 24\n"
       "    trusted \"   21.750000   22.00\"\n"
       "    ours    \"   21.750000   22.000000\"\n"
       "  lengths differ: trusted 334 bytes in 6 lines, ours 440 bytes in 8 lines; "
       "they part at line 6 (row 2, values 7 to 8)\n"
       "  past the trusted file's end ours goes on for 106 bytes: \"0000\\r\\n   30.250000   30.500000  "
       "\"...\n",
       10, 2},
      {"cut short at a line end", [](const std::string& o) { return o.substr(0, line_start(o, 7)); }, false,
       "  lengths differ: trusted 340 bytes in 6 lines, ours 440 bytes in 8 lines; "
       "they part at line 7 (row 3, values 1 to 6): the trusted file ends before it\n"
       "  past the trusted file's end ours goes on for 100 bytes: "
       "\"   30.250000   30.500000   30.75\"...\n",
       10, 2},
      {"its last line end lost", [](const std::string& o) { return o.substr(0, o.size() - 2); }, false,
       "  line 8 (row 3, values 7 to 8): the trusted line has 24 characters and has no line end: "
       "the file ends there, ours 24\n"
       "    trusted \"   31.750000   32.000000\"\n"
       "    ours    \"   31.750000   32.000000\"\n"
       "  lengths differ: trusted 438 bytes in 8 lines, ours 440 bytes in 8 lines; "
       "they part at line 8 (row 3, values 7 to 8)\n"
       "  past the trusted file's end ours goes on for 2 bytes: \"\\r\\n\"\n"},
      {"empty", [](const std::string&) { return std::string(); }, false,
       "  lengths differ: trusted 0 bytes in 0 lines, ours 440 bytes in 8 lines; "
       "they part at line 1 (header line 1): the trusted file ends before it\n"
       "  past the trusted file's end ours goes on for 440 bytes: "
       "\"TESTASC.GRD small grid          \"...\n",
       10, 8},
      {"a line more", [](const std::string& o) { return o + "   40.250000\r\n   40."; }, false,
       "  lengths differ: trusted 460 bytes in 10 lines, ours 440 bytes in 8 lines; "
       "they part after our last line, line 8: the trusted file goes on\n"
       "  past our end the trusted file goes on for 20 bytes: \"   40.250000\\r\\n   40.\"\n",
       10, 0, 2},
      {"a DOS end-of-file mark", [](const std::string& o) { return o + "\x1a"; }, false,
       "  lengths differ: trusted 441 bytes in 9 lines, ours 440 bytes in 8 lines; "
       "they part after our last line, line 8: the trusted file goes on\n"
       "  past our end the trusted file goes on for 1 byte: \"\\x1A\", a DOS end-of-file mark\n",
       10, 0, 1},
      {"an empty line more", [](const std::string& o) { return o + "\r\n"; }, false,
       "  lengths differ: trusted 442 bytes in 9 lines, ours 440 bytes in 8 lines; "
       "they part after our last line, line 8: the trusted file goes on\n"
       "  past our end the trusted file goes on for 2 bytes: \"\\r\\n\"\n",
       10, 0, 1},
      {"a shifted line", [](const std::string& o) { return std::string(o).erase(line_start(o, 7), 12); },
       false,
       "  line 7 (row 3, values 1 to 6): the trusted line has 60 characters and ends in CR LF, ours 72\n"
       "    trusted \"   30.500000   30.750000   31.000000   31.250000   31.500000\"\n"
       "    ours    \"   30.250000   30.500000   30.750000   31.000000   31.250000   31.500000\"\n"
       "  lengths differ: trusted 428 bytes in 8 lines, ours 440 bytes in 8 lines; "
       "they part at line 7 (row 3, values 1 to 6)\n"},
      {"a line run together with the next",
       [](const std::string& o) { return std::string(o).erase(line_start(o, 4) - 2, 2); }, false,
       "  line 3 (row 1, values 1 to 6): the trusted line has 96 characters and ends in CR LF, ours 72\n"
       "    trusted \"   10.250000   10.500000   10.750000   11.000000   11.250000   11.500000   11.750000"
       "   12.000000\"\n"
       "    ours    \"   10.250000   10.500000   10.750000   11.000000   11.250000   11.500000\"\n"
       "  line 4 (row 1, values 7 to 8): the trusted line has 72 characters and ends in CR LF, ours 24\n"
       "    trusted \"   20.250000   20.500000     .007813   21.000000   21.250000   21.500000\"\n"
       "    ours    \"   11.750000   12.000000\"\n"
       "  and 3 more differing lines\n"
       "  lengths differ: trusted 438 bytes in 7 lines, ours 440 bytes in 8 lines; "
       "they part at line 3 (row 1, values 1 to 6)\n"
       "  past the trusted file's end ours goes on for 26 bytes: \"   31.750000   32.000000\\r\\n\"\n",
       2, 1},
      {"more differing lines than listed",
       [](const std::string& o) {
         std::string t = o;
         for (int line = 3; line <= 8; ++line) t = replaced(t, line, 1, "    0.000000");
         return t;
       },
       false,
       "  line 3 (row 1, values 1 to 6), value 1: trusted \"    0.000000\", ours \"   10.250000\"; "
       "float32 0x41240000 = 10.25\n"
       "  and 5 more differing lines\n",
       1},
      {"none listed", [](const std::string& o) { return replaced(o, 4, 1, "    0.000000"); }, false,
       "  and 1 more differing line\n", 0},
  };

  const std::size_t our_chunks[] = {1, 7, 74, 1024, ours.size()};
  const std::size_t trusted_steps[] = {1, 5, 1 << 20};
  for (const Case& c : cases) {
    const std::string trusted = c.trusted(ours);
    for (std::size_t chunk : our_chunks) {
      for (std::size_t step : trusted_steps) {
        const Outcome outcome = compare_outputs(grid, ours, trusted, c.max_differences, chunk, step);
        ASSERT_EQ(outcome.result.same, c.same) << c.label << ", chunks of " << chunk << ", reads of " << step;
        ASSERT_EQ(outcome.report, c.report) << c.label << ", chunks of " << chunk << ", reads of " << step;
        ASSERT_EQ(outcome.result.our_bytes, static_cast<std::int64_t>(ours.size())) << c.label;
        ASSERT_EQ(outcome.result.trusted_bytes, static_cast<std::int64_t>(trusted.size())) << c.label;
        ASSERT_EQ(outcome.result.lines_missing, c.lines_missing) << c.label;
        ASSERT_EQ(outcome.result.lines_beyond, c.lines_beyond) << c.label;
      }
    }
  }
}

// The ident may hold line ends of its own, and a count of no values makes
// every row one empty line: the lines still follow from the header.
TEST(StreamComparer, TakesItsLinesFromTheHeaderNotFromTheLineEnds) {
  SmallGrid grid;
  grid.ident = "TESTASC.GRD\r\nbroken ident";
  grid.col_count = -5;
  const std::string ours = grid.output();
  ASSERT_EQ(ours.size(), 140U + 3 * 2);

  const Case cases[] = {
      {"the same bytes", [](const std::string& o) { return o; }, true, ""},
      {"an empty row line with something in it",
       [](const std::string& o) { return std::string(o).insert(142, "    1.000000"); }, false,
       "  line 4 (row 2, no values): the trusted line has 12 characters and ends in CR LF, ours 0\n"
       "    trusted \"    1.000000\"\n"
       "    ours    \"\"\n"
       "  lengths differ: trusted 158 bytes in 5 lines, ours 146 bytes in 5 lines; "
       "they part at line 4 (row 2, no values)\n"},
      {"the ident's own line end lost",
       [](const std::string& o) { return std::string(o).replace(11, 2, "  "); }, false,
       "  line 1 (header line 1), ident: trusted \"TESTASC.GRD  broken ident" + std::string(31, ' ') +
           "\", ours \"TESTASC.GRD\\r\\nbroken ident" + std::string(31, ' ') + "\"\n"},
  };
  for (const Case& c : cases) {
    const std::string trusted = c.trusted(ours);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{13}, ours.size()}) {
      const Outcome outcome = compare_outputs(grid, ours, trusted, c.max_differences, chunk, 3);
      EXPECT_EQ(outcome.result.same, c.same) << c.label << ", chunks of " << chunk;
      EXPECT_EQ(outcome.report, c.report) << c.label << ", chunks of " << chunk;
    }
  }
}

}  // namespace
}  // namespace grid2asc::testing
