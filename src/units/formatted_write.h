// The statement that writes formatted records to a file unit: values go
// through the fields of a layout into text lines ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "units/console_record.h"
#include "units/layout.h"

namespace grid2asc::units {

struct Runtime;
struct UnitRecord;

class FormattedWrite {
 public:
  FormattedWrite(Runtime& runtime, std::int16_t unit, Layout layout);
  FormattedWrite(const FormattedWrite&) = delete;
  FormattedWrite& operator=(const FormattedWrite&) = delete;

  // The next value, into the next field of the layout.
  FormattedWrite& text(std::span<const unsigned char> value);
  FormattedWrite& integer(std::int32_t value);
  FormattedWrite& real(float value);
  FormattedWrite& real_bits(std::uint32_t bits);
  // The values in order, each into the next field, as real() on each of
  // them. When the layout is one real field repeated (the row layout), the
  // field is looked up once per pass of the layout and the fields go
  // straight into a file unit's buffer.
  FormattedWrite& reals(std::span<const float> values);
  // Ends the statement: literals up to the next field, then the line end.
  void finish();

  // Layout sink.
  void literal(std::string_view value) { append(value.data(), value.size()); }
  void record_break();

 private:
  const LayoutItem& next_field(ItemKind kind);
  void append(const char* data, std::size_t size);
  void append_across(const char* data, std::size_t size);
  void put_reals(std::span<const float> values, const LayoutItem& field);
  bool put_two_row_lines(std::span<const float, 12> values);

  Runtime& runtime_;
  UnitRecord& unit_;
  LayoutCursor cursor_;
  // A unit of the console kind writes carriage-controlled records instead
  // of text lines into its file buffer.
  std::optional<ConsoleRecordWriter> console_records_;
};

}  // namespace grid2asc::units
