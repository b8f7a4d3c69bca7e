#include "batch/batch_program.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "batch/batch_options.h"
#include "batch/compare_report.h"
#include "batch/compare_sink.h"
#include "batch/convert_file.h"
#include "batch/error_stream.h"
#include "batch/format_pool.h"
#include "batch/host_system.h"
#include "batch/output_plan.h"
#include "batch/progress_line.h"
#include "batch/temp_file_sink.h"

namespace grid2asc::batch {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
constexpr std::size_t DEFAULT_COLUMNS = 80;
constexpr std::string_view PROGRAM = "grid2asc-batch";

void put_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int usage_error(ErrorStream& errors, const std::string& message) {
  errors.line(std::string(PROGRAM) + ": " + message);
  errors.line("Try 'grid2asc-batch --help' for more information.");
  return EXIT_USAGE;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The conversions of one run of the program, shared by its threads.
class BatchRun {
 public:
  // `compare` is the plan of --compare, null without it.
  BatchRun(const BatchOptions& options, const OutputPlan& plan, const ComparePlan* compare,
           const ProgramSetting& setting, ErrorStream& errors)
      : options_(options),
        jobs_(plan.jobs),
        compare_(compare),
        setting_(setting),
        errors_(errors),
        progress_(jobs_.size()),
        outcomes_(jobs_.size()),
        compared_(jobs_.size()),
        reported_(jobs_.size()) {
    for (const FileJob& job : jobs_) {
      std::error_code failed;
      const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(job.input), failed);
      input_sizes_.push_back(failed ? 0 : static_cast<std::int64_t>(size));
    }
  }

  void run(unsigned threads, bool show_progress) {
    start_ = Clock::now();
    std::thread display;
    if (show_progress) display = start_thread([this] { show_progress_until_done(); });
    // A thread with no file left composes rows for the files under way.
    if (jobs_.empty()) pool_.close();
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
      std::thread worker = start_thread([this] {
        convert_files();
        pool_.serve();
      });
      if (!worker.joinable()) break;
      workers.push_back(std::move(worker));
    }
    convert_files();
    pool_.serve();
    for (std::thread& worker : workers) worker.join();
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (display.joinable()) display.join();
    errors_.wipe();
  }

  const std::vector<FileOutcome>& outcomes() const { return outcomes_; }
  const std::vector<CompareOutcome>& compared() const { return compared_; }
  double seconds() const { return seconds_since(start_); }

 private:
  template <class Body>
  static std::thread start_thread(Body body) {
    try {
      return std::thread(body);
    } catch (const std::system_error&) {
      return {};  // no more threads: the ones there do the work
    }
  }

  void convert_files() {
    std::unique_ptr<platform::Platform> system;
    for (std::size_t i = next_.fetch_add(1); i < jobs_.size(); i = next_.fetch_add(1)) {
      FileOutcome& outcome = outcomes_[i];
      try {
        if (!system) system = setting_.make_platform();
        if (compare_ != nullptr) {
          CompareSink sink(*system, compare_->trusted[i], jobs_[i].input,
                           options_.max_differences.value_or(compare::DEFAULT_MAX_DIFFERENCES));
          outcome = convert_file(*system, jobs_[i], sink, progress_[i], pool_);
          compared_[i] = sink.outcome();
        } else {
          TempFileSink sink(*system, jobs_[i].output, PlacementRules{options_.force, options_.keep_partial},
                            i);
          outcome = convert_file(*system, jobs_[i], sink, progress_[i], pool_);
        }
      } catch (const std::bad_alloc&) {
        outcome = FileOutcome{false, jobs_[i].input + ": not enough memory to convert it", 0};
      }
      progress_[i].state.store(FileState::done);
      if (!outcome.converted) errors_.line(outcome.failure);
      if (compare_ != nullptr) report_compared(i);
      if (files_done_.fetch_add(1) + 1 == jobs_.size()) pool_.close();
    }
  }

  // Each file's verdict in the order of the command line, as soon as the
  // files before it are done.
  void report_compared(std::size_t done) {
    const std::lock_guard lock(report_mutex_);
    reported_[done] = true;
    while (next_report_ < jobs_.size() && reported_[next_report_]) {
      const std::size_t i = next_report_++;
      errors_.output(compare_lines(*compare_, i, jobs_[i], outcomes_[i], compared_[i]));
    }
  }

  void show_progress_until_done() {
    const ProgressView view{&jobs_, &progress_, &input_sizes_, 0};
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, REDRAW_INTERVAL, [this] { return finished_; })) {
      ProgressView now = view;
      now.seconds = seconds_since(start_);
      const int columns = error_terminal_columns();
      const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : DEFAULT_COLUMNS - 1;
      errors_.draw(progress_line(now, width));
    }
  }

  const BatchOptions& options_;
  const std::vector<FileJob>& jobs_;
  const ComparePlan* compare_;
  const ProgramSetting& setting_;
  ErrorStream& errors_;
  std::vector<FileProgress> progress_;
  std::vector<FileOutcome> outcomes_;
  std::vector<CompareOutcome> compared_;
  std::vector<bool> reported_;  // under report_mutex_
  std::size_t next_report_ = 0;
  std::mutex report_mutex_;
  std::vector<std::int64_t> input_sizes_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> files_done_{0};
  FormatPool pool_;
  Clock::time_point start_ = Clock::now();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
};

std::string summary_line(const std::vector<FileOutcome>& outcomes, double seconds) {
  std::size_t converted = 0;
  std::int64_t bytes = 0;
  for (const FileOutcome& outcome : outcomes) {
    if (outcome.converted) ++converted;
    bytes += outcome.bytes_written;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return std::string(PROGRAM) + ": " + std::to_string(converted) + " converted, " +
         std::to_string(outcomes.size() - converted) + " failed, " + std::to_string(bytes) +
         " bytes written in " + time;
}

}  // namespace

int batch_program(const std::vector<std::string>& words, const ProgramSetting& setting) {
  ErrorStream errors;
  const ParsedOptions parsed = parse_options(words);
  if (!parsed.error.empty()) return usage_error(errors, parsed.error);
  const BatchOptions& options = parsed.options;
  if (options.help) {
    put_out(usage_text());
    return EXIT_ALL_CONVERTED;
  }
  if (options.version) {
    put_out(std::string(PROGRAM) + " " + setting.version + "\n");
    return EXIT_ALL_CONVERTED;
  }

  const OutputPlan plan = plan_outputs(options);
  if (!plan.error.empty()) return usage_error(errors, plan.error + "; nothing converted");
  ComparePlan compare;
  if (options.compare_dir) {
    const std::unique_ptr<platform::Platform> system = setting.make_platform();
    const platform::FileStatus folder = system->file_status(options.compare_dir->c_str());
    if (folder.kind != platform::FileKind::directory) {
      const std::string why = folder.kind != platform::FileKind::missing      ? "not a folder"
                              : folder.error == platform::SysError::not_found ? "no such folder"
                                                                              : system->describe(folder.code);
      return usage_error(errors, *options.compare_dir + ": " + why + "; nothing compared");
    }
    compare = plan_comparisons(*system, plan.jobs, *options.compare_dir, false);
    if (!compare.error.empty()) return usage_error(errors, compare.error + "; nothing compared");
  }

  unsigned threads = options.jobs;
  if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
  // Threads beyond the files compose the rows of the files under way.

  bool show_progress = false;
  if (!options.quiet) show_progress = setting.make_platform()->is_terminal(platform::STDERR_HANDLE);

  BatchRun run(options, plan, options.compare_dir ? &compare : nullptr, setting, errors);
  run.run(threads, show_progress);

  if (options.compare_dir) {
    CompareTally tally;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) tally.add(run.outcomes()[i], run.compared()[i]);
    errors.output(unmatched_lines(compare, run.outcomes(), run.compared(), tally));
    if (!options.quiet) {
      char time[32];
      std::snprintf(time, sizeof time, "%.2f s", run.seconds());
      errors.line(std::string(PROGRAM) + ": " + compare_summary(tally) + " in " + time);
    }
    return tally.all_same(options.strict) ? EXIT_ALL_CONVERTED : EXIT_SOME_FAILED;
  }

  bool any_failed = false;
  for (const FileOutcome& outcome : run.outcomes()) any_failed = any_failed || !outcome.converted;
  if (!options.quiet) errors.line(summary_line(run.outcomes(), run.seconds()));
  return any_failed ? EXIT_SOME_FAILED : EXIT_ALL_CONVERTED;
}

}  // namespace grid2asc::batch
