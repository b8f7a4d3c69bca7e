// The layouts of the conversion run. On the console the first character of
// every record is its carriage-control character. The run's seventh layout,
// the line of text that the console line read fills `grid_name` with (one
// text field as wide as the variable), is what console_line_read does and
// needs no data here.
#pragma once

#include <array>

#include "units/layout.h"

namespace grid2asc::conversion {

using units::LayoutItem;

inline constexpr std::array PROMPT_LAYOUT{
    LayoutItem::text(" Enter UNFORMATTED (binary) input grid file name: "),
    LayoutItem::record_break(),
    LayoutItem::text(" [options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]"),
};

inline constexpr std::array INPUT_ECHO_LAYOUT{
    LayoutItem::text(" Opened UNFORMATTED (input) file - "),
    LayoutItem::text_field(40),
};

inline constexpr std::array OUTPUT_ECHO_LAYOUT{
    LayoutItem::text(" Opened ASCII (output) file - "),
    LayoutItem::text_field(40),
};

inline constexpr std::array HEADER_LAYOUT{
    LayoutItem::text_field(56),    LayoutItem::text_field(8),     LayoutItem::record_break(),
    LayoutItem::integer_field(4),  LayoutItem::integer_field(4),  LayoutItem::integer_field(4),
    LayoutItem::real_field(12, 5), LayoutItem::real_field(12, 5), LayoutItem::real_field(12, 5),
    LayoutItem::real_field(12, 5), LayoutItem::real_field(12, 5),
};

// Six values to a line; the layout is used again while values remain.
inline constexpr std::array ROW_LAYOUT{
    LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
    LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6), LayoutItem::real_field(12, 6),
};

inline constexpr std::array END_LAYOUT{LayoutItem::text(" Normal end -stop")};

}  // namespace grid2asc::conversion
