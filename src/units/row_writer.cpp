#include "units/row_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fields/field_format.h"
#include "fields/row_fields.h"
#include "units/file_output.h"
#include "units/unit_record.h"

namespace grid2asc::units {
namespace {

using fields::format_fixed_field;
using fields::format_row_fields;
using fields::MAX_FIELD_WIDTH;
namespace row_fields = fields::row_fields;

// The field the row kernels render, and the line of them they take at once.
constexpr std::size_t ROW_FIELD_WIDTH = 12;
constexpr std::size_t ROW_FIELD_DECIMALS = 6;
constexpr std::size_t KERNEL_LINE_FIELDS = 6;
constexpr std::size_t KERNEL_LINE_SIZE = ROW_FIELD_WIDTH * KERNEL_LINE_FIELDS;

bool is_row_field(const LayoutItem& field) {
  return field.width == ROW_FIELD_WIDTH && field.decimals == ROW_FIELD_DECIMALS;
}

// Two whole lines of six row fields with their line end between them, when
// the processor takes them at once; the cursor at the start of a pass of
// six fields. Straight into the buffer where it has room for them, composed
// apart and copied where it fills on the way. False, having written
// nothing, otherwise.
bool put_two_kernel_lines(Runtime& runtime, UnitRecord& unit, LayoutCursor& cursor,
                          std::span<const float, 2 * KERNEL_LINE_FIELDS> values) {
  constexpr std::size_t SIZE = 2 * KERNEL_LINE_SIZE + FILE_LINE_END.size();
  if (unit.buffer_size - unit.fill >= SIZE) {
    char* out = reinterpret_cast<char*>(unit.buffer + unit.fill);
    if (!row_fields::format_two_lines(values, FILE_LINE_END.size(), out)) return false;
    std::memcpy(out + KERNEL_LINE_SIZE, FILE_LINE_END.data(), FILE_LINE_END.size());
    unit.fill += SIZE;
  } else {
    char scratch[SIZE];
    if (!row_fields::format_two_lines(values, FILE_LINE_END.size(), scratch)) return false;
    std::memcpy(scratch + KERNEL_LINE_SIZE, FILE_LINE_END.data(), FILE_LINE_END.size());
    append_to_buffer(runtime, unit, scratch, SIZE);
  }
  cursor.take_fields(KERNEL_LINE_FIELDS);
  cursor.start_next_pass();
  cursor.take_fields(KERNEL_LINE_FIELDS);
  return true;
}

// The fields of `values`, all in the current pass.
void put_fields(Runtime& runtime, UnitRecord& unit, const LayoutItem& field, std::span<const float> values) {
  const std::size_t width = field.width;
  if (unit.buffer_size - unit.fill >= values.size() * width) {
    // Each field stored once, straight into the buffer.
    char* out = reinterpret_cast<char*>(unit.buffer + unit.fill);
    if (is_row_field(field)) {
      format_row_fields(values, out);
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) {
        format_fixed_field(values[i], field.width, field.decimals, out + width * i);
      }
    }
    unit.fill += values.size() * width;
    return;
  }
  // The buffer fills on the way: composed apart, then copied.
  if (is_row_field(field) && values.size() <= KERNEL_LINE_FIELDS) {
    char scratch[KERNEL_LINE_SIZE];
    format_row_fields(values, scratch);
    append_to_buffer(runtime, unit, scratch, values.size() * width);
    return;
  }
  for (const float value : values) {
    char scratch[MAX_FIELD_WIDTH];
    format_fixed_field(value, field.width, field.decimals, scratch);
    append_to_buffer(runtime, unit, scratch, width);
  }
}

}  // namespace

void write_row_values(Runtime& runtime, UnitRecord& unit, LayoutCursor& cursor, const LayoutItem& field,
                      std::span<const float> values) {
  const bool kernel_lines = is_row_field(field);
  while (!values.empty()) {
    if (cursor.fields_left() == 0) {
      // The layout's fields are used up and a value remains: the line ends.
      append_to_buffer(runtime, unit, FILE_LINE_END.data(), FILE_LINE_END.size());
      cursor.start_next_pass();
    }
    const std::size_t pass = cursor.fields_left();
    if (kernel_lines && pass == KERNEL_LINE_FIELDS && values.size() >= 2 * KERNEL_LINE_FIELDS &&
        put_two_kernel_lines(runtime, unit, cursor, values.first<2 * KERNEL_LINE_FIELDS>())) {
      values = values.subspan(2 * KERNEL_LINE_FIELDS);
      continue;
    }
    const std::size_t count = std::min(values.size(), pass);
    put_fields(runtime, unit, field, values.first(count));
    cursor.take_fields(count);
    values = values.subspan(count);
  }
}

}  // namespace grid2asc::units
