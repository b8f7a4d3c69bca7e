#include "conversion/conversion_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/grid_header.h"
#include "conversion/layouts.h"
#include "conversion/little_endian.h"
#include "conversion/row_step.h"
#include "units/console.h"
#include "units/console_write.h"
#include "units/formatted_write.h"
#include "units/open_close.h"
#include "units/record_reader.h"
#include "units/runtime.h"

namespace grid2asc::conversion {
namespace {

using units::Destination;
using units::FormattedWrite;

// The run's own variables, for the whole run.
struct RunVariables {
  std::array<unsigned char, 40> grid_name{};
  GridHeader header;
  std::int32_t row_lead = 0;
  std::array<float, MAX_ROW_VALUES> row_values{};
  std::int64_t record_number = 0;  // 64-bit: row_count + 1 must not overflow
};

std::string_view as_text(const std::array<unsigned char, 40>& field) {
  return {reinterpret_cast<const char*>(field.data()), field.size()};
}

void read_header(units::Runtime& runtime, RunVariables& run) {
  GridHeader& header = run.header;
  const std::array destinations{
      Destination{header.header_ident.data(), header.header_ident.size()},
      Destination{header.header_label.data(), header.header_label.size()},
      Destination{&header.col_count, 4},
      Destination{&header.row_count, 4},
      Destination{&header.third_count, 4},
      Destination{&header.header_reals[0], 4},
      Destination{&header.header_reals[1], 4},
      Destination{&header.header_reals[2], 4},
      Destination{&header.header_reals[3], 4},
      Destination{&header.header_reals[4], 4},
  };
  units::read_record(runtime, INPUT_UNIT, run.record_number, destinations);
  from_little_endian(header.col_count);
  from_little_endian(header.row_count);
  from_little_endian(header.third_count);
  from_little_endian(std::span<float>(header.header_reals));
}

void write_header(units::Runtime& runtime, const GridHeader& header) {
  FormattedWrite write(runtime, OUTPUT_UNIT, HEADER_LAYOUT);
  write.text(header.header_ident).text(header.header_label);
  write.integer(header.col_count).integer(header.row_count).integer(header.third_count);
  for (float value : header.header_reals) write.real(value);
  write.finish();
}

void convert_row(units::Runtime& runtime, RunVariables& run) {
  read_row(runtime, run.header.col_count, run.record_number, run.row_lead, run.row_values);
  // Here the values fit in `row_values`: a longer list did not fit in the record.
  write_row(runtime, std::span<const float>(run.row_values).first(stored_row_values(run.header.col_count)));
}

void run_steps(units::Runtime& runtime, RowPass* rows) {
  RunVariables run;

  units::console_write(runtime, PROMPT_LAYOUT);
  units::console_line_read(runtime, run.grid_name);

  units::OpenSettings input;
  input.record_length = RECORD_LENGTH;
  input.access = units::AccessSetting::direct;
  input.form = units::FormSetting::unformatted;
  input.status = units::StatusSetting::old_file;
  units::open_unit(runtime, INPUT_UNIT, as_text(run.grid_name), input);

  units::ConsoleWrite(runtime, INPUT_ECHO_LAYOUT).text(run.grid_name).finish();

  // The output name: characters 5 to 7 of the typed name become ASC.
  run.grid_name[4] = 'A';
  run.grid_name[5] = 'S';
  run.grid_name[6] = 'C';

  open_output(runtime, as_text(run.grid_name));

  units::ConsoleWrite(runtime, OUTPUT_ECHO_LAYOUT).text(run.grid_name).finish();

  run.record_number = 1;
  read_header(runtime, run);
  std::copy_n(run.grid_name.begin(), 11, run.header.header_ident.begin());
  write_header(runtime, run.header);

  const std::int32_t row_count = run.header.row_count;
  if (rows != nullptr) {
    rows->convert_rows(runtime, run.header.col_count, row_count);
  } else {
    for (std::int64_t row = 1; row <= row_count; ++row) {
      ++run.record_number;
      convert_row(runtime, run);
    }
  }

  units::close_unit(runtime, INPUT_UNIT, units::CloseStatus::keep);
  units::close_unit(runtime, OUTPUT_UNIT, units::CloseStatus::keep);
  units::console_write(runtime, END_LAYOUT);
  units::stop(runtime);
}

}  // namespace

void conversion_run(units::Runtime& runtime) { run_steps(runtime, nullptr); }

void conversion_run_with(units::Runtime& runtime, RowPass& rows) { run_steps(runtime, &rows); }

}  // namespace grid2asc::conversion
