// The invariant check of the fuzz targets: a broken invariant is a finding,
// so it ends the process the way libFuzzer recognises a crash, after saying
// which check failed.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace grid2asc::fuzzing {

[[noreturn]] inline void invariant_broken(const char* check, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, check);
  std::abort();
}

}  // namespace grid2asc::fuzzing

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::grid2asc::fuzzing::invariant_broken(#condition, __FILE__, __LINE__))
