// The test platform's log of system calls as lines of text, so that a test
// compares a whole sequence of calls in one assertion and a failure shows
// the sequence the code really made. One line a call:
//   "exists NAME yes|no"
//   "open NAME rw|r|w -> HANDLE|error"
//   "create NAME rw|r|w -> HANDLE|error"
//   "close HANDLE"
//   "remove NAME -> ok|error"
//   "write HANDLE BYTES"
// with the access and error words of access_text and error_text.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {

using Lines = std::vector<std::string>;

// "r", "w", "rw".
std::string access_text(platform::Access access);
// "ok" for none, else the kind's name: "not_found", "access_denied", ...
std::string error_text(platform::SysError error);

// The line of one call of the kinds above; for any other kind, its bare
// operation name.
std::string call_line(const SysCall& call);

// The lines of the logged calls whose operation is one of `ops`, in order.
Lines call_lines(const MemoryPlatform& system, std::initializer_list<SysOp> ops);

// The file-system calls (exists, open, create, close, remove) in order, with
// one line "report" where the writes of an error report to standard error
// came.
Lines file_calls(const MemoryPlatform& system);

// The console's calls in order: the bytes of each write to standard output,
// READ for each read of standard input, REPORT where the writes of an error
// report to standard error came.
inline const std::string READ = "R";
inline const std::string REPORT = "E";
Lines console_calls(const MemoryPlatform& system);

}  // namespace grid2asc::testing
