#include "units/error_report.h"

#include <charconv>
#include <string_view>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

void put(Runtime& runtime, std::string_view text) {
  if (text.empty()) return;
  runtime.platform.write(platform::STDERR_HANDLE, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size());
}

}  // namespace

void write_failure_report(Runtime& runtime, const RunFailure& failure) {
  const StatementKind kind = runtime.statement;
  put(runtime, "\r\n");
  put(runtime, "run-time error ");
  char number[8] = {'F'};
  const auto converted = std::to_chars(number + 1, number + sizeof number, error_number(failure.condition()));
  put(runtime, {number, static_cast<std::size_t>(converted.ptr - number)});
  put(runtime, statement_text(kind));
  const std::string_view cause = failure.cause();
  if (carries_file(kind)) {
    put(runtime, kind == StatementKind::open ? runtime.open_name.view() : runtime.current_name.view());
    put(runtime, cause.empty() ? ")\r\n" : ")\r\n- ");
  }
  put(runtime, cause);
  put(runtime, "\r\n");
}

}  // namespace grid2asc::units
