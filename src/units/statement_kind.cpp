#include "units/statement_kind.h"

namespace grid2asc::units {

std::string_view statement_text(StatementKind kind) {
  switch (kind) {
    case StatementKind::close: return ": CLOSE(";
    case StatementKind::write: return ": WRITE(";
    case StatementKind::end_file: return ": ENDFILE(";
    case StatementKind::inquire: return ": INQUIRE(";
    case StatementKind::locking: return ": LOCKING(";
    case StatementKind::open: return ": OPEN(";
    case StatementKind::read: return ": READ(";
    case StatementKind::rewind: return ": REWIND(";
    case StatementKind::backspace: return ": BACKSPACE(";
    case StatementKind::eof_query: return ": EOF(";
    case StatementKind::debug: return ": $DEBUG\r\n- ";
    case StatementKind::allocate: return ": ALLOCATE\r\n- ";
    case StatementKind::deallocate: return ": DEALLOCATE\r\n- ";
    case StatementKind::begin_thread: return ": BEGINTHREAD\r\n- ";
    case StatementKind::start_up: return "\r\n- ";
  }
  return {};
}

bool carries_file(StatementKind kind) {
  switch (kind) {
    case StatementKind::debug:
    case StatementKind::allocate:
    case StatementKind::deallocate:
    case StatementKind::begin_thread:
    case StatementKind::start_up: return false;
    default: return true;
  }
}

}  // namespace grid2asc::units
