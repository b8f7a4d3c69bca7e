// The kind of the operation running, which the error report names.
#pragma once

#include <string_view>

namespace grid2asc::units {

enum class StatementKind {
  close,
  write,
  end_file,
  inquire,
  locking,
  open,
  read,
  rewind,
  backspace,
  eof_query,
  debug,
  allocate,
  deallocate,
  begin_thread,
  start_up,
};

// The text that follows the error number in a report.
std::string_view statement_text(StatementKind kind);

// Whether the report names a file after the statement text.
bool carries_file(StatementKind kind);

}  // namespace grid2asc::units
