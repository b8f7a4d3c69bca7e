// The platform one file's conversion runs on: the machine's own platform
// underneath, with the run's console and its two file names taken over.
//
// The run reads the typed name from its console and opens its input and
// output under the names it makes of it. This platform types the name, opens
// the real input file when the run opens its input name, hands every call on
// the output to the sink, swallows the console dialogue, keeps the error
// report the run writes, and counts the bytes and rows for the progress.
//
// The input is read from the system in large blocks, and the run's reads of
// its records are served from them: the same bytes, an end of the file or a
// failure where the run's own read would have met it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "batch/model/file_progress.h"
#include "batch/run/output_sink.h"
#include "batch/model/typed_name.h"
#include "platform/platform.h"

namespace grid2asc::batch {

class BatchPlatform final : public platform::Platform {
 public:
  // `planned_size`: the bytes of the regular file the plan found under the
  // input's name, which the run then takes as there without looking again;
  // -1 when the plan found none.
  BatchPlatform(platform::Platform& system, const TypedName& name, std::string input, OutputSink& sink,
                FileProgress& progress, std::int64_t planned_size = -1);

  platform::IoResult read(platform::Handle handle, unsigned char* data, std::size_t size) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  bool is_terminal(platform::Handle handle) override;

  platform::OpenResult open_existing(const char* name, platform::Device device, platform::Access access,
                                     platform::Share share) override;
  platform::OpenResult create_exclusive(const char* name, platform::Access access,
                                        platform::Share share) override;
  bool file_exists(const char* name) override;
  bool names_pipe(const char* name) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove_file(const char* name) override;

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  platform::CommandLine command_line() override;
  std::vector<std::string> environment() override;
  std::uint32_t process_id() override;
  std::string describe(int code) override;

  // What the run wrote to standard error: its error report, if any.
  const std::string& report() const { return report_; }
  // The kind of what the run's open of its input found, when it was
  // refused for not being a regular file; missing otherwise.
  platform::FileKind refused_kind() const { return refused_kind_; }

 private:
  void count_input(std::size_t count, const unsigned char* data);
  platform::IoResult read_input(platform::Handle handle, unsigned char* data, std::size_t size);
  // The lock on the system, or none where the system takes calls at once.
  std::unique_lock<std::mutex> hold_system();

  platform::Platform& system_;
  const TypedName& name_;
  std::string input_;
  OutputSink& sink_;
  FileProgress& progress_;

  std::string typed_line_;  // the typed name and its line end
  std::size_t typed_taken_ = 0;
  std::string report_;
  platform::FileKind refused_kind_ = platform::FileKind::missing;

  platform::Handle input_handle_ = -1;
  platform::Handle output_handle_ = -1;
  std::int64_t input_position_ = 0;
  std::int64_t input_read_ = 0;

  // The block read from the input ahead of the run, and how much of it the
  // run has taken.
  std::unique_ptr<unsigned char[]> ahead_;
  std::size_t ahead_size_;  // the block's size: enough for the whole of a small input
  const bool planned_regular_;
  std::size_t ahead_fill_ = 0;
  std::size_t ahead_taken_ = 0;

  // The calls on the system (and the sink) one at a time, where the system
  // takes no calls at once: the run's output may be written from a thread
  // of its own while the run reads (block_writer.h). The system's own
  // platforms take the input's reads and the output's writes side by side.
  const bool one_call_at_a_time_;
  std::mutex system_mutex_;
};

}  // namespace grid2asc::batch
