// A file name of at most 81 characters in storage of its own: `open_name`,
// the open's normalised file name, and the current unit's name that an error
// report shows (a copy, so that it outlives the unit record it came from).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace grid2asc::units {

inline constexpr std::size_t OPEN_NAME_CAPACITY = 81;

class OpenName {
 public:
  std::string_view view() const { return {text_, length_}; }
  const char* c_str() const { return text_; }
  bool empty() const { return length_ == 0; }
  std::size_t size() const { return length_; }

  // At most `limit` bytes of `name`, ending at a byte 0, without leading and
  // trailing blanks (byte 32 only; tabs and inner blanks are kept).
  void assign_trimmed(std::string_view name, std::size_t limit = OPEN_NAME_CAPACITY) {
    name = name.substr(0, std::min(limit, OPEN_NAME_CAPACITY));
    if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
      name = name.substr(0, nul);
    }
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      set({});
      return;
    }
    const std::size_t last = name.find_last_not_of(' ');
    set(name.substr(first, last - first + 1));
  }

  void set(std::string_view name) {
    length_ = std::min(name.size(), OPEN_NAME_CAPACITY);
    std::copy_n(name.data(), length_, text_);
    text_[length_] = '\0';
  }

  void truncate(std::size_t length) {
    length_ = std::min(length, length_);
    text_[length_] = '\0';
  }

 private:
  char text_[OPEN_NAME_CAPACITY + 1] = {};
  std::size_t length_ = 0;
};

}  // namespace grid2asc::units
