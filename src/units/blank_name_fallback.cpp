#include "units/blank_name_fallback.h"

#include <charconv>
#include <string_view>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

// The reply less its line end. A terminal here ends a typed line with LF
// alone, a file may end it with CR LF; a reply without any line end loses
// its last two bytes, as one read of a line ending in CR LF would.
std::string_view without_line_end(std::string_view reply) {
  if (reply.ends_with("\r\n")) return reply.substr(0, reply.size() - 2);
  if (reply.ends_with('\n')) return reply.substr(0, reply.size() - 1);
  return reply.size() < 2 ? std::string_view{} : reply.substr(0, reply.size() - 2);
}

void ask_for_name(Runtime& runtime, std::int16_t unit) {
  static constexpr std::string_view PROMPT = "File name missing or blank - please enter file name\r\nUNIT ";
  write_unexamined(runtime, PROMPT.data(), PROMPT.size());
  char digits[8];
  const auto converted = std::to_chars(digits, digits + sizeof digits, unit);
  write_unexamined(runtime, digits, static_cast<std::size_t>(converted.ptr - digits));
  write_unexamined(runtime, "? ", 2);

  unsigned char reply[REPLY_READ_SIZE];
  const platform::IoResult result = runtime.platform.read(platform::STDIN_HANDLE, reply, sizeof reply);
  const std::size_t kept =
      result.error == platform::SysError::none ? drop_trailing_fill(runtime, reply, result.count) : 0;
  if (kept == 0) {
    // Without a reply the prompt would repeat for ever: end the run as a
    // failed console read. A read that keeps no bytes is the end of input,
    // also when it delivered only Ctrl-Z or NUL bytes, which a file
    // delivers again on every read.
    runtime.begin_statement(StatementKind::read, CONSOLE_NAME);
    raise_failure(result.error == platform::SysError::none ? Condition::end_of_file : Condition::read_error);
  }
  // A reply that kept no line end, at a terminal: the rest of the typed
  // line is read and dropped, so that none of it is left for the shell.
  if (reply[kept - 1] != '\n' && runtime.console.input_is_terminal()) discard_rest_of_typed_line(runtime);
  runtime.open_name.assign_trimmed(without_line_end({reinterpret_cast<const char*>(reply), kept}));
}

}  // namespace

void blank_name_fallback(Runtime& runtime, std::int16_t unit) {
  const auto argument_count = runtime.arguments.size();
  if (runtime.next_argument >= 1 && static_cast<std::size_t>(runtime.next_argument) <= argument_count) {
    const std::string& argument = runtime.arguments[static_cast<std::size_t>(runtime.next_argument - 1)];
    ++runtime.next_argument;
    runtime.open_name.assign_trimmed(argument, ARGUMENT_NAME_LIMIT);
    if (!runtime.open_name.empty()) return;
  } else {
    finish_pending_line(runtime);
  }
  while (runtime.open_name.empty()) ask_for_name(runtime, unit);
}

}  // namespace grid2asc::units
