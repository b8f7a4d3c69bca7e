#include "units/unit_memory.h"

#include <cstring>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {

UnitRecord* make_unit_record(Runtime& runtime, std::string_view name, std::size_t buffer_size) {
  platform::Platform& system = runtime.platform;
  auto* record = allocate_record<UnitRecord>(system);
  if (record == nullptr) raise_failure(Condition::no_memory);
  auto* stored = static_cast<char*>(system.allocate(name.size() + 1));
  if (stored == nullptr) {
    discard_unit_record(runtime, record);
    raise_failure(Condition::no_memory);
  }
  std::memcpy(stored, name.data(), name.size());
  stored[name.size()] = '\0';
  record->name = stored;
  record->name_length = name.size();
  record->buffer = static_cast<unsigned char*>(system.allocate(buffer_size));
  if (record->buffer == nullptr) {
    discard_unit_record(runtime, record);
    raise_failure(Condition::no_memory);
  }
  record->buffer_size = buffer_size;
  return record;
}

void discard_unit_record(Runtime& runtime, UnitRecord* record) {
  if (record == nullptr) return;
  runtime.platform.release(record->buffer);
  runtime.platform.release(const_cast<char*>(record->name));
  release_record(runtime.platform, record);
}

}  // namespace grid2asc::units
