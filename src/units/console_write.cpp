#include "units/console_write.h"

#include <array>
#include <cstring>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

// The bytes written in front of a record, by its carriage-control character
// and whether the line before it is still waiting for its end.
std::string_view line_end_sequence(unsigned char control, bool line_pending) {
  switch (control) {
    case '1': return "\r\n\f\b \r";
    case '+': return "\r";
    case '0': return line_pending ? "\r\n\r\n" : "\r\n";
    default: return line_pending ? "\r\n" : "";
  }
}

}  // namespace

ConsoleWrite::ConsoleWrite(Runtime& runtime, Layout layout)
    : runtime_(runtime),
      side_((runtime.begin_statement(StatementKind::write, CONSOLE_NAME), runtime.console.output_side())),
      cursor_(layout) {
  side_.position = 0;
  side_.last = static_cast<std::int16_t>(CONSOLE_BUFFER_SIZE - 1);
}

ConsoleWrite& ConsoleWrite::text(std::span<const unsigned char> value) {
  cursor_.next_field(*this);
  append(reinterpret_cast<const char*>(value.data()), value.size());
  return *this;
}

ConsoleWrite& ConsoleWrite::text(std::string_view value) {
  return text(std::span(reinterpret_cast<const unsigned char*>(value.data()), value.size()));
}

void ConsoleWrite::finish() {
  cursor_.finish(*this);
  record_break();
}

void ConsoleWrite::append(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<std::size_t>(side_.position) == CONSOLE_BUFFER_SIZE) write_chunk();
    side_.buffer[side_.position++] = static_cast<unsigned char>(data[i]);
  }
  if (size > 0) record_has_characters_ = true;
}

void ConsoleWrite::record_break() {
  if (!record_has_characters_) append(" ", 1);
  write_chunk();
  side_.line_pending = true;
  side_.control_done = false;
  record_has_characters_ = false;
}

void ConsoleWrite::write_chunk() {
  const unsigned char* chunk = side_.buffer;
  auto size = static_cast<std::size_t>(side_.position);
  side_.position = 0;
  if (!side_.control_done) {
    const std::string_view sequence = line_end_sequence(chunk[0], side_.line_pending);
    write_unexamined(runtime_, sequence.data(), sequence.size());
    ++chunk;
    --size;
    side_.control_done = true;
  }
  if (size == 0) return;
  // Of a chunk's write only a full device and refused access are examined;
  // any other shortfall is lost and the run goes on.
  const platform::IoResult result = runtime_.platform.write(platform::STDOUT_HANDLE, chunk, size);
  if (result.count < size) {
    if (result.error == platform::SysError::device_full && result.count == 0) {
      raise_failure(Condition::device_full);
    }
    if (result.error == platform::SysError::access_denied) raise_failure(Condition::write_refused);
  }
}

void console_write(Runtime& runtime, Layout layout) { ConsoleWrite(runtime, layout).finish(); }

}  // namespace grid2asc::units
