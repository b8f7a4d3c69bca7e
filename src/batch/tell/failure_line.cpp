#include "batch/tell/failure_line.h"

namespace grid2asc::batch {
namespace {

// The report's lines joined by blanks: "run-time error F6416: OPEN(name) -
// file not found".
std::string one_line(std::string_view report) {
  std::string line;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find("\r\n", at);
    if (end == std::string_view::npos) end = report.size();
    const std::string_view part = report.substr(at, end - at);
    if (!part.empty()) {
      if (!line.empty()) line += ' ';
      line += part;
    }
    at = end + 2;
  }
  return line;
}

// The file a report names appears once, between the statement's opening
// parenthesis and the closing one.
bool replace_name(std::string& line, const std::string& run_name, const std::string& real_name) {
  const std::string named = "(" + run_name + ")";
  const std::size_t at = line.find(named);
  if (at == std::string::npos) return false;
  line.replace(at + 1, run_name.size(), real_name);
  return true;
}

}  // namespace

std::string failure_line(const FileJob& job, const TypedName& name, std::string_view report) {
  std::string line = one_line(report);
  if (line.empty()) line = "the conversion failed without a report";
  if (!replace_name(line, name.output_name, job.output)) replace_name(line, name.input_name, job.input);
  return job.input + ": " + line;
}

}  // namespace grid2asc::batch
