#include "units/formatted_write.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "fields/field_format.h"
#include "fields/row_fields.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/runtime.h"

namespace grid2asc::units {

namespace {

using fields::format_fixed_field;
using fields::format_integer_field;
using fields::format_row_fields;
using fields::format_text_field;
using fields::MAX_FIELD_WIDTH;
namespace row_fields = fields::row_fields;

// The end of a line in a file.
constexpr std::string_view LINE_END = "\r\n";

// The fields of a line of the row layout (width 12, 6 decimals), and their
// characters.
constexpr std::size_t ROW_LINE_FIELDS = 6;
constexpr std::size_t ROW_LINE_SIZE = 12 * ROW_LINE_FIELDS;

}  // namespace

FormattedWrite::FormattedWrite(Runtime& runtime, std::int16_t unit, Layout layout)
    : runtime_(runtime), unit_(connected_unit(runtime, unit)), cursor_(layout) {
  runtime_.begin_statement(StatementKind::write, unit_.stored_name());
  if (unit_.kind != RecordKind::console) {
    unit_.writing = true;
  } else if (unit_.console_like) {
    // CON and USER: the statement reaches the console connections.
    console_records_.emplace(runtime_, runtime_.console.output_side(), platform::STDOUT_HANDLE);
  } else {
    unit_.device_line.buffer = unit_.buffer;
    unit_.device_line.handle = unit_.handle;
    console_records_.emplace(runtime_, unit_.device_line, unit_.handle);
  }
}

// Characters go into the unit's buffer; a full buffer is handed to the file
// system as one write when more characters come.
inline void FormattedWrite::append(const char* data, std::size_t size) {
  if (!console_records_ && unit_.buffer_size - unit_.fill >= size) {
    std::memcpy(unit_.buffer + unit_.fill, data, size);
    unit_.fill += size;
    return;
  }
  append_across(data, size);
}

// The same when the characters fill the buffer, or for a console-kind unit.
void FormattedWrite::append_across(const char* data, std::size_t size) {
  if (console_records_) {
    console_records_->append(data, size);
    return;
  }
  while (size > 0) {
    if (unit_.fill == unit_.buffer_size) write_out_buffer(runtime_, unit_);
    const std::size_t room = unit_.buffer_size - unit_.fill;
    const std::size_t step = size < room ? size : room;
    std::memcpy(unit_.buffer + unit_.fill, data, step);
    unit_.fill += step;
    data += step;
    size -= step;
  }
}

void FormattedWrite::record_break() {
  if (!console_records_) {
    append(LINE_END.data(), LINE_END.size());
    return;
  }
  console_records_->end_record();
  if (!unit_.console_like) unit_.writing = unit_.device_line.line_pending;
}

const LayoutItem& FormattedWrite::next_field(ItemKind kind) {
  const LayoutItem& item = cursor_.next_field(*this);
  if (item.kind != kind) throw std::logic_error("value does not match the kind of its field");
  return item;
}

FormattedWrite& FormattedWrite::text(std::span<const unsigned char> value) {
  const LayoutItem& field = next_field(ItemKind::text_field);
  if (field.width == 0) {
    append(reinterpret_cast<const char*>(value.data()), value.size());
  } else {
    char scratch[MAX_FIELD_WIDTH];
    format_text_field(value, field.width, scratch);
    append(scratch, field.width);
  }
  return *this;
}

FormattedWrite& FormattedWrite::integer(std::int32_t value) {
  const LayoutItem& field = next_field(ItemKind::integer_field);
  char scratch[MAX_FIELD_WIDTH];
  format_integer_field(value, field.width, scratch);
  append(scratch, field.width);
  return *this;
}

FormattedWrite& FormattedWrite::real(float value) { return real_bits(std::bit_cast<std::uint32_t>(value)); }

FormattedWrite& FormattedWrite::real_bits(std::uint32_t bits) {
  const LayoutItem& field = next_field(ItemKind::real_field);
  // The field function composes the field in its own scratch and stores it
  // once: straight into the buffer when it has room.
  if (!console_records_ && unit_.buffer_size - unit_.fill >= field.width) {
    format_fixed_field(bits, field.width, field.decimals, reinterpret_cast<char*>(unit_.buffer + unit_.fill));
    unit_.fill += field.width;
  } else {
    char scratch[MAX_FIELD_WIDTH];
    format_fixed_field(bits, field.width, field.decimals, scratch);
    append(scratch, field.width);
  }
  return *this;
}

FormattedWrite& FormattedWrite::reals(std::span<const float> values) {
  const LayoutItem* field = console_records_ ? nullptr : cursor_.repeated_field();
  if (field == nullptr || field->kind != ItemKind::real_field) {
    for (const float value : values) real(value);
    return *this;
  }
  const bool row_setting = field->width == 12 && field->decimals == 6;
  while (!values.empty()) {
    // The layout decides where a line ends: a record break when its fields
    // are used up and a value remains. The rest of the pass in one step.
    cursor_.next_field(*this);
    const std::size_t pass = cursor_.fields_left() + 1;
    if (row_setting && pass == ROW_LINE_FIELDS && values.size() >= 2 * ROW_LINE_FIELDS &&
        put_two_row_lines(values.first<2 * ROW_LINE_FIELDS>())) {
      values = values.subspan(2 * ROW_LINE_FIELDS);
      continue;
    }
    const std::size_t count = std::min(values.size(), pass);
    cursor_.take_fields(count - 1);
    put_reals(values.first(count), *field);
    values = values.subspan(count);
  }
  return *this;
}

// Two passes of a row layout of six fields at once, when the buffer holds
// them and the processor takes them at once (row_fields.h); the first pass
// taken already. The fields go straight into the buffer with room for a
// line end between the lines, where the layout's record break then puts
// its own.
bool FormattedWrite::put_two_row_lines(std::span<const float, 2 * ROW_LINE_FIELDS> values) {
  const std::size_t fill = unit_.fill;
  if (unit_.buffer_size - fill < 2 * ROW_LINE_SIZE + LINE_END.size()) return false;
  if (!row_fields::format_two_lines_avx2(values, LINE_END.size(),
                                         reinterpret_cast<char*>(unit_.buffer + fill))) {
    return false;
  }
  cursor_.take_fields(ROW_LINE_FIELDS - 1);
  unit_.fill = fill + ROW_LINE_SIZE;
  cursor_.next_field(*this);
  if (unit_.fill != fill + ROW_LINE_SIZE + LINE_END.size()) {
    throw std::logic_error("a row layout's pass ends with other than a line end");
  }
  cursor_.take_fields(ROW_LINE_FIELDS - 1);
  unit_.fill += ROW_LINE_SIZE;
  return true;
}

void FormattedWrite::put_reals(std::span<const float> values, const LayoutItem& field) {
  const std::size_t width = field.width;
  const std::size_t fill = unit_.fill;
  if (unit_.buffer_size - fill >= values.size() * width) {
    // Each field stored once, straight into the buffer.
    char* out = reinterpret_cast<char*>(unit_.buffer + fill);
    if (width == 12 && field.decimals == 6) {
      format_row_fields(values, out);
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) {
        format_fixed_field(values[i], field.width, field.decimals, out + width * i);
      }
    }
    unit_.fill = fill + values.size() * width;
    return;
  }
  // The buffer fills on the way: composed apart, then copied.
  if (width == 12 && field.decimals == 6 && values.size() <= ROW_LINE_FIELDS) {
    char scratch[ROW_LINE_SIZE];
    format_row_fields(values, scratch);
    append(scratch, values.size() * width);
    return;
  }
  for (const float value : values) {
    char scratch[MAX_FIELD_WIDTH];
    format_fixed_field(value, field.width, field.decimals, scratch);
    append(scratch, width);
  }
}

void FormattedWrite::finish() {
  cursor_.finish(*this);
  record_break();
}

}  // namespace grid2asc::units
