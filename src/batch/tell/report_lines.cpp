#include "batch/tell/report_lines.h"

#include "batch/tell/json_line.h"

namespace grid2asc::batch {
namespace {

constexpr std::string_view STATUS_NAMES[REPORT_STATUS_COUNT] = {
    "converted", "failed", "skipped", "same", "different", "missing", "extra",
};

constexpr std::string_view NUMBER_LEAD = "error F";
constexpr std::size_t NUMBER_DIGITS = 4;
constexpr int SECONDS_DECIMALS = 3;

}  // namespace

std::string_view status_name(ReportStatus status) { return STATUS_NAMES[static_cast<std::size_t>(status)]; }

std::string file_report_line(const FileReport& report) {
  JsonLine line;
  line.string("type", "file")
      .optional_string("input", report.input)
      .optional_string("output", report.output)
      .string("status", status_name(report.status));
  if (report.with_vrt) {
    line.optional_string("vrt", report.vrt);
    if (report.vrt_written) {
      line.string("vrt_status", *report.vrt_written ? "written" : "failed");
    } else {
      line.null("vrt_status");
    }
  }
  line.integer("bytes_read", report.bytes_read)
      .integer("bytes_written", report.bytes_written)
      .integer("rows", report.rows)
      .number("seconds", report.seconds, SECONDS_DECIMALS);
  const auto error = [&line](std::string_view key, const std::optional<std::string>& failure) {
    if (failure) {
      JsonLine object;
      object.optional_string("number", error_number(*failure)).string("text", *failure);
      line.object(key, object);
    } else {
      line.null(key);
    }
  };
  error("error", report.failure);
  if (report.with_vrt) error("vrt_error", report.vrt_failure);
  if (report.first_difference) {
    JsonLine difference;
    difference.integer("line", report.first_difference->line).string("text", report.first_difference->text);
    line.object("first_difference", difference);
  }
  return line.line();
}

std::string folder_report_line(const FolderReport& report) {
  JsonLine error;
  error.null("number").string("text", report.failure);
  JsonLine line;
  line.string("type", "folder")
      .string("folder", report.folder)
      .string("status", "not_listed")
      .object("error", error);
  return line.line();
}

std::string passed_over_report_line(const std::string& input, const std::optional<std::string>& of,
                                    const std::string& reason) {
  JsonLine line;
  line.string("type", "passed_over")
      .string("input", input)
      .optional_string("of", of)
      .string("reason", reason);
  return line.line();
}

void ReportSummary::add(const FileReport& report) {
  ++counts[static_cast<std::size_t>(report.status)];
  bytes_read += report.bytes_read;
  bytes_written += report.bytes_written;
  if (report.vrt_written) ++(*report.vrt_written ? vrt_written : vrt_failed);
}

std::string summary_report_line(const ReportSummary& summary) {
  JsonLine line;
  line.string("type", "summary");
  if (summary.shard) {
    line.string("shard", std::to_string((*summary.shard)[0]) + "/" + std::to_string((*summary.shard)[1]));
  } else {
    line.null("shard");
  }
  line.integer("inputs", summary.inputs).integer("all_inputs", summary.all_inputs);
  for (std::size_t i = 0; i < REPORT_STATUS_COUNT; ++i) line.integer(STATUS_NAMES[i], summary.counts[i]);
  line.integer("passed_over", summary.passed_over);
  line.integer("bytes_read", summary.bytes_read)
      .integer("bytes_written", summary.bytes_written)
      .number("seconds", summary.seconds, SECONDS_DECIMALS)
      .integer("vrt_written", summary.vrt_written)
      .integer("vrt_failed", summary.vrt_failed)
      .integer("folders_not_listed", summary.folders_not_listed)
      .boolean("interrupted", summary.interrupted)
      .integer("exit_status", summary.exit_status);
  return line.line();
}

std::optional<std::string> error_number(std::string_view failure) {
  const std::size_t at = failure.find(NUMBER_LEAD);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + NUMBER_LEAD.size() - 1;
  if (failure.size() < start + 1 + NUMBER_DIGITS) return std::nullopt;
  for (std::size_t i = 1; i <= NUMBER_DIGITS; ++i) {
    if (failure[start + i] < '0' || failure[start + i] > '9') return std::nullopt;
  }
  return std::string(failure.substr(start, 1 + NUMBER_DIGITS));
}

}  // namespace grid2asc::batch
