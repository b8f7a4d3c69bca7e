#include <algorithm>
#include <cstdio>

#include "units/blank_name_fallback.h"
#include "units/device_name.h"
#include "units/open_close.h"
#include "units/open_plan.h"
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

// The name: as given, normalised (a blank one replaced through the blank-name
// fallback); without a name, the unit's own file or a scratch name.
void take_open_name(Runtime& runtime, std::int16_t unit, std::optional<std::string_view> name) {
  if (name) {
    runtime.open_name.assign_trimmed(*name);
    if (runtime.open_name.empty()) blank_name_fallback(runtime, unit);
  } else if (const UnitRecord* connected = runtime.units.find(unit)) {
    runtime.open_name.set(connected->stored_name());
  } else {
    make_scratch_name(runtime);
  }
}

RecordKind record_kind(FormSetting form, AccessSetting access) {
  const bool direct = access == AccessSetting::direct;
  switch (form) {
    case FormSetting::formatted:
      return direct ? RecordKind::formatted_direct : RecordKind::formatted_sequential;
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

// The settings from their defaults, and what they resolve to.
OpenPlan resolve_settings(const OpenSettings& settings, bool named) {
  const std::optional<std::int64_t> length = settings.record_length;
  if (length && (*length < 1 || *length > MAX_RECORD_LENGTH)) raise_failure(Condition::record_length_range);
  OpenPlan plan;
  plan.buffer_size = block_size(settings);

  plan.append = settings.access == AccessSetting::append;
  const AccessSetting access =
      plan.append ? AccessSetting::sequential : settings.access.value_or(AccessSetting::sequential);
  const FormSetting form = settings.form.value_or(access == AccessSetting::direct ? FormSetting::unformatted
                                                                                  : FormSetting::formatted);
  plan.status = settings.status.value_or(named ? StatusSetting::unknown : StatusSetting::scratch);
  if (named && plan.status == StatusSetting::scratch) raise_failure(Condition::scratch_with_name);
  if (!named) plan.status = StatusSetting::scratch;

  plan.kind = record_kind(form, access);
  plan.record_length = static_cast<std::uint16_t>(length.value_or(0));
  if (plan.kind == RecordKind::formatted_direct) {
    plan.record_length = static_cast<std::uint16_t>(plan.record_length + 2);
  }
  return plan;
}

// The same file connected to another unit stops the open.
void refuse_name_of_other_unit(const Runtime& runtime, std::int16_t unit, const OpenPlan& plan) {
  if (!excludes_other_units(plan.device)) return;
  const std::size_t entry = runtime.units.find_name(runtime.open_name.view());
  if (entry >= 1 && entry < UNIT_TABLE_SIZE && runtime.units.entry(entry).unit != unit) {
    raise_failure(Condition::file_connected);
  }
}

// A unit already connected: reopened on its own file, the connection stays
// (true: the open is done); on another file, it is closed first. The console
// connection is units 0, 5 and 6's connection until they are opened.
bool keep_connection(Runtime& runtime, std::int16_t unit, const OpenPlan& plan,
                     const OpenSettings& settings) {
  const std::string_view open_name = runtime.open_name.view();
  if (UnitRecord* connected = runtime.units.find(unit)) {
    if (same_name(connected->stored_name(), open_name)) {
      if (connected->kind != plan.kind) raise_failure(Condition::reopen_other_kind);
      if (settings.blank) connected->blank_as_zero = *settings.blank == BlankSetting::zero;
      return true;
    }
    close_record(runtime, *connected, std::nullopt);
    runtime.begin_statement(StatementKind::open);
  } else if (is_console_unit(unit)) {
    if (same_name(CONSOLE_NAME, open_name)) {
      if (plan.kind != RecordKind::console) raise_failure(Condition::reopen_other_kind);
      return true;
    }
    close_console_unit(runtime, unit);
  }
  return false;
}

UnitRecord* make_record(Runtime& runtime, std::int16_t unit, const OpenPlan& plan,
                        const OpenSettings& settings) {
  UnitRecord* record = make_unit_record(runtime, runtime.open_name.view(), plan.buffer_size);
  record->unit = unit;
  record->kind = plan.kind;
  record->record_length = plan.record_length;
  record->share = settings.share.value_or(platform::Share::compat);
  record->blank_as_zero = settings.blank == BlankSetting::zero;
  record->device = plan.device.has_value();
  record->console_like = reaches_console(plan);
  return record;
}

// APPEND: the end of the file, and for a formatted file before the bytes 26
// and 0 that end it. A seek or read the system fails raises the failure: the
// unit would otherwise write over the start of the file.
void position_at_end(Runtime& runtime, UnitRecord& record) {
  platform::Platform& system = runtime.platform;
  const auto seek = [&](std::int64_t offset, platform::Whence whence) {
    const platform::SeekResult moved = system.seek(record.handle, offset, whence);
    if (moved.error != platform::SysError::none) {
      raise_failure(Condition::invalid_request,
                    "open failed: cannot position at the end: " + system.describe(moved.code));
    }
    return moved.position;
  };
  std::int64_t end = seek(0, platform::Whence::end);
  if (record.kind == RecordKind::formatted_sequential && end > 0) {
    unsigned char byte = 0;
    while (end > 0) {
      seek(end - 1, platform::Whence::start);
      const platform::IoResult got = system.read(record.handle, &byte, 1);
      if (got.error != platform::SysError::none) {
        raise_failure(Condition::read_error, "read error: " + system.describe(got.code));
      }
      if (got.count != 1 || (byte != 26 && byte != 0)) break;
      --end;
    }
    seek(end, platform::Whence::start);
  }
  record.file_position = end;
}

// The connection: a device's standard handle, or the system's open of the
// file or device. Returns whether the open made the file. A failure leaves
// no record behind.
bool connect(Runtime& runtime, UnitRecord& record, const OpenPlan& plan, const OpenSettings& settings) {
  StatusSetting status = plan.status;
  bool created = false;
  if (plan.device && device_handle(plan.device->kind) >= 0) {
    record.handle = device_handle(plan.device->kind);
  } else {
    const SystemName system = system_name(plan.device, runtime.open_name);
    SystemOpenRequest request;
    request.name = system.name;
    request.device = system.device;
    request.status = status;
    request.mode = settings.mode;
    request.share = record.share;
    SystemOpenOutcome outcome;
    try {
      outcome = system_open(runtime, request);
    } catch (...) {
      discard_unit_record(runtime, &record);
      throw;
    }
    record.handle = outcome.handle;
    record.system_handle = true;
    record.mode = outcome.mode;
    record.scratch = status == StatusSetting::scratch;
    status = outcome.status;
    created = outcome.created;
  }
  if (status == StatusSetting::new_file || status == StatusSetting::scratch) record.writing = true;
  return created;
}

// An open that fails once connected leaves nothing behind: no connection,
// and no file it made.
void abandon_connection(Runtime& runtime, UnitRecord* record, bool created) {
  if (record->system_handle) runtime.platform.close(record->handle);
  if (created) runtime.platform.remove_file(record->name);
  discard_unit_record(runtime, record);
}

}  // namespace

void open_unit(Runtime& runtime, std::int16_t unit, std::optional<std::string_view> name,
               const OpenSettings& settings) {
  runtime.begin_statement(StatementKind::open);
  take_open_name(runtime, unit, name);
  OpenPlan plan = resolve_settings(settings, name.has_value());
  if (unit == FREE_UNIT) raise_failure(Condition::free_unit_number);
  if (const std::optional<DeviceName> device = find_device_name(runtime.open_name.view())) {
    plan_device_open(*device, runtime.open_name, plan);
  }
  refuse_name_of_other_unit(runtime, unit, plan);
  if (keep_connection(runtime, unit, plan, settings)) return;

  UnitRecord* record = make_record(runtime, unit, plan, settings);
  const bool created = connect(runtime, *record, plan, settings);
  if (plan.append && record->system_handle) {
    try {
      position_at_end(runtime, *record);
    } catch (...) {
      abandon_connection(runtime, record, created);
      throw;
    }
  }
  if (!runtime.units.insert(record)) {
    abandon_connection(runtime, record, created);
    raise_failure(Condition::unit_table_full);
  }
}

}  // namespace grid2asc::units
