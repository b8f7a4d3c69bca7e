#include "batch/plan/name_pattern.h"

namespace grid2asc::batch {
namespace {

// Whether the set at the start of `pattern` (just after its '[') holds `c`;
// `length` becomes the set's length up to and with its ']', 0 when the set
// is not closed (then '[' stands for itself).
bool set_holds(std::string_view pattern, char c, std::size_t& length) {
  std::size_t i = 0;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool held = false;
  bool first = true;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == ']' && !first) {
      length = i + 1;
      return held != negated;
    }
    first = false;
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 2;
    }
    const auto u = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(low) <= u && u <= static_cast<unsigned char>(high)) held = true;
  }
  length = 0;
  return false;
}

}  // namespace

bool name_matches(std::string_view pattern, std::string_view name) {
  // The classic two-pointer match with one star remembered: linear in most
  // cases, never exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char token = pattern[p];
      if (token == '*') {
        star_p = ++p;
        star_n = n;
        continue;
      }
      if (token == '?') {
        ++p;
        ++n;
        continue;
      }
      if (token == '[') {
        std::size_t length = 0;
        const bool held = set_holds(pattern.substr(p + 1), name[n], length);
        if (length > 0) {
          if (held) {
            p += 1 + length;
            ++n;
            continue;
          }
        } else if (name[n] == '[') {
          ++p;
          ++n;
          continue;
        }
      } else {
        char literal = token;
        std::size_t width = 1;
        if (token == '\\' && p + 1 < pattern.size()) {
          literal = pattern[p + 1];
          width = 2;
        }
        if (literal == name[n]) {
          p += width;
          ++n;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace grid2asc::batch
