#include "gridfiles/formatted_write.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "gridfiles/field_format.h"
#include "gridfiles/fixed_field_12.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/runtime.h"

namespace grid2asc::gridfiles {

FormattedWrite::FormattedWrite(units::Runtime& runtime, std::int16_t unit, units::Layout layout)
    : runtime_(runtime), unit_(units::connected_unit(runtime, unit)), cursor_(layout) {
  runtime_.begin_statement(units::StatementKind::write, unit_.stored_name());
  if (unit_.kind != units::RecordKind::console) {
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
    if (unit_.fill == unit_.buffer_size) units::write_out_buffer(runtime_, unit_);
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
    append("\r\n", 2);
    return;
  }
  console_records_->end_record();
  if (!unit_.console_like) unit_.writing = unit_.device_line.line_pending;
}

const units::LayoutItem& FormattedWrite::next_field(units::ItemKind kind) {
  const units::LayoutItem& item = cursor_.next_field(*this);
  if (item.kind != kind) throw std::logic_error("value does not match the kind of its field");
  return item;
}

FormattedWrite& FormattedWrite::text(std::span<const unsigned char> value) {
  const units::LayoutItem& field = next_field(units::ItemKind::text_field);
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
  const units::LayoutItem& field = next_field(units::ItemKind::integer_field);
  char scratch[MAX_FIELD_WIDTH];
  format_integer_field(value, field.width, scratch);
  append(scratch, field.width);
  return *this;
}

FormattedWrite& FormattedWrite::real(float value) { return real_bits(std::bit_cast<std::uint32_t>(value)); }

FormattedWrite& FormattedWrite::real_bits(std::uint32_t bits) {
  const units::LayoutItem& field = next_field(units::ItemKind::real_field);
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
  const units::LayoutItem* field = console_records_ ? nullptr : cursor_.repeated_field();
  if (field == nullptr || field->kind != units::ItemKind::real_field) {
    for (const float value : values) real(value);
    return *this;
  }
  while (!values.empty()) {
    // The layout decides where a line ends: a record break when its fields
    // are used up and a value remains. The rest of the pass in one step.
    cursor_.next_field(*this);
    const std::size_t count = std::min(values.size(), cursor_.fields_left() + 1);
    cursor_.take_fields(count - 1);
    put_reals(values.first(count), *field);
    values = values.subspan(count);
  }
  return *this;
}

void FormattedWrite::put_reals(std::span<const float> values, const units::LayoutItem& field) {
  const std::size_t width = field.width;
  const std::size_t fill = unit_.fill;
  if (unit_.buffer_size - fill >= values.size() * width) {
    // Each field stored once, straight into the buffer.
    char* out = reinterpret_cast<char*>(unit_.buffer + fill);
    if (width == 12 && field.decimals == 6) {
      format_fixed_fields_12_6(values, out);
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) {
        format_fixed_field(values[i], field.width, field.decimals, out + width * i);
      }
    }
    unit_.fill = fill + values.size() * width;
    return;
  }
  // The buffer fills on the way: field by field, through a scratch field.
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

}  // namespace grid2asc::gridfiles
