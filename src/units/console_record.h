// Building carriage-controlled records on a console-kind connection: the
// record's text goes out in chunks of at most 132 bytes, the line-end
// sequence its first character picks in front of it, its own line end
// deferred to whatever is written next.
//
// The console's own dialogue examines only what its rules say; the records
// of a formatted write on a console-kind unit (a device opened by name, the
// console as a named unit) are the program's output, and every failing
// write of theirs is reported, as a file's are.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;
struct ConsoleConnection;

// What the records on a connection are.
enum class ConsoleRecords {
  dialogue,  // the console's own: of a chunk's write only a full device and refused access are examined
  output,    // a formatted write's: every failing write is reported
};

class ConsoleRecordWriter {
 public:
  // Records built in `side`'s buffer and written to `handle`.
  ConsoleRecordWriter(Runtime& runtime, ConsoleConnection& side, platform::Handle handle,
                      ConsoleRecords records = ConsoleRecords::dialogue);

  void append(const char* data, std::size_t size);
  // Ends the record: its last chunk goes out and its line end waits.
  void end_record();

 private:
  void write_chunk();
  void write_line_end(std::string_view bytes);

  Runtime& runtime_;
  ConsoleConnection& side_;
  platform::Handle handle_;
  ConsoleRecords records_;
  bool record_has_characters_ = false;
};

// Writes `size` bytes to `handle`, writing the rest again after a short
// write, until all are written or a write fails or moves nothing.
struct CompletedWrite {
  std::size_t count = 0;  // bytes written in all
  // The write that stopped short: its failure, and whether it moved nothing.
  platform::SysError error = platform::SysError::none;
  bool stored_nothing = false;
};
CompletedWrite write_completed(platform::Platform& system, platform::Handle handle, const unsigned char* data,
                               std::size_t size);

}  // namespace grid2asc::units
