// Names that stand for devices rather than files.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::units {

enum class DeviceKind { console, printer, standard_error, null_device, serial_port };

struct DeviceName {
  DeviceKind kind;
  std::size_t name_length;  // the name without its extension
};

// The device a file name names: the part before its last "." (or the whole
// name), when it has 3 or 4 characters and is one of the device names
// regardless of letter case.
std::optional<DeviceName> find_device_name(std::string_view name);

// The standard handle a device is reached through without the system's
// open, or -1 for devices that the system opens by name.
platform::Handle device_handle(DeviceKind kind);

}  // namespace grid2asc::units
