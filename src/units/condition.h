// The failure conditions a statement can raise, each with its error number
// (6000 + code, shown as F and four digits) and its cause text.
#pragma once

#include <string_view>

namespace grid2asc::units {

enum class Condition : int {
  device_name_kind = 6202,       // a device opened with a kind it does not take
  reopen_other_kind = 6209,      // a connected file reopened with another record kind
  keep_scratch = 6300,           // KEEP asked when closing a scratch unit
  scratch_with_name = 6301,      // status SCRATCH given together with a name
  record_number_range = 6311,    // a record number below 1
  free_unit_number = 6314,       // the unit number that marks a free entry
  record_length_range = 6315,    // a record length outside 1 to 65530
  delete_refused = 6404,         // deleting the file at close refused
  overlong_terminal_line = 6407, // a terminal line filling the console buffer
  invalid_request = 6412,        // the system rejects the open as invalid
  file_connected = 6413,         // the file is connected to another unit
  access_refused = 6414,         // the system refuses access to the file
  file_exists = 6415,            // the file already exists, for status NEW
  file_not_found = 6416,         // the file, or a directory on its path, is missing
  too_many_open_files = 6417,    // the system has no handle left
  unit_table_full = 6418,        // all 20 unit entries are in use
  write_refused = 6421,          // the system refuses a write
  device_full = 6422,            // a write stores nothing: the device is full
  read_error = 6500,             // the system reports an error on a read
  end_of_file = 6501,            // end of input, or a record not wholly present
  list_longer_than_record = 6508,// the destinations need more than the record holds
  no_memory = 6700,              // no memory for a unit record, name or buffer
  no_scratch_name = 6701,        // no unique scratch file name can be made
};

// The error number shown in a report, 6000 + code.
constexpr int error_number(Condition condition) { return static_cast<int>(condition); }

// The one-line text naming the condition.
std::string_view cause_text(Condition condition);

}  // namespace grid2asc::units
