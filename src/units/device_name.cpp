#include "units/device_name.h"

#include <array>

#include "units/console.h"
#include "units/open_name.h"
#include "units/open_plan.h"
#include "units/run_failure.h"
#include "units/unit_table.h"

namespace grid2asc::units {
namespace {

struct DeviceRow {
  std::string_view name;
  DeviceKind kind;
};

constexpr std::array DEVICE_TABLE{
    DeviceRow{"CON", DeviceKind::console},        DeviceRow{"USER", DeviceKind::console},
    DeviceRow{"PRN", DeviceKind::printer},        DeviceRow{"LPT1", DeviceKind::printer},
    DeviceRow{"ERR", DeviceKind::standard_error}, DeviceRow{"NUL", DeviceKind::null_device},
    DeviceRow{"COM1", DeviceKind::serial_port},   DeviceRow{"AUX", DeviceKind::serial_port},
    DeviceRow{"LINE", DeviceKind::serial_port},
};

}  // namespace

std::optional<DeviceName> find_device_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  if (stem.size() != 3 && stem.size() != 4) return std::nullopt;
  for (const DeviceRow& row : DEVICE_TABLE) {
    if (same_name(stem, row.name)) return DeviceName{row.kind, stem.size()};
  }
  return std::nullopt;
}

platform::Handle device_handle(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::console: return platform::STDOUT_HANDLE;
    case DeviceKind::printer: return platform::PRINTER_HANDLE;
    case DeviceKind::standard_error: return platform::STDERR_HANDLE;
    default: return -1;
  }
}

void plan_device_open(const DeviceName& device, OpenName& name, OpenPlan& plan) {
  plan.device = device;
  name.truncate(device.name_length);
  if (plan.kind == RecordKind::formatted_sequential) {
    plan.kind = RecordKind::console;
    plan.buffer_size = CONSOLE_BUFFER_SIZE;
  } else if (plan.kind != RecordKind::binary_sequential) {
    raise_failure(Condition::device_name_kind);
  }
  plan.status = StatusSetting::old_file;
}

bool excludes_other_units(const std::optional<DeviceName>& device) {
  return !(device && device->kind == DeviceKind::null_device);
}

bool reaches_console(const OpenPlan& plan) {
  return plan.device && plan.device->kind == DeviceKind::console && plan.kind == RecordKind::console;
}

SystemName system_name(const std::optional<DeviceName>& device, const OpenName& name) {
  if (!device) return {name.c_str(), platform::Device::none};
  if (device->kind == DeviceKind::serial_port) return {"COM1", platform::Device::serial_port};
  return {name.c_str(), device->kind == DeviceKind::null_device ? platform::Device::null_device
                                                                : platform::Device::serial_port};
}

}  // namespace grid2asc::units
