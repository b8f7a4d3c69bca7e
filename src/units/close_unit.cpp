#include <stdexcept>

#include "units/file_output.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/unit_memory.h"

namespace grid2asc::units {

void close_unit(Runtime& runtime, std::int16_t unit, std::optional<CloseStatus> status) {
  runtime.begin_statement(StatementKind::close);
  if (UnitRecord* record = runtime.units.find(unit)) {
    close_record(runtime, *record, status);
  } else if (is_console_unit(unit)) {
    close_console_unit(runtime, unit);
  }
}

void close_console_unit(Runtime& runtime, std::int16_t unit) {
  // Unit 5 selects the input side, which has a line pending only when it is
  // the shared connection.
  if (unit == CONSOLE_INPUT_UNIT && !runtime.console.is_shared()) return;
  if (!runtime.console.line_pending()) return;
  runtime.console.output_side().line_pending = false;
  write_unexamined(runtime, "\r\n", 2);
}

void close_record(Runtime& runtime, UnitRecord& record, std::optional<CloseStatus> status) {
  runtime.current_name.set(record.stored_name());
  // A unit whose close failed is closed again at process end; what failed
  // the first time is not reported twice.
  const bool retry = record.close_tried;
  record.close_tried = true;
  const CloseStatus resolved = status.value_or(record.scratch ? CloseStatus::remove : CloseStatus::keep);

  // A unit on the console device writes through the console connections:
  // their pending line is its writing state too.
  const bool console_pending = record.console_like && runtime.console.line_pending();
  // Whether the system close can still lose output: where a file system
  // writes late (over a network), the close is where the failure shows.
  const bool output_at_stake = record.writing || record.written || console_pending;
  if (record.writing || console_pending) {
    if (resolved != CloseStatus::remove) write_out_buffer(runtime, record);
    record.writing = false;
    if (console_pending) runtime.console.output_side().line_pending = false;
    if (record.kind == RecordKind::console) {
      // The last record's line end. On a device it is the end of the run's
      // output there, and a failure to write it is reported as any of its
      // writes; on the console it may end the dialogue's own line, whose
      // line ends are never examined.
      const auto* line_end = reinterpret_cast<const unsigned char*>("\r\n");
      if (record.console_like) {
        runtime.platform.write(record.handle, line_end, 2);
      } else {
        write_all(runtime, record.handle, line_end, 2);
      }
    }
  }

  platform::StatusResult closed;
  if (record.system_handle) {
    if (record.handle >= 0) {
      // Not reported for a unit that was only read: nothing is lost there.
      closed = runtime.platform.close(record.handle);
      if (!output_at_stake) closed = {};
      record.handle = -1;
      if (resolved == CloseStatus::keep && record.scratch && !retry) raise_failure(Condition::keep_scratch);
    }
    // A device opened by name has no file to delete.
    if (resolved == CloseStatus::remove && !record.device) {
      const platform::StatusResult removed = runtime.platform.remove_file(record.name);
      if (removed.error == platform::SysError::access_denied && !retry)
        raise_failure(Condition::delete_refused);
    }
  }

  runtime.units.remove(&record);
  discard_unit_record(runtime, &record);
  // The unit is closed all the same: the handle is gone whatever the close
  // said, so nothing is left to try again.
  if (closed.error != platform::SysError::none) {
    raise_failure(Condition::write_refused, "close failed: " + runtime.platform.describe(closed.code));
  }
}

void close_all(Runtime& runtime) {
  runtime.begin_statement(StatementKind::close);
  for (std::size_t entry = 1; entry < UNIT_TABLE_SIZE; ++entry) {
    if (UnitRecord* record = runtime.units.at(entry)) close_record(runtime, *record, std::nullopt);
  }
}

UnitRecord& connected_unit(Runtime& runtime, std::int16_t unit) {
  UnitRecord* record = runtime.units.find(unit);
  if (record == nullptr) throw std::logic_error("statement on a unit that is not connected");
  return *record;
}

}  // namespace grid2asc::units
