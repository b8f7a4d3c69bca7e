// File names as an open gets them: normalisation, the device test, and the
// whole open and close on the test platform.
//
// The first five bytes choose the settings and the circumstances, the rest
// is the name:
//   byte 0: access (bits 0-1), form (bits 2-3), status (bits 4-6), and
//           whether a name is given at all (bit 7)
//   byte 1: record length (bits 0-1), share (bits 2-4), mode (bits 5-6),
//           blank as zero (bit 7)
//   byte 2: the unit (bits 0-2), the file exists (bit 3) read-only (bit 4),
//           a second open of the name on another unit (bit 5), close with
//           delete (bit 6), standard input and output are terminals (bit 7)
//   byte 3: one injected fault: its call (bits 0-3), how many matching
//           calls go through first (bits 4-6), persistent (bit 7)
//   byte 4: block size (bits 0-1), a command-line argument for a blank name
//           (bits 2-3), a reply on standard input to the file-name prompt
//           (bit 4)
// The name is checked on its own first (normalised: at most 81 bytes,
// trimmed, no NUL; the device test against a table of our own), then opened
// and closed. Only a run failure may escape the statements, every handle
// the system gave is closed by the end of the process, and no memory is
// left live once the runtime is gone.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "support/memory_platform.h"
#include "units/console.h"
#include "units/device_name.h"
#include "units/open_close.h"
#include "units/open_name.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::fuzzing {
namespace {

using testing::MemoryPlatform;
using testing::SysOp;
using units::AccessSetting;
using units::FormSetting;
using units::StatusSetting;

constexpr std::size_t SETTING_BYTES = 5;
constexpr std::size_t NAME_CAPACITY = 81;

// --- The name on its own -------------------------------------------------

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::optional<units::DeviceKind> device_of(std::string_view stem) {
  static const std::array<std::pair<std::string_view, units::DeviceKind>, 9> DEVICES{{
      {"CON", units::DeviceKind::console},
      {"USER", units::DeviceKind::console},
      {"PRN", units::DeviceKind::printer},
      {"LPT1", units::DeviceKind::printer},
      {"ERR", units::DeviceKind::standard_error},
      {"NUL", units::DeviceKind::null_device},
      {"COM1", units::DeviceKind::serial_port},
      {"AUX", units::DeviceKind::serial_port},
      {"LINE", units::DeviceKind::serial_port},
  }};
  const std::string key = upper(stem);
  for (const auto& [name, kind] : DEVICES) {
    if (key == name) return kind;
  }
  return std::nullopt;
}

void check_normalised(std::string_view raw) {
  units::OpenName name;
  name.assign_trimmed(raw);
  const std::string_view view = name.view();
  FUZZ_CHECK(view.size() <= NAME_CAPACITY);
  FUZZ_CHECK(name.c_str()[view.size()] == '\0');
  FUZZ_CHECK(view.find('\0') == std::string_view::npos);
  FUZZ_CHECK(view.empty() || (view.front() != ' ' && view.back() != ' '));
  // What is kept is the given name's first 81 bytes up to a NUL, less the
  // blanks around it.
  std::string_view kept = raw.substr(0, NAME_CAPACITY);
  kept = kept.substr(0, kept.find('\0'));
  FUZZ_CHECK(kept.find(view) != std::string_view::npos);
  const std::size_t first = kept.find_first_not_of(' ');
  FUZZ_CHECK(first == std::string_view::npos
                 ? view.empty()
                 : view == kept.substr(first, kept.find_last_not_of(' ') - first + 1));

  const std::size_t dot = view.rfind('.');
  const std::string_view stem = view.substr(0, dot);
  const std::optional<units::DeviceKind> expected = device_of(stem);
  const std::optional<units::DeviceName> found = units::find_device_name(view);
  FUZZ_CHECK(found.has_value() == expected.has_value());
  if (found) {
    FUZZ_CHECK(found->kind == *expected);
    FUZZ_CHECK(found->name_length == stem.size());
  }
}

// --- The open and close -----------------------------------------------------

units::OpenSettings settings_from(const std::uint8_t* b) {
  units::OpenSettings s;
  switch (b[0] & 3U) {
    case 1: s.access = AccessSetting::sequential; break;
    case 2: s.access = AccessSetting::direct; break;
    case 3: s.access = AccessSetting::append; break;
    default: break;
  }
  switch ((b[0] >> 2) & 3U) {
    case 1: s.form = FormSetting::formatted; break;
    case 2: s.form = FormSetting::unformatted; break;
    case 3: s.form = FormSetting::binary; break;
    default: break;
  }
  switch ((b[0] >> 4) & 7U) {
    case 1: s.status = StatusSetting::old_file; break;
    case 2: s.status = StatusSetting::new_file; break;
    case 3: s.status = StatusSetting::scratch; break;
    case 4: s.status = StatusSetting::unknown; break;
    default: break;
  }
  constexpr std::array<std::int64_t, 3> RECORD_LENGTHS{1848, 0, 70000};
  if ((b[1] & 3U) != 0) s.record_length = RECORD_LENGTHS[(b[1] & 3U) - 1];
  const unsigned share = (b[1] >> 2) & 7U;
  if (share >= 1 && share <= 5) s.share = static_cast<platform::Share>(share - 1);
  switch ((b[1] >> 5) & 3U) {
    case 1: s.mode = units::ModeSetting::read; break;
    case 2: s.mode = units::ModeSetting::write; break;
    case 3: s.mode = units::ModeSetting::read_write; break;
    default: break;
  }
  if ((b[1] & 128U) != 0) s.blank = units::BlankSetting::zero;
  constexpr std::array<std::int64_t, 3> BLOCK_SIZES{0, 700, 40000};
  if ((b[4] & 3U) != 0) s.block_size = BLOCK_SIZES[(b[4] & 3U) - 1];
  return s;
}

std::int16_t unit_from(std::uint8_t byte) {
  constexpr std::array<std::int16_t, 8> UNITS{11, 21, 5, 6, 0, units::FREE_UNIT, 1, 99};
  return UNITS[byte & 7U];
}

void add_fault(MemoryPlatform& system, std::uint8_t byte) {
  constexpr std::array<std::optional<SysOp>, 16> OPS{
      std::nullopt,         SysOp::open_existing,    SysOp::create_exclusive, SysOp::close, SysOp::allocate,
      SysOp::write,         SysOp::remove_file,      SysOp::file_exists,      SysOp::read,  SysOp::seek,
      SysOp::open_existing, SysOp::create_exclusive, SysOp::allocate,         std::nullopt, std::nullopt,
      std::nullopt,
  };
  constexpr std::array<platform::SysError, 16> ERRORS{
      platform::SysError::other,          platform::SysError::not_found,
      platform::SysError::already_exists, platform::SysError::other,
      platform::SysError::other,          platform::SysError::device_full,
      platform::SysError::access_denied,  platform::SysError::other,
      platform::SysError::other,          platform::SysError::invalid,
      platform::SysError::access_denied,  platform::SysError::too_many_open,
      platform::SysError::other,          platform::SysError::other,
      platform::SysError::other,          platform::SysError::other,
  };
  const std::optional<SysOp> op = OPS[byte & 15U];
  if (!op) return;
  testing::Fault fault;
  fault.op = *op;
  fault.skip = (byte >> 4) & 7U;
  fault.persistent = (byte & 128U) != 0;
  fault.error = ERRORS[byte & 15U];
  system.add_fault(fault);
}

void set_arguments(MemoryPlatform& system, std::uint8_t byte, std::string_view name) {
  switch ((byte >> 2) & 3U) {
    case 1: system.set_arguments({"   "}); break;
    case 2: system.set_arguments({"ARG.DAT"}); break;
    case 3: system.set_arguments({std::string(name)}); break;
    default: break;
  }
}

// Every handle the system's open gave out is closed again.
void check_handles_closed(const MemoryPlatform& system) {
  std::set<platform::Handle> open;
  for (const testing::SysCall& call : system.calls()) {
    const bool opened = call.op == SysOp::open_existing || call.op == SysOp::create_exclusive;
    if (opened && call.error == platform::SysError::none && call.handle >= 0) open.insert(call.handle);
    if (call.op == SysOp::close) open.erase(call.handle);
  }
  FUZZ_CHECK(open.empty());
}

// The statements; a run failure ends them as it would end the process.
void open_and_close(units::Runtime& runtime, const std::uint8_t* b, std::optional<std::string_view> name) {
  const std::int16_t unit = unit_from(b[2]);
  const units::OpenSettings settings = settings_from(b);
  try {
    units::open_unit(runtime, unit, name, settings);
    if ((b[2] & 32U) != 0) units::open_unit(runtime, 12, name, settings);
    const bool remove = (b[2] & 64U) != 0;
    units::close_unit(runtime, unit, remove ? std::optional(units::CloseStatus::remove) : std::nullopt);
  } catch (const units::RunFailure&) {
  }
}

// The end of the process: close all, and again after a close that failed.
void close_everything(units::Runtime& runtime) {
  for (int attempt = 0;; ++attempt) {
    FUZZ_CHECK(attempt <= static_cast<int>(units::UNIT_TABLE_SIZE));
    try {
      units::close_all(runtime);
      return;
    } catch (const units::RunFailure&) {
    }
  }
}

}  // namespace
}  // namespace grid2asc::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grid2asc;
  using namespace grid2asc::fuzzing;
  if (size < SETTING_BYTES) return 0;
  const std::uint8_t* b = data;
  const std::string_view name(reinterpret_cast<const char*>(data) + SETTING_BYTES, size - SETTING_BYTES);

  check_normalised(name);

  testing::MemoryPlatform system;
  if ((b[2] & 8U) != 0) {
    units::OpenName normalised;
    normalised.assign_trimmed(name);
    if (!normalised.empty()) {
      try {
        system.add_file(std::string(normalised.view()), std::string_view("data\r\n"), (b[2] & 16U) != 0);
      } catch (...) {
        // A name the test platform holds as a directory: no file then.
      }
    }
  }
  const bool terminals = (b[2] & 128U) != 0;
  system.set_terminals(terminals, terminals);
  if ((b[4] & 16U) != 0) {
    if (terminals) {
      system.add_terminal_line("REPLY.TXT\r\n");
    } else {
      system.set_stdin("REPLY.TXT\r\n");
    }
  }
  set_arguments(system, b[4], name);
  add_fault(system, b[3]);

  {
    units::Runtime runtime(system);
    runtime.arguments = system.command_line().words;
    try {
      bool console_made = true;
      try {
        units::console_set_up(runtime);
      } catch (const units::RunFailure&) {
        console_made = false;  // no memory for the console: nothing to open on
      }
      if (console_made) {
        open_and_close(runtime, b, (b[0] & 128U) != 0 ? std::nullopt : std::optional(name));
        close_everything(runtime);
      }
    } catch (...) {
      invariant_broken("only a run failure may leave a statement", __FILE__, __LINE__);
    }
    check_handles_closed(system);
  }
  FUZZ_CHECK(system.live_allocations() == 0);
  return 0;
}
