#include "gridfiles/formatted_write.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "gridfiles/field_format.h"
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
  char scratch[MAX_FIELD_WIDTH];
  format_fixed_field(bits, field.width, field.decimals, scratch);
  append(scratch, field.width);
  return *this;
}

void FormattedWrite::finish() {
  cursor_.finish(*this);
  record_break();
}

// Characters go into the unit's buffer; a full buffer is handed to the file
// system as one write when more characters come.
void FormattedWrite::append(const char* data, std::size_t size) {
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

}  // namespace grid2asc::gridfiles
