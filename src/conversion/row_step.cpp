#include "conversion/row_step.h"

#include <algorithm>
#include <array>

#include "conversion/grid_header.h"
#include "conversion/layouts.h"
#include "conversion/little_endian.h"
#include "units/formatted_write.h"
#include "units/open_close.h"
#include "units/record_reader.h"
#include "units/runtime.h"

namespace grid2asc::conversion {

std::size_t stored_row_values(std::int32_t col_count) {
  const auto n = static_cast<std::size_t>(col_count > 0 ? col_count : 0);
  return std::min(n, MAX_ROW_VALUES);
}

void read_row(units::Runtime& runtime, std::int32_t col_count, std::int64_t record_number, std::int32_t& lead,
              std::span<float> values) {
  const auto n = static_cast<std::size_t>(col_count > 0 ? col_count : 0);
  // The list asks for 4 + 4 n bytes; beyond 461 values the record runs out
  // before anything is stored past the last of `values`.
  const std::size_t stored = stored_row_values(col_count);
  const std::array destinations{
      units::Destination{&lead, 4},
      units::Destination{values.data(), 4 * stored},
      units::Destination{nullptr, 4 * (n - stored)},
  };
  units::read_record(runtime, INPUT_UNIT, record_number, destinations);
  from_little_endian(lead);
  from_little_endian(values.first(stored));
}

void write_row(units::Runtime& runtime, std::span<const float> values) {
  units::FormattedWrite write(runtime, OUTPUT_UNIT, ROW_LAYOUT);
  write.reals(values);
  write.finish();
}

void open_output(units::Runtime& runtime, std::string_view name, std::optional<std::int64_t> block_size) {
  units::OpenSettings output;
  output.block_size = block_size;
  output.form = units::FormSetting::formatted;
  output.status = units::StatusSetting::new_file;
  units::open_unit(runtime, OUTPUT_UNIT, name, output);
}

}  // namespace grid2asc::conversion
