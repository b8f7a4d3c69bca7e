// Opening a file through the system, with its status rules and the
// read-write, read-only, write-only fall-back.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "units/open_settings.h"
#include "units/unit_record.h"

namespace grid2asc::units {

struct Runtime;

struct SystemOpenRequest {
  const char* name = "";
  platform::Device device = platform::Device::none;
  StatusSetting status = StatusSetting::unknown;
  std::optional<ModeSetting> mode;  // none: read-write with the fall-back
  platform::Share share = platform::Share::compat;
};

struct SystemOpenOutcome {
  platform::Handle handle = -1;
  Mode mode = Mode::read_write;
  StatusSetting status = StatusSetting::old_file;  // OLD or NEW, as resolved
  bool created = false;                            // the file was made by this open
};

// Raises the failure of the last attempt when every attempt fails.
SystemOpenOutcome system_open(Runtime& runtime, const SystemOpenRequest& request);

}  // namespace grid2asc::units
