// An open as its settings and name resolve it: the connection to be made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "units/device_name.h"
#include "units/open_settings.h"
#include "units/unit_record.h"

namespace grid2asc::units {

struct OpenPlan {
  RecordKind kind = RecordKind::formatted_sequential;
  StatusSetting status = StatusSetting::unknown;
  std::uint16_t record_length = 0;  // formatted direct: with room for the CR LF
  std::size_t buffer_size = DEFAULT_BLOCK_SIZE;
  bool append = false;  // positioned at the end once connected
  std::optional<DeviceName> device;
};

}  // namespace grid2asc::units
