// A file found under a folder with -r that is no input of the run, so that
// an archive converted in place can be walked again: its output's name
// would be its own (characters 5 to 7 read ASC), or it is the output or the
// VRT of another input. It is counted and reported, never converted, and
// never an error; a file named is an input whatever its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace grid2asc::batch {

struct PassedOver {
  std::string input;  // as found
  std::int64_t size = 0;
  std::string reason;  // "the output of t/KOLBANDE.94", as the report and the run say it
  // The input whose output or VRT it is (through the files passed over
  // between them), and where it stands in the whole list; none when no
  // input of the run gives its name.
  std::optional<std::string> of = {};
  std::optional<std::size_t> of_job = {};
};

}  // namespace grid2asc::batch
