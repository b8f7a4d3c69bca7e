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
constexpr std::size_t KERNEL_LINE_FIELDS = row_fields::LINE_FIELDS;
constexpr std::size_t KERNEL_LINE_SIZE = ROW_FIELD_WIDTH * KERNEL_LINE_FIELDS;

bool is_row_field(const LayoutItem& field) {
  return field.width == ROW_FIELD_WIDTH && field.decimals == ROW_FIELD_DECIMALS;
}

// Whole lines of six row fields at once, with their line ends between them,
// when the processor takes them so: the cursor at the start of a pass of
// six fields, and left at the end of the last line's. Straight into the
// buffer where it has room for all of them; otherwise up to a row's worth
// composed apart and copied in. A buffer's worth is a few lines, and each
// write between two of them leaves the kernel's code and constants out of
// the caches: a row at once runs faster, copy and all. The count of values
// written: 0 where the first line holds a value that leaves the kernels.
std::size_t put_kernel_lines(Runtime& runtime, UnitRecord& unit, LayoutCursor& cursor,
                             std::span<const float> values) {
  constexpr std::size_t GAP = FILE_LINE_END.size();
  constexpr std::size_t LINE_SIZE = KERNEL_LINE_SIZE + GAP;
  constexpr std::size_t APART_LINES = 80;  // a row of a grid file holds at most 77
  thread_local char apart[APART_LINES * LINE_SIZE];
  const std::size_t whole = values.size() / KERNEL_LINE_FIELDS;
  // n lines take n line sizes less the line end after the last.
  const bool straight = whole * LINE_SIZE <= unit.buffer_size - unit.fill + GAP;
  const std::size_t asked = straight ? whole : std::min(whole, APART_LINES);
  if (asked == 0) return 0;
  char* const out = straight ? reinterpret_cast<char*>(unit.buffer + unit.fill) : apart;
  const std::size_t written = row_fields::format_lines(values.first(asked * KERNEL_LINE_FIELDS), GAP, out);
  if (written == 0) return 0;
  for (std::size_t line = 0; line + 1 < written; ++line) {
    std::memcpy(out + LINE_SIZE * line + KERNEL_LINE_SIZE, FILE_LINE_END.data(), GAP);
    cursor.take_fields(KERNEL_LINE_FIELDS);
    cursor.start_next_pass();
  }
  cursor.take_fields(KERNEL_LINE_FIELDS);
  const std::size_t size = LINE_SIZE * written - GAP;
  if (straight) {
    unit.fill += size;
  } else {
    append_across_buffers(runtime, unit, apart, size);
  }
  return written * KERNEL_LINE_FIELDS;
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
    if (kernel_lines && pass == KERNEL_LINE_FIELDS) {
      if (const std::size_t written = put_kernel_lines(runtime, unit, cursor, values); written != 0) {
        values = values.subspan(written);
        continue;
      }
    }
    const std::size_t count = std::min(values.size(), pass);
    put_fields(runtime, unit, field, values.first(count));
    cursor.take_fields(count);
    values = values.subspan(count);
  }
}

}  // namespace grid2asc::units
