// The console write statement: the records of a layout on standard output.
// The first character of each record is its carriage-control character,
// which picks the line-end sequence written in front of the record's text.
#pragma once

#include <span>
#include <string_view>

#include "units/console_record.h"
#include "units/layout.h"

namespace grid2asc::units {

struct Runtime;

class ConsoleWrite {
 public:
  ConsoleWrite(Runtime& runtime, Layout layout);
  ConsoleWrite(const ConsoleWrite&) = delete;
  ConsoleWrite& operator=(const ConsoleWrite&) = delete;

  // The value of the next text field: all its characters, as they are.
  ConsoleWrite& text(std::span<const unsigned char> value);
  ConsoleWrite& text(std::string_view value);
  // Ends the statement: the rest of the layout's literals, then the record.
  void finish();

  // Layout sink.
  void literal(std::string_view value) { records_.append(value.data(), value.size()); }
  void record_break() { records_.end_record(); }

 private:
  ConsoleRecordWriter records_;
  LayoutCursor cursor_;
};

// A console write of a layout that holds literals only.
void console_write(Runtime& runtime, Layout layout);

}  // namespace grid2asc::units
