// Standard error, shared by the threads: whole report lines, and the one
// progress line redrawn in place beneath them.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace grid2asc::batch {

class ErrorStream {
 public:
  // A report line; the progress line, when shown, is wiped first and comes
  // back at its next drawing.
  void line(std::string_view text);
  // Text for standard output; the progress line, when shown, is wiped first.
  void output(std::string_view text);
  // Draws the progress line in place of the one shown.
  void draw(std::string_view progress);
  // Wipes the progress line.
  void wipe();

 private:
  void wipe_locked();
  void put(std::string_view text);

  std::mutex mutex_;
  std::size_t shown_ = 0;  // length of the progress line shown, 0 when none
};

}  // namespace grid2asc::batch
