// A formatted file unit's output: characters into the unit's buffer, the
// end of a line, and the buffer handed to the system.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "units/unit_record.h"

namespace grid2asc::units {

struct Runtime;

// The end of a line (a record) in a formatted file.
inline constexpr std::string_view FILE_LINE_END = "\r\n";

// Writes the bytes in the unit's buffer to its file. The buffer is marked
// empty first: when the write fails, its bytes are gone.
void write_out_buffer(Runtime& runtime, UnitRecord& unit);

// Writes all `size` bytes, retrying after a short write; a write that
// stores nothing raises the failure that fits its cause.
void write_all(Runtime& runtime, platform::Handle handle, const unsigned char* data, std::size_t size);

// `size` characters into the unit's buffer, a full buffer handed to the
// system as one write (write_out_buffer) whenever more characters come.
void append_across_buffers(Runtime& runtime, UnitRecord& unit, const char* data, std::size_t size);

// Where append_in_bulk hands the bytes that go to the system: a writer
// that writes them in order, after the unit's buffer is marked empty, and
// reports a failure as write_all raises it, when it must. The buffer's own
// bytes are gone once `send` returns; the caller's (`lasting`) stay where
// they are as long as the caller has said.
class BulkSender {
 public:
  virtual void send(const unsigned char* data, std::size_t size, bool lasting) = 0;

 protected:
  ~BulkSender() = default;
};

// The same bytes to the system in the same order, and the same left in the
// buffer, but in as few writes as can be: the buffer's bytes, then `data`
// itself, not copied through the buffer. For text composed elsewhere in
// large pieces. With a sender, the bytes go to it instead of straight to
// write_all. `room_before` bytes before `data` may be written over: where
// the buffer's bytes fit there, they are put before the caller's and both
// go to the system in one piece, one write for what would take two.
void append_in_bulk(Runtime& runtime, UnitRecord& unit, const char* data, std::size_t size,
                    BulkSender* sender = nullptr, std::size_t room_before = 0);

// The same, in one copy when the buffer has room for them.
inline void append_to_buffer(Runtime& runtime, UnitRecord& unit, const char* data, std::size_t size) {
  if (unit.buffer_size - unit.fill >= size) {
    std::memcpy(unit.buffer + unit.fill, data, size);
    unit.fill += size;
    return;
  }
  append_across_buffers(runtime, unit, data, size);
}

}  // namespace grid2asc::units
