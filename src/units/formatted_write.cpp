#include "units/formatted_write.h"

#include <bit>
#include <stdexcept>

#include "fields/field_format.h"
#include "units/file_output.h"
#include "units/open_close.h"
#include "units/row_writer.h"
#include "units/runtime.h"

namespace grid2asc::units {

namespace {

using fields::format_fixed_field;
using fields::format_integer_field;
using fields::format_text_field;
using fields::MAX_FIELD_WIDTH;

}  // namespace

FormattedWrite::FormattedWrite(Runtime& runtime, std::int16_t unit, Layout layout)
    : runtime_(runtime), unit_(connected_unit(runtime, unit)), cursor_(layout) {
  runtime_.begin_statement(StatementKind::write, unit_.stored_name());
  unit_.written = true;
  if (unit_.kind != RecordKind::console) {
    unit_.writing = true;
  } else if (unit_.console_like) {
    // CON and USER: the statement reaches the console connections.
    console_records_.emplace(runtime_, runtime_.console.output_side(), platform::STDOUT_HANDLE,
                             ConsoleRecords::output);
  } else {
    unit_.device_line.buffer = unit_.buffer;
    unit_.device_line.handle = unit_.handle;
    console_records_.emplace(runtime_, unit_.device_line, unit_.handle, ConsoleRecords::output);
  }
}

// Characters go into a file unit's buffer, or into a console-kind unit's
// record.
void FormattedWrite::append(const char* data, std::size_t size) {
  if (console_records_) {
    console_records_->append(data, size);
    return;
  }
  append_to_buffer(runtime_, unit_, data, size);
}

void FormattedWrite::record_break() {
  if (!console_records_) {
    append(FILE_LINE_END.data(), FILE_LINE_END.size());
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
  if (field != nullptr && field->kind == ItemKind::real_field) {
    write_row_values(runtime_, unit_, cursor_, *field, values);
    return *this;
  }
  for (const float value : values) real(value);
  return *this;
}

void FormattedWrite::finish() {
  cursor_.finish(*this);
  record_break();
}

void write_composed_lines(Runtime& runtime, std::int16_t unit, const char* data, std::size_t size,
                          BulkSender* sender, std::size_t room_before) {
  UnitRecord& record = connected_unit(runtime, unit);
  runtime.begin_statement(StatementKind::write, record.stored_name());
  if (record.kind == RecordKind::console) throw std::logic_error("composed lines for a console-kind unit");
  record.written = true;
  record.writing = true;
  append_in_bulk(runtime, record, data, size, sender, room_before);
}

}  // namespace grid2asc::units
