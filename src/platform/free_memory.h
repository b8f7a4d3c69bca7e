// Memory freed by the program but kept by the allocator for the process's
// later use counts against it all the same. Where a step lets go of much
// memory in small blocks while the next takes as much again in large ones
// (which the allocator takes anew from the system), the pages freed are
// handed back to the system in between.
#pragma once

namespace grid2asc::platform {

// The whole pages of freed memory handed back to the system, where the
// allocator keeps them (GNU's C library); elsewhere nothing.
void hand_back_free_memory();

}  // namespace grid2asc::platform
