#include "units/file_output.h"

#include <cstring>
#include <string>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {

void write_out_buffer(Runtime& runtime, UnitRecord& unit) {
  const std::size_t size = unit.fill;
  unit.fill = 0;
  if (size == 0) return;
  if (unit.sink != nullptr) {
    unit.sink->take(unit.buffer, size);
  } else {
    write_all(runtime, unit.handle, unit.buffer, size);
  }
  unit.file_position += static_cast<std::int64_t>(size);
}

void append_across_buffers(Runtime& runtime, UnitRecord& unit, const char* data, std::size_t size) {
  while (size > 0) {
    if (unit.fill == unit.buffer_size) write_out_buffer(runtime, unit);
    const std::size_t room = unit.buffer_size - unit.fill;
    const std::size_t step = size < room ? size : room;
    std::memcpy(unit.buffer + unit.fill, data, step);
    unit.fill += step;
    data += step;
    size -= step;
  }
}

void append_in_bulk(Runtime& runtime, UnitRecord& unit, const char* data, std::size_t size,
                    BulkSender* sender, std::size_t room_before) {
  if (size == 0) return;
  // Memory takes the bytes as they come: there are no writes to spare.
  if (unit.sink != nullptr) {
    append_across_buffers(runtime, unit, data, size);
    return;
  }
  const std::size_t total = unit.fill + size;
  // A full buffer goes to the system only when more characters come: the
  // last buffer's worth stays, full or not, for the next write or the close.
  const std::size_t keep = (total - 1) % unit.buffer_size + 1;
  const std::size_t out = total - keep;  // whole buffers' worth, at least the buffer's own bytes
  if (out > 0) {
    const std::size_t straight = out - unit.fill;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (unit.fill > 0 && unit.fill <= room_before) {
      // The buffer's bytes just before the caller's, written with them.
      auto* joined = const_cast<unsigned char*>(bytes) - unit.fill;
      std::memcpy(joined, unit.buffer, unit.fill);
      const std::size_t buffered = unit.fill;
      unit.fill = 0;
      if (sender == nullptr) {
        write_all(runtime, unit.handle, joined, buffered + straight);
      } else {
        sender->send(joined, buffered + straight, true);
      }
      unit.file_position += static_cast<std::int64_t>(buffered);
    } else if (sender == nullptr) {
      write_out_buffer(runtime, unit);
      write_all(runtime, unit.handle, bytes, straight);
    } else {
      const std::size_t buffered = unit.fill;
      unit.fill = 0;
      unit.file_position += static_cast<std::int64_t>(buffered);
      if (buffered > 0) sender->send(unit.buffer, buffered, false);
      sender->send(bytes, straight, true);
    }
    unit.file_position += static_cast<std::int64_t>(straight);
    data += straight;
    size -= straight;
  }
  std::memcpy(unit.buffer + unit.fill, data, size);
  unit.fill += size;
}

void write_all(Runtime& runtime, platform::Handle handle, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const platform::IoResult result = runtime.platform.write(handle, data, size);
    data += result.count;
    size -= result.count;
    if (size == 0) return;
    if (result.error == platform::SysError::none && result.count > 0) continue;  // short: go on
    switch (result.error) {
      case platform::SysError::none:
      case platform::SysError::device_full: raise_failure(Condition::device_full);
      case platform::SysError::access_denied: raise_failure(Condition::write_refused);
      default:
        raise_failure(Condition::write_refused, "write failed: " + runtime.platform.describe(result.code));
    }
  }
}

}  // namespace grid2asc::units
