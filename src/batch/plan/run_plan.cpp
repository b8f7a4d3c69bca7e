#include "batch/plan/run_plan.h"

#include <algorithm>
#include <thread>

#include "batch/plan/archive_plan.h"
#include "batch/plan/compare_plan.h"
#include "batch/plan/kept_names.h"
#include "batch/plan/output_plan.h"
#include "batch/plan/wildcards.h"
#include "compare/stream_comparer.h"

namespace grid2asc::batch {
namespace {

constexpr std::string_view NOTHING_CONVERTED = "; nothing converted";
constexpr std::string_view NOTHING_COMPARED = "; nothing compared";

PlannedRun refused(std::vector<std::string> lines, std::string_view after) {
  if (!lines.empty()) lines.back() += after;
  PlannedRun run;
  run.errors = std::move(lines);
  return run;
}

// Why `folder` cannot be the folder of trusted files, or empty when it can.
std::string compare_folder_refusal(platform::Platform& system, const std::string& folder) {
  const platform::FileStatus status = system.file_status(folder.c_str());
  if (status.kind == platform::FileKind::directory) return {};
  const std::string why = status.kind != platform::FileKind::missing       ? "not a folder"
                          : status.error == platform::SysError::not_found ? "no such folder"
                                                                           : system.describe(status.code);
  return folder + ": " + why;
}

}  // namespace

PlannedRun plan_run(platform::Platform& system, const BatchOptions& given) {
  BatchOptions options = given;
  if (options.output_dir) {
    if (const std::string_view part = unkept_part(system, *options.output_dir); !part.empty()) {
      return refused({*options.output_dir + ": the folder name's part \"" + std::string(part) +
                      "\" ends with a dot or a blank, which Windows drops from names"},
                     NOTHING_CONVERTED);
    }
  }
  // Before the lists: their names are taken as they stand.
  options.files = expand_wildcards(system, options.files);
  if (const std::string failed = add_listed_files(system, options); !failed.empty()) {
    return refused({failed}, NOTHING_CONVERTED);
  }
  OutputPlan whole = plan_outputs(system, options);
  if (!whole.errors.empty()) return refused(whole.errors, NOTHING_CONVERTED);
  // Every check above and below is made over the whole list; this run's
  // shard is taken from it. The list is held once: moved from step to step,
  // and copied only for a shard's part of it.
  ArchivePlan archive = plan_archive(system, options, std::move(whole.jobs), whole.passed_over);
  if (!archive.error.empty()) return refused({archive.error}, NOTHING_CONVERTED);

  PlannedRun planned;
  planned.notes = whole.notes;
  RunPlan& plan = planned.plan;
  const bool all_picked = archive.picked.size() == archive.jobs.size();
  plan.all_inputs = archive.jobs.size();
  plan.jobs = all_picked ? std::move(archive.jobs) : picked_items(archive.jobs, archive.picked);
  const std::vector<FileJob>& whole_list = all_picked ? plan.jobs : archive.jobs;
  plan.picked = archive.picked;
  plan.shard = options.shard;
  plan.passed_over = picked_items(whole.passed_over, archive.picked_passed_over);
  plan.named_again = whole.named_again;
  if (options.vrt) plan.vrts = all_picked ? archive.vrts : picked_items(archive.vrts, archive.picked);

  if (options.compare_dir) {
    if (const std::string why = compare_folder_refusal(system, *options.compare_dir); !why.empty()) {
      return refused({why}, NOTHING_COMPARED);
    }
    ComparePlan compare = plan_comparisons(system, whole_list, *options.compare_dir, options.recursive);
    if (!compare.error.empty()) return refused({compare.error}, NOTHING_COMPARED);
    plan.shard_compare = picked_comparisons(compare, archive.picked);
    plan.compare = std::move(compare);
    plan.max_differences = options.max_differences.value_or(compare::DEFAULT_MAX_DIFFERENCES);
    plan.strict = options.strict;
  }

  plan.converts = !plan.compares() && !(options.vrt && !options.convert);
  plan.placement = PlacementRules{options.force, options.keep_partial, options.fsync,
                                  options.output_dir.has_value()};
  if (!plan.compares()) plan.output_folder = options.output_dir;
  if (options.vrt) plan.current_folder = system.working_folder();
  plan.report_file = options.report_file;
  // Not cut to the number of files: the threads beyond them compose the
  // rows of the files under way.
  plan.threads = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
  plan.quiet = options.quiet;
  return planned;
}

}  // namespace grid2asc::batch
