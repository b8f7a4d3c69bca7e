#include "batch/run/row_formatter.h"

#include <new>

#include "conversion/row_step.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/sink_unit.h"

namespace grid2asc::batch {

void RowFormatter::TextSink::take(const unsigned char* data, std::size_t size) {
  text->insert(text->end(), reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
}

RowFormatter::RowFormatter() : runtime_(platform_) {
  // The connection makes the unit's record and buffer and fails for nothing
  // else. The largest buffer a unit takes: whole rows go straight into it,
  // and out in few pieces.
  try {
    units::connect_to_sink(runtime_, conversion::OUTPUT_UNIT, "rows", static_cast<std::size_t>(units::MAX_BLOCK_SIZE),
                           sink_);
  } catch (const units::RunFailure&) {
    throw std::bad_alloc();
  }
}

void RowFormatter::compose(std::span<const float> values, std::size_t row_values, std::size_t rows,
                           std::vector<char>& text) {
  sink_.text = &text;
  for (std::size_t row = 0; row < rows; ++row) {
    conversion::write_row(runtime_, values.subspan(row * row_values, row_values));
  }
  // The last lines, still in the unit's buffer.
  units::write_out_buffer(runtime_, units::connected_unit(runtime_, conversion::OUTPUT_UNIT));
  sink_.text = nullptr;
}

}  // namespace grid2asc::batch
