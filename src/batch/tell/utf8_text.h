// The UTF-8 sequences of a name's bytes, for the texts that must hold it
// as it is: a JSON string of the report, the XML of a VRT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace grid2asc::batch {

struct Utf8Sequence {
  std::size_t length = 0;  // 0: the bytes begin no valid sequence
  std::uint32_t code_point = 0;
};

// The valid UTF-8 sequence at the start of `bytes` (not empty): no overlong
// form, no surrogate, nothing above U+10FFFF.
Utf8Sequence utf8_sequence(std::string_view bytes);

}  // namespace grid2asc::batch
