// Names the system would not keep as they are spelled. Windows drops the
// trailing dots and blanks of a name's parts when it opens or makes them:
// a folder asked for as "out. " is made as "out", and a name through it
// ("out. \KOLBASCE.94") names no file. Such a name is refused before
// anything is made, rather than half made one way and half the other.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace grid2asc::batch {

// The first part of `name` that ends with a dot or a blank, where the
// system drops them; "." and ".." aside, and none in a name of the system's
// verbatim form ("\\?\C:\..."), which it takes as it stands. Empty when it
// keeps every part.
std::string_view unkept_part(const platform::Platform& system, std::string_view name);

}  // namespace grid2asc::batch
