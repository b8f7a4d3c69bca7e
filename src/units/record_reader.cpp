#include "units/record_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

// Fetches the next chunk of the record into the unit's buffer: at most a
// buffer's worth, and never more than the bytes of the record not yet
// fetched. A read that delivers nothing is the end of the file.
void fetch_chunk(Runtime& runtime, UnitRecord& unit, std::size_t record_left) {
  const std::size_t want = std::min(unit.buffer_size, record_left);
  const platform::IoResult result = runtime.platform.read(unit.handle, unit.buffer, want);
  if (result.error != platform::SysError::none) {
    raise_failure(Condition::read_error, "read error: " + runtime.platform.describe(result.code));
  }
  if (result.count == 0) raise_failure(Condition::end_of_file);
  unit.fill = result.count;
  unit.file_position += static_cast<std::int64_t>(result.count);
}

}  // namespace

void read_record(Runtime& runtime, std::int16_t unit_number, std::int64_t record_number,
                 std::span<const Destination> destinations) {
  UnitRecord& unit = connected_unit(runtime, unit_number);
  runtime.begin_statement(StatementKind::read, unit.stored_name());
  if (record_number < 1) raise_failure(Condition::record_number_range);

  const std::size_t length = unit.record_length;
  if (length > 0 &&
      record_number - 1 > std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(length)) {
    raise_failure(Condition::record_number_range);
  }
  const std::int64_t offset = (record_number - 1) * static_cast<std::int64_t>(length);
  if (offset != unit.file_position) {
    const platform::SeekResult moved = runtime.platform.seek(unit.handle, offset, platform::Whence::start);
    if (moved.error != platform::SysError::none) {
      raise_failure(Condition::read_error, "read error: " + runtime.platform.describe(moved.code));
    }
    unit.file_position = offset;
  }
  unit.fill = 0;
  unit.writing = false;

  std::size_t record_left = length;  // bytes of the record not yet fetched
  std::size_t taken = 0;             // bytes of the buffer already used
  for (const Destination& destination : destinations) {
    auto* out = static_cast<unsigned char*>(destination.data);
    std::size_t need = destination.size;
    while (need > 0) {
      if (taken == unit.fill) {
        if (record_left == 0) raise_failure(Condition::list_longer_than_record);
        fetch_chunk(runtime, unit, record_left);
        record_left -= unit.fill;
        taken = 0;
      }
      const std::size_t step = std::min(need, unit.fill - taken);
      std::memcpy(out, unit.buffer + taken, step);
      out += step;
      taken += step;
      need -= step;
    }
  }
  // The rest of the record is passed over, but must be there.
  while (record_left > 0) {
    fetch_chunk(runtime, unit, record_left);
    record_left -= unit.fill;
  }
  unit.fill = 0;
  unit.current_record = record_number + 1;
}

}  // namespace grid2asc::units
