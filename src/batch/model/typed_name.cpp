#include "batch/model/typed_name.h"

#include <algorithm>
#include <array>
#include <optional>

#include "units/device_name.h"
#include "units/open_name.h"
#include "units/unit_table.h"

namespace grid2asc::batch {
namespace {

std::string trimmed(std::string_view field) {
  units::OpenName name;
  name.assign_trimmed(field);
  return std::string(name.view());
}

}  // namespace

TypedName type_name(std::string_view file_name, platform::Platform& system) {
  TypedName name;
  // The console line ends at CR or LF, and a line with Ctrl-Z is the end of
  // the input: such a name cannot be typed at all.
  if (file_name.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string_view::npos) {
    name.refusal =
        "its name holds a line end, Ctrl-Z or a zero byte, which cannot be typed at grid2asc's prompt";
    return name;
  }
  const std::optional<std::string> typed = system.console_bytes(file_name);
  if (!typed) {
    name.refusal = "its name holds a character that grid2asc's console cannot carry in its code page";
    return name;
  }

  name.typed = typed->substr(0, GRID_NAME_LENGTH);
  std::array<char, GRID_NAME_LENGTH> field;
  field.fill(' ');
  std::copy(name.typed.begin(), name.typed.end(), field.begin());
  const std::string_view field_text(field.data(), field.size());
  name.input_name = trimmed(field_text);
  // The output name: characters 5 to 7 of the typed name become ASC.
  field[4] = 'A';
  field[5] = 'S';
  field[6] = 'C';
  name.output_name = trimmed(field_text);

  if (name.input_name.empty()) {
    name.refusal = "its name is blank, and grid2asc takes a blank name for no name";
  } else if (units::find_device_name(name.input_name)) {
    name.refusal = "grid2asc takes the name " + name.input_name + " for a device, not a file";
  } else if (units::find_device_name(name.output_name)) {
    name.refusal = "grid2asc would write its output to the device " + name.output_name;
  } else if (units::same_name(name.input_name, name.output_name)) {
    name.refusal = "grid2asc derives the file's own name from it (characters 5 to 7 read ASC)";
    name.derives_itself = true;
  }
  if (!name.refusal.empty()) return name;

  // grid2asc takes the first 40 bytes of the typed line, and ASC goes over
  // bytes 5 to 7: either may split a character of several bytes (a UTF-8
  // console's, or a code page's of two-byte characters). Such bytes are no
  // name of the code page, and grid2asc could create no file of them; the
  // input is still converted as grid2asc converts it once its output is
  // named otherwise (--suffix, --output).
  const std::optional<std::string> output = system.name_of_console_bytes(name.output_name);
  if (output) name.output_file_name = *output;
  if (typed->size() > GRID_NAME_LENGTH) {
    name.unnamed = "its name is longer than the 40 characters grid2asc takes (" +
                   std::to_string(typed->size()) + " bytes typed)";
  } else if (!output) {
    name.unnamed = "grid2asc's output name for it (characters 5 to 7 made ASC) splits a character of its "
                   "console's code page";
  } else if (name.input_name != *typed) {
    name.unnamed = "its name begins or ends with a blank, which grid2asc drops";
  }
  return name;
}

}  // namespace grid2asc::batch
