#include "batch/typed_name.h"

#include <algorithm>
#include <array>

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

TypedName type_name(std::string_view file_name) {
  TypedName name;
  // The console line ends at CR or LF, and a line with Ctrl-Z is the end of
  // the input: such a name cannot be typed at all.
  if (file_name.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string_view::npos) {
    name.refusal =
        "its name holds a line end, Ctrl-Z or a zero byte, which cannot be typed at grid2asc's prompt";
    return name;
  }

  name.typed = std::string(file_name.substr(0, GRID_NAME_LENGTH));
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
  } else if (file_name.size() > GRID_NAME_LENGTH) {
    name.unnamed = "its name is longer than the 40 characters grid2asc takes";
  } else if (name.input_name != file_name) {
    name.unnamed = "its name begins or ends with a blank, which grid2asc drops";
  }
  return name;
}

}  // namespace grid2asc::batch
