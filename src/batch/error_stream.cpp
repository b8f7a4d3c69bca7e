#include "batch/error_stream.h"

#include <cstdio>

namespace grid2asc::batch {

void ErrorStream::put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void ErrorStream::wipe_locked() {
  if (shown_ == 0) return;
  put("\r");
  put(std::string(shown_, ' '));
  put("\r");
  shown_ = 0;
}

void ErrorStream::line(std::string_view text) {
  const std::lock_guard lock(mutex_);
  wipe_locked();
  put(text);
  put("\n");
  std::fflush(stderr);
}

void ErrorStream::output(std::string_view text) {
  const std::lock_guard lock(mutex_);
  wipe_locked();
  std::fflush(stderr);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void ErrorStream::draw(std::string_view progress) {
  const std::lock_guard lock(mutex_);
  put("\r");
  put(progress);
  // Blanks over the rest of a longer line shown before.
  if (progress.size() < shown_) {
    put(std::string(shown_ - progress.size(), ' '));
    put("\r");
    put(progress);
  }
  shown_ = progress.size();
  std::fflush(stderr);
}

void ErrorStream::wipe() {
  const std::lock_guard lock(mutex_);
  wipe_locked();
  std::fflush(stderr);
}

}  // namespace grid2asc::batch
