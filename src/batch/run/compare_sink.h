// --compare: the run's output set beside the trusted file instead of being
// written. The run creates, writes and closes its output as always; here the
// create opens the trusted file, each write goes to the comparison, and
// nothing is written anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "batch/model/compare_outcome.h"
#include "batch/run/output_sink.h"
#include "compare/difference.h"
#include "compare/file_sources.h"
#include "compare/stream_comparer.h"

namespace grid2asc::batch {

class CompareSink final : public OutputSink {
 public:
  // Compares the output with the file `trusted`; the reals behind differing
  // values are read from the grid file `input`.
  CompareSink(platform::Platform& system, std::string trusted, std::string input,
              std::int64_t max_differences);
  ~CompareSink() override;

  platform::OpenResult open_existing(platform::Access access, platform::Share share) override;
  bool exists() override;
  platform::OpenResult create(platform::Access access, platform::Share share) override;
  platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) override;
  platform::SeekResult seek(platform::Handle handle, std::int64_t offset, platform::Whence whence) override;
  platform::StatusResult close(platform::Handle handle) override;
  platform::StatusResult remove() override;
  std::string settle(bool converted) override;

  // After settle: the verdict. Meaningful only for a run that converted.
  const CompareOutcome& outcome() const { return outcome_; }

 private:
  class TextSink : public compare::DifferenceSink {
   public:
    void difference(const compare::Difference& difference) override;
    std::string text;
    std::int64_t first_line = 0;  // of the first difference
  };

  platform::Platform& system_;
  std::string trusted_;
  std::string input_;
  std::int64_t max_differences_;

  TextSink texts_;
  std::optional<compare::PlatformFile> trusted_file_;
  std::optional<compare::GridFileValues> values_;
  std::unique_ptr<compare::StreamComparer> comparer_;
  CompareOutcome outcome_;
  bool missing_ = false;
};

}  // namespace grid2asc::batch
