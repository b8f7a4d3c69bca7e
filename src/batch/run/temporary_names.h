// The names of the temporary files a run writes its outputs into, beside
// each output, and what a later run reads back from them: which process on
// which machine made one, so that the temporaries of a run that died
// (killed, or the power gone) can be told from those of a run still going.
//
//   .grid2asc-batch-PROCESS-FILE-ATTEMPT@HOST.tmp
//
// PROCESS is the process number, FILE the input's place in the run, ATTEMPT
// counts names found taken, HOST is the machine's name (its characters
// '@', '/', '\' and control characters as '_').
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::batch {

inline constexpr std::string_view TEMPORARY_PREFIX = ".grid2asc-batch-";
inline constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

std::string temporary_file_name(std::uint32_t process, std::size_t file, int attempt, std::string_view host);

struct TemporaryOrigin {
  std::uint32_t process = 0;
  std::string host;  // empty for the names of earlier versions, which carry none
};

// Who made the temporary of this file name; nullopt for any other name.
std::optional<TemporaryOrigin> temporary_origin(std::string_view file_name);

// The host as a temporary's name carries it.
std::string host_in_name(std::string_view host);

}  // namespace grid2asc::batch
