// The words that start a built program: its path and arguments, behind the
// emulator's own words where the programs are built for another processor
// (the emulator named in emulator_words.h, which the build writes).
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "emulator_words.h"

namespace grid2asc::testing {

// True where the programs run under an emulator.
inline constexpr bool UNDER_EMULATOR = std::size(EMULATOR_WORDS) > 1;

inline std::vector<std::string> program_words(const std::string& program,
                                              const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> words;
  for (const char* word : EMULATOR_WORDS) {
    if (word != nullptr) words.emplace_back(word);
  }
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace grid2asc::testing
