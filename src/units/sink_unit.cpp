#include "units/sink_unit.h"

#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/unit_memory.h"
#include "units/unit_record.h"

namespace grid2asc::units {

void connect_to_sink(Runtime& runtime, std::int16_t unit, std::string_view name, std::size_t buffer_size,
                     BufferSink& sink) {
  UnitRecord* record = make_unit_record(runtime, name, buffer_size);
  record->unit = unit;
  record->kind = RecordKind::formatted_sequential;
  record->mode = Mode::write;
  record->writing = true;
  record->sink = &sink;
  if (!runtime.units.insert(record)) {
    discard_unit_record(runtime, record);
    raise_failure(Condition::unit_table_full);
  }
}

}  // namespace grid2asc::units
