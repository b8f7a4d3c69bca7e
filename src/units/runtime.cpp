#include "units/runtime.h"

#include "units/unit_memory.h"

namespace grid2asc::units {

Runtime::~Runtime() {
  // Records left by a process that ended without closing them.
  for (std::size_t entry = 1; entry < UNIT_TABLE_SIZE; ++entry) {
    if (UnitRecord* record = units.at(entry)) {
      units.remove(record);
      discard_unit_record(*this, record);
    }
  }
  console_release(*this);
}

}  // namespace grid2asc::units
