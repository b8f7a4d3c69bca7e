// The write of a run of reals at once (FormattedWrite::reals) against the
// same values written one by one: the same bytes in the same system writes,
// whatever the layout, the count, the buffer's fill and the kind of unit.
#include "units/formatted_write.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "support/new_count.h"
#include "units/console.h"
#include "units/layout.h"
#include "units/open_close.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using units::LayoutItem;

constexpr std::array ROW_LAYOUT{
    LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
    LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
};
constexpr std::array FOUR_TO_A_LINE{LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
                                    LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6)};
// Lines of other than the six fields the row kernels take at once: the
// layout, not the kernels, says where a line ends.
constexpr std::array SEVEN_TO_A_LINE{LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
                                     LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
                                     LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
                                     LayoutItem::real_field(12, 6)};
constexpr std::array NARROW_FIELDS{LayoutItem::real_field(9, 2), LayoutItem::real_field(9, 2),
                                   LayoutItem::real_field(9, 2)};
constexpr std::array MIXED_FIELDS{LayoutItem::real_field(12, 6), LayoutItem::real_field(10, 3)};
constexpr std::array WITH_LITERAL{LayoutItem::text("<"), LayoutItem::real_field(6, 2)};
constexpr std::array WITH_BREAK{LayoutItem::real_field(12, 6), LayoutItem::record_break(),
                                LayoutItem::real_field(12, 6)};
constexpr std::array LINE_OF_TEXT{LayoutItem::text_field(0)};

// Values of every kind: typical ones, the edges of the field, values that
// give asterisks, specials, zeros and subnormals, of both signs.
std::vector<float> mixed_values(std::size_t count) {
  static constexpr std::uint32_t EDGES[] = {
      0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x3F7FFFFF, 0x411FFFFF,
      0x47C34FFF, 0x47C35000, 0xC61C3FFF, 0xC61C4000, 0x7F800000, 0xFF800000,
      0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F7FFFFF, 0x3C000000, 0xB4C9539C,
  };
  std::vector<float> values;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245 + 12345;
    if (i % 7 == 3) {
      values.push_back(std::bit_cast<float>(EDGES[(state >> 8) % std::size(EDGES)]));
    } else {
      values.push_back(static_cast<float>(static_cast<int>(state >> 9) - (1 << 22)) / 4096.0F);
    }
  }
  return values;
}

enum class Way { one_by_one, at_once };

// One run: a file (or PRN) opened on unit 21, `lead` bytes of text in a
// line of their own, then one statement with `values`, then the close.
struct WriteRun {
  WriteRun(const char* name, units::Layout layout, const std::vector<float>& values, std::size_t lead,
           Way way) {
    units::console_set_up(runtime);
    units::OpenSettings settings;
    settings.form = units::FormSetting::formatted;
    if (std::string_view(name) != "PRN") settings.status = units::StatusSetting::new_file;
    units::open_unit(runtime, 21, name, settings);
    if (lead > 0) {
      const std::vector<unsigned char> text(lead, 'x');
      units::FormattedWrite(runtime, 21, LINE_OF_TEXT).text(text).finish();
    }
    units::FormattedWrite write(runtime, 21, layout);
    if (way == Way::at_once) {
      write.reals(values);
    } else {
      for (const float value : values) write.real(value);
    }
    write.finish();
    units::close_unit(runtime, 21, units::CloseStatus::keep);
  }

  std::vector<std::size_t> write_sizes(platform::Handle handle) const {
    std::vector<std::size_t> sizes;
    for (const auto& call : system.calls_of(SysOp::write, handle)) sizes.push_back(call.size);
    return sizes;
  }

  MemoryPlatform system;
  units::Runtime runtime{system};
};

struct RunCase {
  const char* label;
  units::Layout layout;
  std::size_t count;
  std::size_t lead;  // bytes of text before, CR LF not counted
};

class RealsAtOnce : public ::testing::TestWithParam<RunCase> {};

TEST_P(RealsAtOnce, WritesWhatTheValuesOneByOneWrite) {
  const RunCase& c = GetParam();
  const std::vector<float> values = mixed_values(c.count);
  const WriteRun expected("out.txt", c.layout, values, c.lead, Way::one_by_one);
  const WriteRun run("out.txt", c.layout, values, c.lead, Way::at_once);
  ASSERT_TRUE(run.system.has_file("out.txt"));
  EXPECT_EQ(run.system.file_text("out.txt"), expected.system.file_text("out.txt"));
  const platform::Handle handle = run.system.calls_of(SysOp::create_exclusive).at(0).handle;
  EXPECT_EQ(run.write_sizes(handle), expected.write_sizes(handle));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RealsAtOnce,
    ::testing::Values(
        RunCase{"no_values", ROW_LAYOUT, 0, 0}, RunCase{"one_value", ROW_LAYOUT, 1, 0},
        RunCase{"five", ROW_LAYOUT, 5, 0}, RunCase{"one_line", ROW_LAYOUT, 6, 0},
        RunCase{"one_more", ROW_LAYOUT, 7, 0}, RunCase{"two_lines", ROW_LAYOUT, 12, 0},
        RunCase{"a_full_row", ROW_LAYOUT, 461, 0},
        // The buffer fills inside the first line, at each of its fields and at
        // its line end.
        RunCase{"fills_in_first_field", ROW_LAYOUT, 461, 1013},
        RunCase{"fills_between_fields", ROW_LAYOUT, 461, 1010},
        RunCase{"fills_in_last_field", ROW_LAYOUT, 461, 955},
        RunCase{"fills_at_line_end", ROW_LAYOUT, 461, 949}, RunCase{"many_rows_worth", ROW_LAYOUT, 3000, 17},
        RunCase{"four_to_a_line", FOUR_TO_A_LINE, 461, 300},
        RunCase{"seven_to_a_line", SEVEN_TO_A_LINE, 461, 0},
        RunCase{"seven_to_a_line_filling", SEVEN_TO_A_LINE, 461, 1000},
        RunCase{"narrow_fields", NARROW_FIELDS, 461, 100}, RunCase{"mixed_fields", MIXED_FIELDS, 461, 0},
        RunCase{"with_literal", WITH_LITERAL, 461, 0}, RunCase{"with_record_break", WITH_BREAK, 461, 0}),
    [](const ::testing::TestParamInfo<RunCase>& tested) { return std::string(tested.param.label); });

TEST(RealsAtOnceTest, LiteralsAndLineEndsOfTheLayout) {
  const WriteRun run("out.txt", WITH_LITERAL, {1.5F, -2.25F, 3.0F}, 0, Way::at_once);
  EXPECT_EQ(run.system.file_text("out.txt"), "<  1.50\r\n< -2.25\r\n<  3.00\r\n");
}

TEST(RealsAtOnceTest, ConsoleKindUnitGetsTheSameRecords) {
  const std::vector<float> values = mixed_values(40);
  const WriteRun expected("PRN", ROW_LAYOUT, values, 0, Way::one_by_one);
  const WriteRun run("PRN", ROW_LAYOUT, values, 0, Way::at_once);
  EXPECT_FALSE(run.system.writes_to(platform::PRINTER_HANDLE).empty());
  EXPECT_EQ(run.system.writes_to(platform::PRINTER_HANDLE),
            expected.system.writes_to(platform::PRINTER_HANDLE));
}

TEST(RealsAtOnceTest, NothingAllocatedForTheValues) {
  std::size_t allocated[2] = {};
  for (const std::size_t count : {std::size_t{6}, std::size_t{3000}}) {
    const WriteRun run("out.txt", ROW_LAYOUT, mixed_values(count), 0, Way::at_once);
    allocated[count == 6 ? 0 : 1] = run.system.peak_allocated_bytes();
  }
  EXPECT_EQ(allocated[0], allocated[1]);
}

// Not one call of operator new while the values are written, to a file or
// to a console-kind unit: nothing is made for a value, a line or a row.
TEST(RealsAtOnceTest, NoOperatorNewForTheValues) {
  const std::vector<float> values = mixed_values(3000);
  for (const char* name : {"out.txt", "PRN"}) {
    MemoryPlatform system;
    UncountedPlatform uncounted(system);
    units::Runtime runtime(uncounted);
    units::console_set_up(runtime);
    units::OpenSettings settings;
    settings.form = units::FormSetting::formatted;
    units::open_unit(runtime, 21, name, settings);
    {
      units::FormattedWrite write(runtime, 21, ROW_LAYOUT);
      const NewCount count;
      write.reals(values);
      write.finish();
      EXPECT_EQ(count.calls(), 0U) << name;
    }
    units::close_unit(runtime, 21, units::CloseStatus::keep);
  }
}

}  // namespace
}  // namespace grid2asc::testing
