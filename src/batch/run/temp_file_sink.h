// The output written where no one sees it until it is whole, and put in
// place under its final name only when the conversion succeeded (or, asked
// for, when it failed, as grid2asc would have kept it).
//
// Where the system has unnamed files (Linux's O_TMPFILE), the output is one
// in its folder, named at the end by a call that never replaces a file: one
// change to the folder per output, and a process killed at any moment
// leaves nothing behind. Elsewhere, and wherever the file system refuses
// them, it is a temporary file with a name of its own in the output's
// folder, put in place by a hard link or else a rename that does not
// replace; where the system has neither, the file fails, named, rather than
// risk a file made meanwhile. --force replaces an output already there by a
// rename, which the system makes in one step: an unnamed file is first
// named as a temporary for it.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "batch/model/placement_rules.h"
#include "batch/run/output_sink.h"
#include "platform/removed_at_exit.h"

namespace grid2asc::batch {

// Whether the outputs of a run are made as unnamed files, shared by its
// sinks: set once the system refuses one, so that the rest go straight to
// named temporaries.
struct UnnamedFiles {
  std::atomic<bool> refused{false};
};

class TempFileSink final : public OutputSink {
 public:
  // `tag` makes the temporary name unique among the conversions of this
  // process; the process number and the host's name make it unique among
  // processes. Once `stop` is set, writes fail; an output stopped part-way
  // goes, whatever `rules` say, while one whose conversion reached its end
  // is still put in place.
  // Without `unnamed`, every output is a named temporary.
  TempFileSink(platform::Platform& system, std::string output, PlacementRules rules, std::size_t tag,
               const std::atomic<bool>* stop = nullptr, UnnamedFiles* unnamed = nullptr);
  // An unnamed file never settled goes, its handle closed.
  ~TempFileSink() override;
  TempFileSink(const TempFileSink&) = delete;
  TempFileSink& operator=(const TempFileSink&) = delete;

  platform::OpenResult open_existing(platform::Access access, platform::Share share) override;
  bool exists() override;
  platform::OpenResult create(platform::Access access, platform::Share share) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove() override;
  std::string settle(bool converted) override;

  // The temporary's name; empty while the output is an unnamed file.
  const std::string& temporary_name() const { return temporary_; }
  // Whether the output was made as an unnamed file.
  bool unnamed() const { return unnamed_; }
  // After settle: whether a file is in place under the output's name.
  bool placed() const { return placed_; }

 private:
  bool stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
  std::string place();
  platform::OpenResult create_in_folder(platform::Access access, platform::Share share);
  template <class Make>
  auto under_temporary_name(Make make) -> decltype(make(std::string()));
  // Names the unnamed file: the output in place, or what went wrong, told.
  // nullopt when --force found the name taken and the file is now a named
  // temporary, to be renamed over the output.
  std::optional<std::string> place_unnamed();
  // Closes the unnamed file's handle that the run has closed; nothing when
  // it is still the run's.
  platform::StatusResult close_held();
  std::string flush_folder();
  // The output that appeared under the final name during the conversion,
  // told; the temporary file goes.
  std::string appeared_meanwhile();
  // Removes the temporary file: what is left behind, told, when it cannot.
  std::string discard();

  platform::Platform& system_;
  std::string output_;
  PlacementRules rules_;
  std::size_t tag_;
  const std::atomic<bool>* stop_;
  UnnamedFiles* unnamed_files_;
  std::string temporary_;  // set once a named temporary is created
  platform::FileRemovedAtExit held_;  // the temporary, removed should the process end at once
  // The output is an unnamed file open on `handle_`. The run's close of it
  // only hands it back (`handed_back_`): closed unnamed, it would be gone.
  // It is closed once named, or when it goes.
  bool unnamed_ = false;
  platform::Handle handle_ = -1;
  bool handed_back_ = false;
  bool created_ = false;
  bool placed_ = false;
  bool write_refused_ = false;  // a write failed because the run was stopped
  std::string flush_failure_;  // --fsync: why the data could not be flushed
};

}  // namespace grid2asc::batch
