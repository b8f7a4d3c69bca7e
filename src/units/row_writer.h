// The row writer: many values of one real field, as a layout that is that
// field repeated takes them (the row layout, six to a line), straight into
// a formatted file unit's buffer.
#pragma once

#include <span>

#include "units/layout.h"

namespace grid2asc::units {

struct Runtime;
struct UnitRecord;

// Writes `values` into the fields of `cursor`'s layout, from where it stands,
// as one value at a time into the next field would; `field` is the layout's
// repeated_field. The layout says where each line ends: after the fields
// left in its pass, when a value remains; the line end is a file's. The
// fields of a pass are stored once, straight into the buffer where it has
// room; the buffer goes to the system whenever it is full and more comes.
void write_row_values(Runtime& runtime, UnitRecord& unit, LayoutCursor& cursor, const LayoutItem& field,
                      std::span<const float> values);

}  // namespace grid2asc::units
