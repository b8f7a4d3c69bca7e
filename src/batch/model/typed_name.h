// The name grid2asc is typed for one file: the file's own name, without its
// folder, as a user types it at the prompt in the file's folder. From it the
// run takes the names it opens its input and creates its output under, and
// the output's name carries into the first 11 characters of the ident.
//
// grid2asc counts the bytes of the typed line (40 of them, characters 5 to
// 7 made ASC), and its console hands it those bytes in its own code page
// (Windows); the batch holds names as the system gives them. So the name is
// first put in the form it is typed in (platform::console_bytes), the rules
// are applied to those bytes, and the output's name is read back from them.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::batch {

// grid2asc's name field holds this many characters; a longer typed line is cut.
inline constexpr std::size_t GRID_NAME_LENGTH = 40;

struct TypedName {
  // As grid2asc holds them: the bytes its console read gets.
  std::string typed;        // the line typed at the prompt: the first 40 characters
  std::string input_name;   // the name the run opens its input under
  std::string output_name;  // the name the run derives and creates its output under

  // The derived output name as the batch holds names, for the system.
  std::string output_file_name;

  // Why no run of grid2asc converts the file under this name at all (a
  // device name, a name the run turns into itself, a name that cannot be
  // typed); empty when it can.
  std::string refusal;
  // The refusal is that grid2asc derives the name itself from it: the name
  // of an output already (characters 5 to 7 read ASC).
  bool derives_itself = false;
  // Why grid2asc's derived name is not a name for this file's output (the
  // typed line is not the file's whole name, or its bytes with ASC over
  // characters 5 to 7 are no text of the console's code page); empty when
  // it is. Such a file is converted once its output is named otherwise.
  std::string unnamed;
};

// `file_name` is the last part of the file's path, without any folder, as
// `system` holds names.
TypedName type_name(std::string_view file_name, platform::Platform& system);

}  // namespace grid2asc::batch
