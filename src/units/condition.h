// The failure conditions a statement can raise, each with its error number
// (6000 + code, shown as F and four digits) and its cause text.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace grid2asc::units {

// Every condition in one row: its name, its error number and the one-line
// text naming it, in the order of their numbers. The enumeration and the
// table below are both made from these rows, so no condition can be
// without its number or its text.
#define GRID2ASC_CONDITION_TABLE(ROW)                                                       \
  /* a device opened with a kind it does not take */                                        \
  ROW(device_name_kind, 6202, "device name used with a record kind a device does not take") \
  /* a connected file reopened with another record kind */                                  \
  ROW(reopen_other_kind, 6209, "file already connected with another record kind")           \
  /* KEEP asked when closing a scratch unit */                                              \
  ROW(keep_scratch, 6300, "KEEP illegal for scratch file")                                  \
  /* status SCRATCH given together with a name */                                           \
  ROW(scratch_with_name, 6301, "SCRATCH illegal for named file")                            \
  /* a record number below 1, or one whose record lies beyond any file offset */            \
  ROW(record_number_range, 6311, "record number out of range")                              \
  /* the unit number that marks a free entry */                                             \
  ROW(free_unit_number, 6314, "unit number -32768 not allowed")                             \
  /* a record length outside 1 to 65530 */                                                  \
  ROW(record_length_range, 6315, "record length out of range")                              \
  /* deleting the file at close refused */                                                  \
  ROW(delete_refused, 6404, "file deletion refused: permission denied")                     \
  /* a terminal line filling the console buffer */                                          \
  ROW(overlong_terminal_line, 6407, "terminal line too long")                               \
  /* the system rejects the open as invalid */                                              \
  ROW(invalid_request, 6412, "open request rejected as invalid")                            \
  /* the file is connected to another unit */                                               \
  ROW(file_connected, 6413, "file already connected to another unit")                       \
  /* the system refuses access to the file */                                               \
  ROW(access_refused, 6414, "access to file denied")                                        \
  /* the file already exists, for status NEW */                                             \
  ROW(file_exists, 6415, "file already exists")                                             \
  /* the file, or a directory on its path, is missing */                                    \
  ROW(file_not_found, 6416, "file not found")                                               \
  /* the system has no handle left */                                                       \
  ROW(too_many_open_files, 6417, "too many open files")                                     \
  /* all 20 unit entries are in use */                                                      \
  ROW(unit_table_full, 6418, "too many units connected")                                    \
  /* the system refuses a write */                                                          \
  ROW(write_refused, 6421, "write refused: permission denied")                              \
  /* a write stores nothing: the device is full */                                          \
  ROW(device_full, 6422, "no space left on device")                                         \
  /* the system reports an error on a read */                                               \
  ROW(read_error, 6500, "read error")                                                       \
  /* end of input, or a record not wholly present */                                        \
  ROW(end_of_file, 6501, "end of file encountered")                                         \
  /* the destinations need more than the record holds */                                    \
  ROW(list_longer_than_record, 6508, "more data requested than the record holds")           \
  /* no memory for a unit record, name or buffer */                                         \
  ROW(no_memory, 6700, "insufficient memory")                                               \
  /* no unique scratch file name can be made */                                             \
  ROW(no_scratch_name, 6701, "no unique scratch file name can be made")                     \
  /* a fault of the program itself: an exception that is no run failure */                  \
  ROW(internal_error, 6999, "internal error")

// A condition's value is its error number.
enum class Condition : int {
#define GRID2ASC_CONDITION_NAME(name, number, cause) name = (number),
  GRID2ASC_CONDITION_TABLE(GRID2ASC_CONDITION_NAME)
#undef GRID2ASC_CONDITION_NAME
};

struct ConditionRow {
  Condition condition;
  std::string_view cause;
};

inline constexpr std::array CONDITION_TABLE{
#define GRID2ASC_CONDITION_ROW(name, number, cause) ConditionRow{Condition::name, cause},
    GRID2ASC_CONDITION_TABLE(GRID2ASC_CONDITION_ROW)
#undef GRID2ASC_CONDITION_ROW
};

// The error number shown in a report, 6000 + code.
constexpr int error_number(Condition condition) { return static_cast<int>(condition); }

// The one-line text naming the condition; empty for a value that is no
// condition of the table.
constexpr std::string_view cause_text(Condition condition) {
  for (const ConditionRow& row : CONDITION_TABLE) {
    if (row.condition == condition) return row.cause;
  }
  return {};
}

// Each row's number is a four-digit F number of its own (the rows ascend, so
// no two share one), and its text is one line, not empty.
static_assert(std::ranges::all_of(CONDITION_TABLE, [](const ConditionRow& row) {
  return error_number(row.condition) >= 6000 && error_number(row.condition) <= 6999 && !row.cause.empty() &&
         row.cause.find_first_of("\r\n") == std::string_view::npos;
}));
static_assert(std::ranges::adjacent_find(CONDITION_TABLE, [](const ConditionRow& a, const ConditionRow& b) {
                return error_number(a.condition) >= error_number(b.condition);
              }) == CONDITION_TABLE.end());

}  // namespace grid2asc::units
