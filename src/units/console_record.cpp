#include "units/console_record.h"

#include <cstdint>

#include "units/console.h"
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

ConsoleRecordWriter::ConsoleRecordWriter(Runtime& runtime, ConsoleConnection& side, platform::Handle handle)
    : runtime_(runtime), side_(side), handle_(handle) {
  side_.position = 0;
  side_.last = static_cast<std::int16_t>(CONSOLE_BUFFER_SIZE - 1);
}

void ConsoleRecordWriter::append(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<std::size_t>(side_.position) == CONSOLE_BUFFER_SIZE) write_chunk();
    side_.buffer[side_.position++] = static_cast<unsigned char>(data[i]);
  }
  if (size > 0) record_has_characters_ = true;
}

void ConsoleRecordWriter::end_record() {
  if (!record_has_characters_) append(" ", 1);
  write_chunk();
  side_.line_pending = true;
  side_.control_done = false;
  record_has_characters_ = false;
}

void ConsoleRecordWriter::write_unexamined(std::string_view bytes) {
  if (bytes.empty()) return;
  runtime_.platform.write(handle_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void ConsoleRecordWriter::write_chunk() {
  const unsigned char* chunk = side_.buffer;
  auto size = static_cast<std::size_t>(side_.position);
  side_.position = 0;
  if (!side_.control_done) {
    write_unexamined(line_end_sequence(chunk[0], side_.line_pending));
    ++chunk;
    --size;
    side_.control_done = true;
  }
  if (size == 0) return;
  // Of a chunk's write only a full device and refused access are examined;
  // any other shortfall is lost and the run goes on.
  const platform::IoResult result = runtime_.platform.write(handle_, chunk, size);
  if (result.count < size) {
    if (result.error == platform::SysError::device_full && result.count == 0) {
      raise_failure(Condition::device_full);
    }
    if (result.error == platform::SysError::access_denied) raise_failure(Condition::write_refused);
  }
}

}  // namespace grid2asc::units
