#include "units/console.h"

#include <algorithm>

#include "units/console_record.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char CTRL_Z = 26;

ConsoleConnection* make_connection(Runtime& runtime, platform::Handle handle) {
  auto* connection = allocate_record<ConsoleConnection>(runtime.platform);
  if (connection == nullptr) raise_failure(Condition::no_memory);
  connection->buffer = static_cast<unsigned char*>(runtime.platform.allocate(CONSOLE_BUFFER_SIZE));
  if (connection->buffer == nullptr) {
    release_record(runtime.platform, connection);
    raise_failure(Condition::no_memory);
  }
  connection->handle = handle;
  return connection;
}

void release_connection(Runtime& runtime, ConsoleConnection* connection) {
  if (connection == nullptr) return;
  runtime.platform.release(connection->buffer);
  release_record(runtime.platform, connection);
}

// One fill of the console buffer from standard input.
void fill_buffer(Runtime& runtime, ConsoleConnection& side) {
  const platform::IoResult result =
      runtime.platform.read(platform::STDIN_HANDLE, side.buffer, CONSOLE_BUFFER_SIZE);
  if (result.error != platform::SysError::none) raise_failure(Condition::read_error);
  const std::size_t kept = drop_trailing_fill(runtime, side.buffer, result.count);
  if (kept == 0) {
    side.end_of_input = true;
    raise_failure(Condition::end_of_file);
  }
  std::size_t last = kept - 1;
  if (kept < CONSOLE_BUFFER_SIZE && side.buffer[kept - 1] != LF) {
    side.buffer[kept] = LF;
    last = kept;
  }
  if (kept == CONSOLE_BUFFER_SIZE && side.buffer[kept - 1] != LF && runtime.console.input_is_terminal()) {
    discard_rest_of_typed_line(runtime);
    raise_failure(Condition::overlong_terminal_line);
  }
  // A line that ends with Ctrl-Z just before its line end is the end of input.
  if (kept >= 3 && side.buffer[kept - 3] == CTRL_Z) {
    side.end_of_input = true;
    raise_failure(Condition::end_of_file);
  }
  side.position = 0;
  side.last = static_cast<std::int16_t>(last);
}

unsigned char take_byte(Runtime& runtime, ConsoleConnection& side) {
  if (side.position > side.last) fill_buffer(runtime, side);
  return side.buffer[side.position++];
}

}  // namespace

std::size_t drop_trailing_fill(Runtime& runtime, const unsigned char* data, std::size_t count) {
  std::size_t kept = count;
  while (kept > 0 && (data[kept - 1] == CTRL_Z || data[kept - 1] == 0)) --kept;
  if (kept < count) {
    // Let the next read deliver them again; where standard input cannot be
    // repositioned (a pipe, a terminal) they are simply dropped.
    runtime.platform.seek(platform::STDIN_HANDLE, -static_cast<std::int64_t>(count - kept),
                          platform::Whence::current);
  }
  return kept;
}

void discard_rest_of_typed_line(Runtime& runtime) {
  // A terminal hands over a typed line in pieces of at most the size asked
  // for, the last one ending with the line end. Only what it already holds
  // is read: a line ended by Ctrl-D instead of a line end has no more to
  // come, and a read would wait for the user's next line, which is meant
  // for whatever runs after the program.
  unsigned char rest[CONSOLE_BUFFER_SIZE];
  while (runtime.platform.input_waiting(platform::STDIN_HANDLE)) {
    const platform::IoResult result = runtime.platform.read(platform::STDIN_HANDLE, rest, sizeof rest);
    if (result.error != platform::SysError::none || result.count == 0) return;
    if (std::find(rest, rest + result.count, LF) != rest + result.count) return;
  }
}

void console_set_up(Runtime& runtime) {
  platform::Platform& system = runtime.platform;
  runtime.console.input_is_terminal_ = system.is_terminal(platform::STDIN_HANDLE);
  const bool output_is_terminal = system.is_terminal(platform::STDOUT_HANDLE);
  if (runtime.console.input_is_terminal_ && output_is_terminal) {
    ConsoleConnection* shared = make_connection(runtime, platform::STDOUT_HANDLE);
    runtime.console.input_ = runtime.console.output_ = shared;
  } else {
    runtime.console.input_ = make_connection(runtime, platform::STDIN_HANDLE);
    runtime.console.output_ = make_connection(runtime, platform::STDOUT_HANDLE);
  }
}

void console_release(Runtime& runtime) {
  Console& console = runtime.console;
  if (console.output_ != console.input_) release_connection(runtime, console.input_);
  release_connection(runtime, console.output_);
  console.input_ = console.output_ = nullptr;
}

void write_unexamined(Runtime& runtime, const void* data, std::size_t size) {
  if (size == 0) return;
  write_completed(runtime.platform, platform::STDOUT_HANDLE, static_cast<const unsigned char*>(data), size);
}

void finish_pending_line(Runtime& runtime) {
  if (runtime.console.line_pending()) write_unexamined(runtime, "\r\n", 2);
}

void console_close(Runtime& runtime) {
  if (!runtime.console.is_set_up()) return;
  ConsoleConnection& side = runtime.console.output_side();
  if (side.line_pending) {
    side.line_pending = false;
    write_unexamined(runtime, "\r\n", 2);
  }
}

void console_line_read(Runtime& runtime, std::span<unsigned char> field) {
  runtime.begin_statement(StatementKind::read, CONSOLE_NAME);
  ConsoleConnection& side = runtime.console.input_side();
  if (side.line_pending) {
    // Only the shared connection gets here: end the prompt line before the
    // system waits, and drop the output characters left in the buffer.
    write_unexamined(runtime, "\r\n", 2);
    side.control_done = false;
    side.position = 0;
    side.last = -1;
  }

  std::size_t stored = 0;
  while (stored < field.size()) {
    const unsigned char byte = take_byte(runtime, side);
    if (byte == CR || byte == LF) {
      --side.position;  // the line end stays unread
      break;
    }
    field[stored++] = byte;
  }
  for (std::size_t i = stored; i < field.size(); ++i) field[i] = ' ';

  if (runtime.console.input_is_terminal()) {
    if (side.position == 0 && side.last < 0) fill_buffer(runtime, side);
    side.position = 0;
    side.last = -1;
  } else {
    while (take_byte(runtime, side) != LF) {
    }
  }
  side.line_pending = false;
}

void stop(Runtime& runtime) {
  finish_pending_line(runtime);
  static constexpr char STOP_MESSAGE[] = "Stop - Program terminated.\r\n";
  write_unexamined(runtime, STOP_MESSAGE, sizeof STOP_MESSAGE - 1);
  throw ProcessStop{};
}

}  // namespace grid2asc::units
