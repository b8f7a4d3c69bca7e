// Names that stand for devices rather than files, and every rule an open
// follows for a device.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::units {

class OpenName;
struct OpenPlan;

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

// What naming a device makes of an open: the open's name loses its
// extension and its status becomes OLD; a formatted sequential open becomes
// the console kind, with the console's buffer, a binary sequential one stays
// a byte stream, and any other kind raises F6202.
void plan_device_open(const DeviceName& device, OpenName& name, OpenPlan& plan);

// Whether a unit connected to the same name stops the open: for every file
// and device but the null device, which any number of units may hold.
bool excludes_other_units(const std::optional<DeviceName>& device);

// Whether a unit of `plan` writes through the console connections: CON and
// USER of the console kind.
bool reaches_console(const OpenPlan& plan);

// The name and the device the system opens a unit's file or device by:
// every serial port name is COM1, any other name is the open's own.
struct SystemName {
  const char* name;
  platform::Device device;
};
SystemName system_name(const std::optional<DeviceName>& device, const OpenName& name);

}  // namespace grid2asc::units
