// The statement that writes formatted records to a unit of any kind: values
// go through the fields of a layout into text lines ended by CR LF in a
// file's buffer, or into carriage-controlled records on a console-kind unit.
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
class BulkSender;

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
  // them. When the layout is one real field repeated (the row layout) and
  // the unit a file, the row writer (row_writer.h) takes them.
  FormattedWrite& reals(std::span<const float> values);
  // Ends the statement: literals up to the next field, then the line end.
  void finish();

  // Layout sink.
  void literal(std::string_view value) { append(value.data(), value.size()); }
  void record_break();

 private:
  const LayoutItem& next_field(ItemKind kind);
  void append(const char* data, std::size_t size);

  Runtime& runtime_;
  UnitRecord& unit_;
  LayoutCursor cursor_;
  // A unit of the console kind writes carriage-controlled records instead
  // of text lines into its file buffer.
  std::optional<ConsoleRecordWriter> console_records_;
};

// A write statement on a formatted file unit whose lines were composed
// elsewhere, by the same layouts on a unit of the same kind: their bytes as
// the statements themselves would have put them in the buffer.
// With a sender, the bytes that go to the system go to it (append_in_bulk,
// which may also write over `room_before` bytes before `data`).
void write_composed_lines(Runtime& runtime, std::int16_t unit, const char* data, std::size_t size,
                          BulkSender* sender = nullptr, std::size_t room_before = 0);

}  // namespace grid2asc::units
