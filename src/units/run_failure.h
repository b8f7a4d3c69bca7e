// A statement that fails does not return: it throws a RunFailure, which the
// end of the process turns into the error report and exit status 1.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "units/condition.h"

namespace grid2asc::units {

class RunFailure : public std::exception {
 public:
  explicit RunFailure(Condition condition, std::string cause = {})
      : condition_(condition), cause_(std::move(cause)) {}

  Condition condition() const noexcept { return condition_; }
  // The cause text of the report: the condition's own, or, for a failure of
  // the system that has no condition of its own and is reported under the
  // closest one, a text naming the system's own reason.
  std::string_view cause() const noexcept { return cause_.empty() ? cause_text(condition_) : cause_; }
  const char* what() const noexcept override { return "run-time failure"; }

 private:
  Condition condition_;
  std::string cause_;
};

// The stop statement ends the run this way; the process end then runs.
struct ProcessStop {};

[[noreturn]] inline void raise_failure(Condition condition, std::string cause = {}) {
  throw RunFailure(condition, std::move(cause));
}

}  // namespace grid2asc::units
