// The unprivileged user "nobody", as whom the permission tests run their
// checks when the tests run as root: root passes every permission check.
// POSIX only.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace grid2asc::testing {

inline constexpr uid_t NOBODY = 65534;
inline constexpr gid_t NOBODY_GROUP = 65534;

// Makes this process user nobody, without root's supplementary groups;
// false when the system refuses a step. Only calls that are safe in a child
// between fork and exec.
inline bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY_GROUP) == 0 && ::setuid(NOBODY) == 0;
}

}  // namespace grid2asc::testing
