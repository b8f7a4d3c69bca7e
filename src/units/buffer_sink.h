// Where a unit's records go when they go to memory rather than to the
// system: the unit's buffer, filled by the formatted write as it fills any
// file's, is handed over whole each time it is full and once at the end.
#pragma once

#include <cstddef>

namespace grid2asc::units {

class BufferSink {
 public:
  // The buffer's `size` bytes; they are the sink's to copy before it returns.
  virtual void take(const unsigned char* data, std::size_t size) = 0;

 protected:
  ~BufferSink() = default;
};

}  // namespace grid2asc::units
