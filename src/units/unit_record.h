// The state of one connection: a file or device connected to a unit number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "units/buffer_sink.h"
#include "units/console.h"

namespace grid2asc::units {

enum class RecordKind : std::uint8_t {
  formatted_sequential,  // text lines
  formatted_direct,      // text records of the record length plus CR LF
  unformatted_sequential,
  unformatted_direct,  // binary records of exactly the record length
  binary_sequential,   // a byte stream
  binary_direct,       // byte records of the record length
  console,             // carriage-control text on a device
};

enum class Mode : std::uint8_t { read, write, read_write };

// The default buffer of a file unit.
inline constexpr std::size_t DEFAULT_BLOCK_SIZE = 1024;

struct UnitRecord {
  std::int16_t unit = 0;
  const char* name = nullptr;  // the normalised name as opened, NUL-terminated
  std::size_t name_length = 0;
  platform::Handle handle = -1;
  RecordKind kind = RecordKind::formatted_sequential;
  Mode mode = Mode::read_write;
  platform::Share share = platform::Share::compat;
  std::uint16_t record_length = 0;
  unsigned char* buffer = nullptr;
  std::size_t buffer_size = 0;
  std::size_t fill = 0;            // bytes in the buffer
  std::int64_t file_position = 0;  // where the next system read or write lands
  std::int64_t current_record = 1;
  bool scratch = false;  // deleted when closed without a status
  bool writing = false;  // created by this open, or last transfer a write
  bool written = false;  // a write statement ran on the unit since its open
  bool blank_as_zero = false;
  bool console_like = false;   // formatted on CON or USER: reaches the console
  bool system_handle = false;  // the handle came from the system's open (-1 once closed)
  bool device = false;         // the name is a device name
  bool close_tried = false;    // a close of this unit has begun (and, if it is still
                               // connected, failed)
  // Where the buffer goes when it is full, for a unit connected to memory
  // (sink_unit.h); null for every unit the system holds.
  BufferSink* sink = nullptr;
  // A console-kind device other than the console itself (PRN, ERR) keeps
  // its own record state; its pending line is its writing state.
  ConsoleConnection device_line;

  std::string_view stored_name() const { return {name, name_length}; }
};

}  // namespace grid2asc::units
