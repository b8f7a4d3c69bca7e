// The output written to a temporary file in the output's folder and put in
// place under its final name only when the conversion succeeded (or, asked
// for, when it failed, as grid2asc would have kept it).
#pragma once

#include <string>

#include "batch/output_sink.h"

namespace grid2asc::batch {

struct PlacementRules {
  bool force = false;         // an output already there is replaced
  bool keep_partial = false;  // a failed conversion's output is kept
};

class TempFileSink final : public OutputSink {
 public:
  // `tag` makes the temporary name unique among the conversions of this
  // process; the process number makes it unique among processes.
  TempFileSink(platform::Platform& system, std::string output, PlacementRules rules, std::size_t tag);

  platform::OpenResult open_existing(platform::Access access, platform::Share share) override;
  bool exists() override;
  platform::OpenResult create(platform::Access access, platform::Share share) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove() override;
  std::string settle(bool converted) override;

  const std::string& temporary_name() const { return temporary_; }

 private:
  std::string place();
  // The output that appeared under the final name during the conversion,
  // told; the temporary file goes.
  std::string appeared_meanwhile();
  // Removes the temporary file: what is left behind, told, when it cannot.
  std::string discard();

  platform::Platform& system_;
  std::string output_;
  PlacementRules rules_;
  std::size_t tag_;
  std::string temporary_;  // set once created
  bool created_ = false;
};

}  // namespace grid2asc::batch
