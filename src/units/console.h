// The console: one shared connection when standard input and standard
// output are both terminals, two separate ones otherwise. Console records
// are written with deferred, carriage-controlled line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;

inline constexpr std::size_t CONSOLE_BUFFER_SIZE = 132;
inline constexpr std::string_view CONSOLE_NAME = "CON";

struct ConsoleConnection {
  platform::Handle handle = platform::STDIN_HANDLE;
  unsigned char* buffer = nullptr;  // CONSOLE_BUFFER_SIZE bytes
  std::int16_t position = 0;        // output: characters held; input: next byte
  std::int16_t last = -1;           // input: last valid byte, -1 when empty
  bool line_pending = false;        // a record's text is out, its line end not
  bool control_done = false;        // the record's carriage control is handled
  bool end_of_input = false;
};

class Console {
 public:
  bool is_set_up() const { return output_ != nullptr; }
  bool is_shared() const { return input_ == output_; }
  bool input_is_terminal() const { return input_is_terminal_; }

  // Select a side: the shared connection takes the handle of the direction.
  ConsoleConnection& output_side() {
    output_->handle = platform::STDOUT_HANDLE;
    return *output_;
  }
  ConsoleConnection& input_side() {
    input_->handle = platform::STDIN_HANDLE;
    return *input_;
  }
  bool line_pending() const { return output_ != nullptr && output_->line_pending; }

 private:
  friend void console_set_up(Runtime& runtime);
  friend void console_release(Runtime& runtime);
  ConsoleConnection* input_ = nullptr;
  ConsoleConnection* output_ = nullptr;
  bool input_is_terminal_ = false;
};

// At start-up: asks which handles are terminals and makes the connections.
void console_set_up(Runtime& runtime);
// At the very end of the process: gives the connections' memory back.
void console_release(Runtime& runtime);

// Writes CR LF when the output side has a line pending; leaves it pending.
void finish_pending_line(Runtime& runtime);
// At process end: ends a pending line with CR LF.
void console_close(Runtime& runtime);

// Fills `field` from one line of standard input: at most its size in bytes,
// blank-padded; the rest of the line is passed over.
void console_line_read(Runtime& runtime, std::span<unsigned char> field);

// Writes the stop message and ends the run with exit status 0.
[[noreturn]] void stop(Runtime& runtime);

// Drops the bytes 26 (Ctrl-Z) and 0 that end what a read of standard input
// delivered and moves the read position back by their number; returns how
// many bytes are kept.
std::size_t drop_trailing_fill(Runtime& runtime, const unsigned char* data, std::size_t count);

// On a terminal, after a read that kept no line end: reads and drops the
// rest of the typed line, up to and including its line end, so that none of
// it is left for whatever reads the terminal next. Reads only what the
// terminal already holds, never waiting for more to be typed; stops early at
// the end of input or a failed read, which is not reported.
void discard_rest_of_typed_line(Runtime& runtime);

// Writes `size` bytes to standard output, ignoring any failure: the writes
// of line-end sequences, prompts and the stop message are never examined.
void write_unexamined(Runtime& runtime, const void* data, std::size_t size);

}  // namespace grid2asc::units
