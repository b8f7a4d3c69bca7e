// The names of the temporary files a run writes its outputs into, beside
// each output, and what a later run reads back from them: which process on
// which machine made one, so that the temporaries of a run that died
// (killed, or the power gone) can be told from those of a run still going.
//
//   .grid2asc-batch-PROCESS-FILE-ATTEMPT-START@HOST.tmp
//
// PROCESS is the process number, FILE the input's place in the run, ATTEMPT
// counts names found taken, START is a time at or after the process's start
// (platform::Platform::process_start), which tells it from the processes
// that had its number on the machine before it, HOST
// is the machine's name (its characters '@', '/', '\' and control
// characters as '_'). A process number alone names no run: every container's
// first process is 1, and Wine gives a fresh run the same number each time.
// Names of earlier versions carry no START (and the earliest no HOST).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::batch {

inline constexpr std::string_view TEMPORARY_PREFIX = ".grid2asc-batch-";
inline constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

// `start` 0 (not known) leaves START out.
std::string temporary_file_name(std::uint32_t process, std::size_t file, int attempt, std::string_view host,
                                std::uint64_t start = 0);

struct TemporaryOrigin {
  std::uint32_t process = 0;
  std::uint64_t start = 0;  // 0 for the names of earlier versions, which carry none
  std::string host;         // empty for the names of earlier versions, which carry none
};

// Who made the temporary of this file name; nullopt for any other name.
std::optional<TemporaryOrigin> temporary_origin(std::string_view file_name);

// The host as a temporary's name carries it.
std::string host_in_name(std::string_view host);

}  // namespace grid2asc::batch
