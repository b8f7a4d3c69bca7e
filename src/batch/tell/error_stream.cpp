#include "batch/tell/error_stream.h"

namespace grid2asc::batch {

bool ErrorStream::write_all(platform::Handle handle, std::string_view text, std::string& failure) {
  // Once a stream has failed, nothing more is tried on it: a pipe nobody
  // reads stays so.
  if (!failure.empty()) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    // Messages are text, shown as the system shows text (on Windows, every
    // character as itself on a console; platform.h).
    const platform::IoResult result = system_.write_text(handle, data, left);
    if (result.error != platform::SysError::none || result.count == 0) {
      failure = result.error == platform::SysError::none ? "nothing could be written"
                                                         : system_.describe(result.code);
      return false;
    }
    data += result.count;
    left -= result.count;
  }
  return true;
}

void ErrorStream::put(std::string_view text) { write_all(platform::STDERR_HANDLE, text, error_failure_); }

void ErrorStream::wipe_locked() {
  if (shown_ == 0) return;
  std::string blank = "\r";
  blank.append(shown_, ' ');
  blank += '\r';
  put(blank);
  shown_ = 0;
}

void ErrorStream::line(std::string_view text) {
  const std::lock_guard lock(mutex_);
  const bool shown = shown_ > 0;
  wipe_locked();
  std::string whole(text);
  whole += '\n';
  put(whole);
  if (shown) draw_locked(std::string(progress_));
}

bool ErrorStream::output(std::string_view text) {
  const std::lock_guard lock(mutex_);
  const bool shown = shown_ > 0;
  wipe_locked();
  const bool written = write_all(platform::STDOUT_HANDLE, text, output_failure_);
  if (shown) draw_locked(std::string(progress_));
  return written;
}

void ErrorStream::draw(std::string_view progress) {
  const std::lock_guard lock(mutex_);
  draw_locked(progress);
}

void ErrorStream::draw_locked(std::string_view progress) {
  std::string text = "\r";
  text += progress;
  // Blanks over the rest of a longer line shown before.
  if (progress.size() < shown_) {
    text.append(shown_ - progress.size(), ' ');
    text += '\r';
    text += progress;
  }
  put(text);
  shown_ = progress.size();
  progress_.assign(progress);
}

void ErrorStream::wipe() {
  const std::lock_guard lock(mutex_);
  wipe_locked();
}

std::string ErrorStream::output_failure() const {
  const std::lock_guard lock(mutex_);
  return output_failure_;
}

bool ErrorStream::error_failed() const {
  const std::lock_guard lock(mutex_);
  return !error_failure_.empty();
}

}  // namespace grid2asc::batch
