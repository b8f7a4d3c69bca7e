// A message's names with their separators a slash: on Windows the batch
// joins names with the system's own backslash, and the tests that read its
// messages compare them so on every system.
#pragma once

#include <string>

namespace grid2asc::testing {

inline std::string with_slashes(std::string text) {
#if defined(_WIN32)
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
#endif
  return text;
}

}  // namespace grid2asc::testing
