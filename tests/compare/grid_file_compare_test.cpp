// The comparison on the real conversion's output, with the trusted file and
// the grid's values read through the platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compare/difference_text.h"
#include "compare/file_sources.h"
#include "compare/stream_comparer.h"
#include "fields/field_format.h"
#include "support/program_run.h"

namespace grid2asc::testing {
namespace {

using compare::Difference;
using compare::GridFileValues;
using compare::PlatformFile;
using compare::StreamComparer;

class KeptDifferences : public compare::DifferenceSink {
 public:
  void difference(const Difference& found) override { differences.push_back(found); }
  std::vector<Difference> differences;
};

// Converts a grid of every kind of bit pattern (NaNs, infinities,
// subnormals), full rows of 461 values.
struct ConvertedGrid {
  MemoryPlatform system;
  gridgen::GridDescription grid;
  std::string output;

  ConvertedGrid() {
    grid.ident = "KOLBANDE.94 every bit pattern";
    grid.col_count = 461;
    grid.row_count = 5;
    grid.pattern.kind = gridgen::PatternKind::random_bits;
    grid.pattern.seed = 15;
    prepare_run(system, "KOLBANDE.94", grid, "KOLBANDE.94\r\n");
    EXPECT_EQ(run_grid2asc(system), 0);
    output = system.file_text("KOLBASCE.94");
  }

  compare::CompareResult compare_with(const std::string& trusted, KeptDifferences& sink) {
    system.add_file("trusted/KOLBASCE.94", trusted);
    const platform::OpenResult opened = PlatformFile::open(system, "trusted/KOLBASCE.94");
    EXPECT_EQ(opened.error, platform::SysError::none);
    PlatformFile file(system, opened.handle);
    GridFileValues values(system, "KOLBANDE.94");
    StreamComparer comparer(file, &values, sink);
    // In the unit's own 1024-byte writes, as the run hands them over.
    for (std::size_t at = 0; at < output.size(); at += 1024) {
      comparer.take(reinterpret_cast<const unsigned char*>(output.data() + at),
                    std::min<std::size_t>(1024, output.size() - at));
    }
    return comparer.finish();
  }
};

TEST(GridFileCompare, AFileTheSameAsOursIsTheSame) {
  ConvertedGrid converted;
  KeptDifferences sink;
  const compare::CompareResult result = converted.compare_with(converted.output, sink);
  EXPECT_TRUE(result.same);
  EXPECT_TRUE(sink.differences.empty());
  EXPECT_EQ(result.our_lines, 2 + 5 * 77);
  EXPECT_EQ(result.trusted_bytes, static_cast<std::int64_t>(converted.output.size()));
}

// Each differing field carries the real the grid file holds in its place:
// the one our field is the text of.
TEST(GridFileCompare, ADifferingFieldShowsTheRealBehindIt) {
  struct Place {
    std::int64_t row;
    int value;
  };
  const Place places[] = {{1, 1}, {3, 200}, {4, 461}, {5, 457}};
  ConvertedGrid converted;
  std::string trusted = converted.output;
  const std::size_t row_bytes = 76 * 74 + 5 * 12 + 2;
  for (const Place& place : places) {
    const int index = place.value - 1;
    const std::size_t at = 140 + static_cast<std::size_t>(place.row - 1) * row_bytes +
                           static_cast<std::size_t>(index / 6) * 74 +
                           static_cast<std::size_t>(index % 6) * 12;
    trusted.replace(at, 12, "   -0.000000");
  }
  KeptDifferences sink;
  const compare::CompareResult result = converted.compare_with(trusted, sink);
  EXPECT_FALSE(result.same);
  ASSERT_EQ(sink.differences.size(), std::size(places));
  for (std::size_t k = 0; k < std::size(places); ++k) {
    const Difference& found = sink.differences[k];
    ASSERT_EQ(found.field_count, 1);
    EXPECT_EQ(found.place.row, places[k].row);
    EXPECT_EQ(found.fields[0].field.value, places[k].value);
    ASSERT_TRUE(found.fields[0].bits.has_value());
    const std::uint32_t bits = gridgen::value_bits(converted.grid, places[k].row, places[k].value);
    EXPECT_EQ(*found.fields[0].bits, bits) << compare::describe_place(found.place);
    char field[12];
    fields::format_fixed_field(bits, 12, 6, field);
    EXPECT_EQ(std::string(found.fields[0].ours.data(), found.fields[0].ours.data() + 12),
              std::string(field, 12));
  }
  EXPECT_EQ(sink.differences[2].place.first_value, 457);
  EXPECT_EQ(sink.differences[2].place.last_value, 461);
}

TEST(GridFileCompare, AnUnreadableGridLeavesTheRealOut) {
  ConvertedGrid converted;
  std::string trusted = converted.output;
  trusted.replace(140, 12, "   -0.000000");
  converted.system.add_file("KOLBANDE.94", std::string_view("short"));
  KeptDifferences sink;
  converted.compare_with(trusted, sink);
  ASSERT_EQ(sink.differences.size(), 1U);
  EXPECT_FALSE(sink.differences[0].fields[0].bits.has_value());
}

TEST(GridFileCompare, OurOutputEndingInsideALineIsAFaultOfTheCaller) {
  MemoryPlatform system;
  system.add_file("t", std::string_view(""));
  const platform::OpenResult opened = PlatformFile::open(system, "t");
  PlatformFile file(system, opened.handle);
  KeptDifferences sink;
  StreamComparer comparer(file, nullptr, sink);
  comparer.take(reinterpret_cast<const unsigned char*>("abc"), 3);
  EXPECT_THROW(comparer.finish(), std::logic_error);
}

}  // namespace
}  // namespace grid2asc::testing
