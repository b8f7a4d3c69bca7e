// Where the run's output goes. The run creates, writes and closes its output
// file through the platform; a sink carries those calls for the one output
// of one file's conversion, and settles the result once the run is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace grid2asc::batch {

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  // The run's look for an output already there, before it creates one.
  virtual platform::OpenResult open_existing(platform::Access access, platform::Share share) = 0;
  virtual bool exists() = 0;
  // The run's exclusive create of its output.
  virtual platform::OpenResult create(platform::Access access, platform::Share share) = 0;
  virtual platform::IoResult write(platform::Handle handle, const unsigned char* data, std::size_t size) = 0;
  virtual platform::SeekResult seek(platform::Handle handle, std::int64_t offset,
                                    platform::Whence whence) = 0;
  virtual platform::StatusResult close(platform::Handle handle) = 0;
  virtual platform::StatusResult remove() = 0;

  // After the run; `converted` tells whether it ended with its stop. Returns
  // what went wrong in settling (a message naming the file), empty when all
  // is well.
  virtual std::string settle(bool converted) = 0;
};

}  // namespace grid2asc::batch
