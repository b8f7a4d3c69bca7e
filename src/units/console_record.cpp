#include "units/console_record.h"

#include <cstdint>

#include "units/console.h"
#include "units/file_output.h"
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

CompletedWrite write_completed(platform::Platform& system, platform::Handle handle, const unsigned char* data,
                               std::size_t size) {
  CompletedWrite total;
  while (total.count < size) {
    const platform::IoResult result = system.write(handle, data + total.count, size - total.count);
    total.count += result.count;
    if (result.error != platform::SysError::none || result.count == 0) {
      if (total.count < size) {
        total.error = result.error;
        total.stored_nothing = result.count == 0;
      }
      break;
    }
  }
  return total;
}

ConsoleRecordWriter::ConsoleRecordWriter(Runtime& runtime, ConsoleConnection& side, platform::Handle handle,
                                         ConsoleRecords records)
    : runtime_(runtime), side_(side), handle_(handle), records_(records) {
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

// The console's own line ends are never examined; an output record's are
// part of the output.
void ConsoleRecordWriter::write_line_end(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (records_ == ConsoleRecords::output) {
    write_all(runtime_, handle_, data, bytes.size());
  } else {
    write_completed(runtime_.platform, handle_, data, bytes.size());
  }
}

void ConsoleRecordWriter::write_chunk() {
  const unsigned char* chunk = side_.buffer;
  auto size = static_cast<std::size_t>(side_.position);
  side_.position = 0;
  if (!side_.control_done) {
    write_line_end(line_end_sequence(chunk[0], side_.line_pending));
    ++chunk;
    --size;
    side_.control_done = true;
  }
  if (size == 0) return;
  if (records_ == ConsoleRecords::output) {
    write_all(runtime_, handle_, chunk, size);
    return;
  }
  // Of the dialogue's chunk only a full device (a write that stores nothing)
  // and refused access are examined; any other failure loses the rest and
  // the run goes on. A short write is completed.
  const CompletedWrite result = write_completed(runtime_.platform, handle_, chunk, size);
  if (result.count < size) {
    if (result.error == platform::SysError::device_full && result.stored_nothing) {
      raise_failure(Condition::device_full);
    }
    if (result.error == platform::SysError::access_denied) raise_failure(Condition::write_refused);
  }
}

}  // namespace grid2asc::units
