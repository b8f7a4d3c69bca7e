#include "units/condition.h"

#include <array>
#include <utility>

namespace grid2asc::units {
namespace {

struct ConditionRow {
  Condition condition;
  std::string_view cause;
};

// Every condition with its cause text; the one place these texts live.
constexpr std::array CONDITION_TABLE{
    ConditionRow{Condition::device_name_kind, "device name used with a record kind a device does not take"},
    ConditionRow{Condition::reopen_other_kind, "file already connected with another record kind"},
    ConditionRow{Condition::keep_scratch, "KEEP illegal for scratch file"},
    ConditionRow{Condition::scratch_with_name, "SCRATCH illegal for named file"},
    ConditionRow{Condition::record_number_range, "record number out of range"},
    ConditionRow{Condition::free_unit_number, "unit number -32768 not allowed"},
    ConditionRow{Condition::record_length_range, "record length out of range"},
    ConditionRow{Condition::delete_refused, "file deletion refused: permission denied"},
    ConditionRow{Condition::overlong_terminal_line, "terminal line too long"},
    ConditionRow{Condition::invalid_request, "open request rejected as invalid"},
    ConditionRow{Condition::file_connected, "file already connected to another unit"},
    ConditionRow{Condition::access_refused, "access to file denied"},
    ConditionRow{Condition::file_exists, "file already exists"},
    ConditionRow{Condition::file_not_found, "file not found"},
    ConditionRow{Condition::too_many_open_files, "too many open files"},
    ConditionRow{Condition::unit_table_full, "too many units connected"},
    ConditionRow{Condition::write_refused, "write refused: permission denied"},
    ConditionRow{Condition::device_full, "no space left on device"},
    ConditionRow{Condition::read_error, "read error"},
    ConditionRow{Condition::end_of_file, "end of file encountered"},
    ConditionRow{Condition::list_longer_than_record, "more data requested than the record holds"},
    ConditionRow{Condition::no_memory, "insufficient memory"},
    ConditionRow{Condition::no_scratch_name, "no unique scratch file name can be made"},
};

}  // namespace

std::string_view cause_text(Condition condition) {
  for (const ConditionRow& row : CONDITION_TABLE) {
    if (row.condition == condition) return row.cause;
  }
  return {};
}

}  // namespace grid2asc::units
