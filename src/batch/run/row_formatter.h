// The lines of rows, composed away from the run: a runtime of its own whose
// output unit writes into memory, its full buffer handed to the text being
// composed (units/sink_unit.h). The rows go through the run's own write
// statement (conversion::write_row), so their lines are the very bytes the
// run writes for them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/no_system_platform.h"
#include "units/buffer_sink.h"
#include "units/runtime.h"

namespace grid2asc::batch {

class RowFormatter {
 public:
  RowFormatter();
  RowFormatter(const RowFormatter&) = delete;
  RowFormatter& operator=(const RowFormatter&) = delete;

  // Appends to `text` the lines of `rows` rows, whose values lie one row
  // after the other in `values`, `row_values` to a row.
  void compose(std::span<const float> values, std::size_t row_values, std::size_t rows,
               std::vector<char>& text);

 private:
  // Takes the unit's full buffer into the text being composed.
  class TextSink final : public units::BufferSink {
   public:
    std::vector<char>* text = nullptr;
    void take(const unsigned char* data, std::size_t size) override;
  };

  platform::NoSystemPlatform platform_;
  units::Runtime runtime_;
  TextSink sink_;
};

}  // namespace grid2asc::batch
