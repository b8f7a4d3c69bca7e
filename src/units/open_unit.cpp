#include <algorithm>
#include <cstdio>

#include "units/blank_name_fallback.h"
#include "units/device_name.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"
#include "units/system_open.h"
#include "units/unit_memory.h"

namespace grid2asc::units {
namespace {

constexpr std::string_view SCRATCH_TEMPLATE = "ZZXXXXXX";

// "ZZ" and the last six digits of the process number; while a file of that
// name exists, the first of the six becomes a, b, ... z in turn.
void make_scratch_name(Runtime& runtime) {
  char name[SCRATCH_TEMPLATE.size() + 1];
  std::snprintf(name, sizeof name, "ZZ%06u", static_cast<unsigned>(runtime.platform.process_id() % 1000000));
  for (char first = 'a'; runtime.platform.file_exists(name); ++first) {
    if (first > 'z') raise_failure(Condition::no_scratch_name);
    name[2] = first;
  }
  runtime.open_name.set(name);
}

RecordKind record_kind(FormSetting form, AccessSetting access) {
  const bool direct = access == AccessSetting::direct;
  switch (form) {
    case FormSetting::formatted: return direct ? RecordKind::formatted_direct : RecordKind::formatted_sequential;
    case FormSetting::unformatted:
      return direct ? RecordKind::unformatted_direct : RecordKind::unformatted_sequential;
    case FormSetting::binary: return direct ? RecordKind::binary_direct : RecordKind::binary_sequential;
  }
  return RecordKind::formatted_sequential;
}

std::size_t block_size(const OpenSettings& settings) {
  if (!settings.block_size || *settings.block_size <= 0) return DEFAULT_BLOCK_SIZE;
  const std::int64_t size = std::min(*settings.block_size, MAX_BLOCK_SIZE);
  return static_cast<std::size_t>((size + BLOCK_SIZE_STEP - 1) / BLOCK_SIZE_STEP * BLOCK_SIZE_STEP);
}

// APPEND: the end of the file, and for a formatted file before the bytes 26
// and 0 that end it.
void position_at_end(Runtime& runtime, UnitRecord& record) {
  platform::Platform& system = runtime.platform;
  std::int64_t end = system.seek(record.handle, 0, platform::Whence::end).position;
  if (record.kind == RecordKind::formatted_sequential && end > 0) {
    unsigned char byte = 0;
    while (end > 0) {
      system.seek(record.handle, end - 1, platform::Whence::start);
      if (system.read(record.handle, &byte, 1).count != 1 || (byte != 26 && byte != 0)) break;
      --end;
    }
    system.seek(record.handle, end, platform::Whence::start);
  }
  record.file_position = end;
}

}  // namespace

void open_unit(Runtime& runtime, std::int16_t unit, std::optional<std::string_view> name,
               const OpenSettings& settings) {
  runtime.begin_statement(StatementKind::open);

  // The name.
  if (name) {
    runtime.open_name.assign_trimmed(*name);
    if (runtime.open_name.empty()) blank_name_fallback(runtime, unit);
  } else if (const UnitRecord* connected = runtime.units.find(unit)) {
    runtime.open_name.set(connected->stored_name());
  } else {
    make_scratch_name(runtime);
  }

  // The settings, from their defaults.
  if (settings.record_length && (*settings.record_length < 1 || *settings.record_length > MAX_RECORD_LENGTH)) {
    raise_failure(Condition::record_length_range);
  }
  const std::size_t buffer_size = block_size(settings);

  // Resolving.
  const bool append = settings.access == AccessSetting::append;
  const AccessSetting access = append ? AccessSetting::sequential : settings.access.value_or(AccessSetting::sequential);
  const FormSetting form = settings.form.value_or(access == AccessSetting::direct ? FormSetting::unformatted
                                                                                  : FormSetting::formatted);
  StatusSetting status = settings.status.value_or(name ? StatusSetting::unknown : StatusSetting::scratch);
  if (name && status == StatusSetting::scratch) raise_failure(Condition::scratch_with_name);
  if (!name) status = StatusSetting::scratch;

  RecordKind kind = record_kind(form, access);
  auto record_length = static_cast<std::uint16_t>(settings.record_length.value_or(0));
  if (kind == RecordKind::formatted_direct) record_length = static_cast<std::uint16_t>(record_length + 2);

  if (unit == FREE_UNIT) raise_failure(Condition::free_unit_number);

  // Devices.
  const std::optional<DeviceName> device = find_device_name(runtime.open_name.view());
  std::size_t unit_buffer_size = buffer_size;
  if (device) {
    runtime.open_name.truncate(device->name_length);
    if (kind == RecordKind::formatted_sequential) {
      kind = RecordKind::console;
      unit_buffer_size = CONSOLE_BUFFER_SIZE;
    } else if (kind != RecordKind::binary_sequential) {
      raise_failure(Condition::device_name_kind);
    }
    status = StatusSetting::old_file;
  }
  const std::string_view open_name = runtime.open_name.view();

  // The same file on another unit.
  if (!(device && device->kind == DeviceKind::null_device)) {
    const std::size_t entry = runtime.units.find_name(open_name);
    if (entry >= 1 && entry < UNIT_TABLE_SIZE && runtime.units.entry(entry).unit != unit) {
      raise_failure(Condition::file_connected);
    }
  }

  // A unit already connected.
  if (UnitRecord* connected = runtime.units.find(unit)) {
    if (same_name(connected->stored_name(), open_name)) {
      if (connected->kind != kind) raise_failure(Condition::reopen_other_kind);
      if (settings.blank) connected->blank_as_zero = *settings.blank == BlankSetting::zero;
      return;
    }
    close_record(runtime, *connected, std::nullopt);
    runtime.begin_statement(StatementKind::open);
  } else if (is_console_unit(unit)) {
    // The console connection is the unit's connection until it is opened.
    if (same_name(CONSOLE_NAME, open_name)) {
      if (kind != RecordKind::console) raise_failure(Condition::reopen_other_kind);
      return;
    }
    close_console_unit(runtime, unit);
  }

  UnitRecord* record = make_unit_record(runtime, open_name, unit_buffer_size);
  record->unit = unit;
  record->kind = kind;
  record->record_length = record_length;
  record->share = settings.share.value_or(platform::Share::compat);
  record->blank_as_zero = settings.blank == BlankSetting::zero;
  record->device = device.has_value();
  record->console_like = device && device->kind == DeviceKind::console && kind == RecordKind::console;

  // The connection.
  bool created = false;
  if (device && device_handle(device->kind) >= 0) {
    record->handle = device_handle(device->kind);
  } else {
    SystemOpenRequest request;
    request.name = device && device->kind == DeviceKind::serial_port ? "COM1" : runtime.open_name.c_str();
    request.device = !device                                 ? platform::Device::none
                     : device->kind == DeviceKind::null_device ? platform::Device::null_device
                                                               : platform::Device::serial_port;
    request.status = status;
    request.mode = settings.mode;
    request.share = record->share;
    SystemOpenOutcome outcome;
    try {
      outcome = system_open(runtime, request);
    } catch (...) {
      discard_unit_record(runtime, record);
      throw;
    }
    record->handle = outcome.handle;
    record->system_handle = true;
    record->mode = outcome.mode;
    record->scratch = status == StatusSetting::scratch;
    status = outcome.status;
    created = outcome.created;
  }
  if (status == StatusSetting::new_file || status == StatusSetting::scratch) record->writing = true;
  if (append && record->system_handle) position_at_end(runtime, *record);

  if (!runtime.units.insert(record)) {
    // Leave nothing behind: no connection, and no file this open made.
    if (record->system_handle) runtime.platform.close(record->handle);
    if (created) runtime.platform.remove_file(record->name);
    discard_unit_record(runtime, record);
    raise_failure(Condition::unit_table_full);
  }
}

}  // namespace grid2asc::units
