#include "units/console_write.h"

#include "units/runtime.h"

namespace grid2asc::units {

ConsoleWrite::ConsoleWrite(Runtime& runtime, Layout layout)
    : records_(runtime, runtime.console.output_side(), platform::STDOUT_HANDLE), cursor_(layout) {
  runtime.begin_statement(StatementKind::write, CONSOLE_NAME);
}

ConsoleWrite& ConsoleWrite::text(std::span<const unsigned char> value) {
  cursor_.next_field(*this);
  records_.append(reinterpret_cast<const char*>(value.data()), value.size());
  return *this;
}

ConsoleWrite& ConsoleWrite::text(std::string_view value) {
  return text(std::span(reinterpret_cast<const unsigned char*>(value.data()), value.size()));
}

void ConsoleWrite::finish() {
  cursor_.finish(*this);
  record_break();
}

void console_write(Runtime& runtime, Layout layout) { ConsoleWrite(runtime, layout).finish(); }

}  // namespace grid2asc::units
