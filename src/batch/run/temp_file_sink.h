// The output written to a temporary file in the output's folder and put in
// place under its final name only when the conversion succeeded (or, asked
// for, when it failed, as grid2asc would have kept it). Without --force the
// output is put in place by a call that never replaces a file: a hard link,
// else a rename that does not replace; where the system has neither, the
// file fails, named, rather than risk a file made meanwhile.
#pragma once

#include <atomic>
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
  TempFileSink(platform::Platform& system, std::string output, PlacementRules rules, std::size_t tag,
               const std::atomic<bool>* stop = nullptr);

  platform::OpenResult open_existing(platform::Access access, platform::Share share) override;
  bool exists() override;
  platform::OpenResult create(platform::Access access, platform::Share share) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove() override;
  std::string settle(bool converted) override;

  const std::string& temporary_name() const { return temporary_; }
  // After settle: whether a file is in place under the output's name.
  bool placed() const { return placed_; }

 private:
  bool stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
  std::string place();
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
  std::string temporary_;  // set once created
  platform::FileRemovedAtExit held_;  // the temporary, removed should the process end at once
  bool created_ = false;
  bool placed_ = false;
  bool write_refused_ = false;  // a write failed because the run was stopped
  std::string flush_failure_;  // --fsync: why the data could not be flushed
};

}  // namespace grid2asc::batch
