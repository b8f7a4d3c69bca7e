// The settings of an open, each of which may be given or left out.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace grid2asc::units {

enum class AccessSetting : std::uint8_t { sequential, direct, append };
enum class FormSetting : std::uint8_t { formatted, unformatted, binary };
enum class StatusSetting : std::uint8_t { old_file, new_file, scratch, unknown };
enum class BlankSetting : std::uint8_t { null_blank, zero };
enum class ModeSetting : std::uint8_t { read, write, read_write };

struct OpenSettings {
  std::optional<AccessSetting> access;
  std::optional<FormSetting> form;
  std::optional<StatusSetting> status;
  std::optional<std::int64_t> record_length;
  std::optional<BlankSetting> blank;
  std::optional<platform::Share> share;
  std::optional<ModeSetting> mode;
  std::optional<std::int64_t> block_size;
};

enum class CloseStatus : std::uint8_t { keep, remove };

}  // namespace grid2asc::units
