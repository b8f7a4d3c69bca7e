// The patterns of --include, as a shell matches file names: '*' any run of
// characters, '?' any one, "[abc]", "[a-z]" and "[!abc]" one of a set or
// not of it, "\x" the character x itself. Bytes are compared as they are.
#pragma once

#include <string_view>

namespace grid2asc::batch {

bool name_matches(std::string_view pattern, std::string_view name);

}  // namespace grid2asc::batch
