// Standard output and standard error, shared by the threads: whole report
// lines, and the one progress line redrawn in place beneath them. Written
// through the platform as text (platform::Platform::write_text), held as
// UTF-8 as the names in it are; a write that fails (a full disk, a closed pipe) is
// remembered, so that the run ends in failure rather than losing what it
// had to say in silence.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace grid2asc::batch {

class ErrorStream {
 public:
  explicit ErrorStream(platform::Platform& system) : system_(system) {}

  // A line for standard error; the progress line, when shown, is wiped
  // first and drawn again after it.
  void line(std::string_view text);
  // Text for standard output, the same way, so that on a terminal the two
  // streams share no line is glued to the progress line. False when it
  // could not all be written.
  bool output(std::string_view text);
  // Draws the progress line in place of the one shown.
  void draw(std::string_view progress);
  // Wipes the progress line.
  void wipe();

  // Why standard output could not be written, in the system's words; empty
  // while every write went through.
  std::string output_failure() const;
  bool error_failed() const;

 private:
  void wipe_locked();
  void draw_locked(std::string_view progress);
  void put(std::string_view text);
  bool write_all(platform::Handle handle, std::string_view text, std::string& failure);

  platform::Platform& system_;
  mutable std::mutex mutex_;
  std::size_t shown_ = 0;  // length of the progress line shown, 0 when none
  std::string progress_;   // the progress line last drawn
  std::string output_failure_;
  std::string error_failure_;
};

}  // namespace grid2asc::batch
