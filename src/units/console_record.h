// Building carriage-controlled records on a console-kind connection: the
// record's text goes out in chunks of at most 132 bytes, the line-end
// sequence its first character picks in front of it, its own line end
// deferred to whatever is written next.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;
struct ConsoleConnection;

class ConsoleRecordWriter {
 public:
  // Records built in `side`'s buffer and written to `handle`.
  ConsoleRecordWriter(Runtime& runtime, ConsoleConnection& side, platform::Handle handle);

  void append(const char* data, std::size_t size);
  // Ends the record: its last chunk goes out and its line end waits.
  void end_record();

 private:
  void write_chunk();
  void write_unexamined(std::string_view bytes);

  Runtime& runtime_;
  ConsoleConnection& side_;
  platform::Handle handle_;
  bool record_has_characters_ = false;
};

}  // namespace grid2asc::units
