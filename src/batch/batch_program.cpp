#include "batch/batch_program.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "batch/plan/archive_plan.h"
#include "batch/plan/batch_options.h"
#include "batch/plan/compare_plan.h"
#include "batch/tell/compare_report.h"
#include "batch/run/compare_sink.h"
#include "batch/run/convert_file.h"
#include "batch/tell/error_stream.h"
#include "batch/run/format_pool.h"
#include "platform/host_system.h"
#include "platform/interrupts.h"
#include "batch/run/make_folders.h"
#include "batch/plan/output_plan.h"
#include "batch/model/path_names.h"
#include "batch/tell/progress_line.h"
#include "batch/tell/run_report.h"
#include "batch/tell/run_summary.h"
#include "batch/run/stale_temporaries.h"
#include "batch/run/temp_file_sink.h"
#include "batch/run/vrt_file.h"

namespace grid2asc::batch {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
constexpr std::size_t DEFAULT_COLUMNS = 80;
constexpr std::string_view PROGRAM = "grid2asc-batch";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The conversions of one run of the program, shared by its threads.
class BatchRun {
 public:
  // `compare` is the plan of --compare, null without it.
  BatchRun(const BatchOptions& options, const OutputPlan& plan, const ComparePlan* compare,
           const ProgramSetting& setting, ErrorStream& errors, Clock::time_point start,
           const ArchiveRun& archive)
      : options_(options),
        archive_(archive),
        jobs_(plan.jobs),
        compare_(compare),
        setting_(setting),
        errors_(errors),
        progress_(jobs_.size()),
        outcomes_(jobs_.size()),
        results_(jobs_.size(), FileResult::not_started),
        compared_(jobs_.size()),
        reported_(jobs_.size()),
        vrt_outcomes_(jobs_.size()),
        start_(start) {
    input_sizes_.reserve(jobs_.size());
    for (const FileJob& job : jobs_) input_sizes_.push_back(job.input_size);
  }

  void run(unsigned threads, bool show_progress) {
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

  // Stops the run: no file is started from here on, and those under way
  // stop at their next write, their temporaries removed.
  void stop() {
    stop_.store(true);
    wake_.notify_all();
  }
  static void stop_run(void* run) { static_cast<BatchRun*>(run)->stop(); }
  bool stopped() const { return stop_.load(); }

  const std::vector<FileOutcome>& outcomes() const { return outcomes_; }
  const std::vector<FileResult>& results() const { return results_; }
  const std::vector<CompareOutcome>& compared() const { return compared_; }

 private:
  template <class Body>
  static std::thread start_thread(Body body) {
    try {
      return std::thread(body);
    } catch (const std::system_error&) {
      return {};  // no more threads: the ones there do the work
    }
  }

  void convert_one(std::size_t i, std::unique_ptr<platform::Platform>& system) {
    const FileJob& job = jobs_[i];
    FileOutcome& outcome = outcomes_[i];
    if (!job.refusal.empty()) {
      outcome = FileOutcome{false, job.refusal, 0};
      results_[i] = FileResult::failed;
      return;
    }
    if (job.skip) {
      results_[i] = FileResult::skipped;
      return;
    }
    try {
      if (!system) system = setting_.make_platform();
      if (archive_.vrt_only()) {
        outcome = FileOutcome{true, {}, 0};
      } else if (compare_ != nullptr) {
        CompareSink sink(*system, compare_->trusted[i], job.input,
                         options_.max_differences.value_or(compare::DEFAULT_MAX_DIFFERENCES));
        outcome = convert_file(*system, job, sink, progress_[i], pool_);
        compared_[i] = sink.outcome();
      } else {
        const PlacementRules rules{options_.force, options_.keep_partial, options_.fsync,
                                   options_.output_dir.has_value()};
        TempFileSink sink(*system, job.output, rules, i, &stop_);
        outcome = convert_file(*system, job, sink, progress_[i], pool_);
        if (!outcome.converted && sink.placed()) outcome.bytes_written = progress_[i].output_bytes.load();
      }
      // A VRT is a few hundred bytes: written even when the run was stopped
      // after its grid's conversion, which then counts converted.
      if (archive_.vrts != nullptr && outcome.converted) write_vrt_of(*system, i, outcome);
    } catch (const std::bad_alloc&) {
      outcome = FileOutcome{false, job.input + ": not enough memory to convert it", 0};
    }
    results_[i] = outcome.converted ? FileResult::converted
                  : stopped()       ? FileResult::stopped
                                    : FileResult::failed;
  }

  void convert_files() {
    std::unique_ptr<platform::Platform> system;
    for (std::size_t i = next_.fetch_add(1); i < jobs_.size() && !stopped(); i = next_.fetch_add(1)) {
      const Clock::time_point started = Clock::now();
      convert_one(i, system);
      progress_[i].state.store(FileState::done);
      if (results_[i] != FileResult::stopped) report_finished(i, seconds_since(started));
      if (results_[i] == FileResult::failed) errors_.line(outcomes_[i].failure);
      if (compare_ != nullptr) report_compared(i);
      if (files_done_.fetch_add(1) + 1 == jobs_.size()) pool_.close();
    }
    // Stopped: the files left will not come, and the threads serving the
    // pool are let go.
    if (stopped()) pool_.close();
  }

  // Each file's verdict in the order of the command line, as soon as the
  // files before it are done.
  void report_compared(std::size_t done) {
    const std::lock_guard lock(report_mutex_);
    reported_[done] = true;
    while (next_report_ < jobs_.size() && reported_[next_report_]) {
      const std::size_t i = next_report_++;
      if (results_[i] == FileResult::stopped) continue;
      const bool written = errors_.output(compare_lines(*compare_, i, jobs_[i], outcomes_[i], compared_[i]));
      // Standard output is gone: the verdicts still to come would be lost.
      if (!written) stop();
    }
  }

  // The VRT file of job `i`, once its conversion (if any) is done.
  void write_vrt_of(platform::Platform& system, std::size_t i, FileOutcome& outcome) {
    const std::string& vrt = (*archive_.vrts)[i];
    const PlacementRules rules{options_.force, false, options_.fsync, options_.output_dir.has_value()};
    TempFileSink sink(system, vrt, rules, jobs_.size() + i);
    vrt_outcomes_[i] = write_vrt(system, jobs_[i].input, vrt,
                                 vrt_source(jobs_[i].input, vrt, archive_.current_folder), sink);
    outcome.bytes_written += vrt_outcomes_[i].bytes_written;
    if (!vrt_outcomes_[i].written) {
      outcome = FileOutcome{false, vrt_outcomes_[i].failure, outcome.bytes_written};
    }
  }

  // The report's object of job `i`, as soon as it is done.
  void report_finished(std::size_t i, double seconds) {
    if (archive_.report == nullptr) return;
    FinishedFile file;
    file.job = &jobs_[i];
    file.outcome = &outcomes_[i];
    file.progress = &progress_[i];
    file.seconds = seconds;
    file.skipped = results_[i] == FileResult::skipped;
    file.converts = !archive_.vrt_only() && compare_ == nullptr;
    if (compare_ != nullptr) {
      file.trusted = &compare_->trusted[i];
      file.compared = &compared_[i];
    }
    if (archive_.vrts != nullptr) {
      file.vrt = &(*archive_.vrts)[i];
      file.vrt_outcome = &vrt_outcomes_[i];
    }
    archive_.report->file_done(file_report_of(file));
  }

  void show_progress_until_done() {
    const ProgressView view{&jobs_, &progress_, &input_sizes_, 0};
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, REDRAW_INTERVAL, [this] { return finished_ || stopped(); })) {
      ProgressView now = view;
      now.seconds = seconds_since(start_);
      const int columns = platform::error_terminal_columns();
      const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : DEFAULT_COLUMNS - 1;
      errors_.draw(progress_line(now, width));
    }
  }

  const BatchOptions& options_;
  const ArchiveRun& archive_;
  const std::vector<FileJob>& jobs_;
  const ComparePlan* compare_;
  const ProgramSetting& setting_;
  ErrorStream& errors_;
  std::vector<FileProgress> progress_;
  std::vector<FileOutcome> outcomes_;
  std::vector<FileResult> results_;
  std::vector<CompareOutcome> compared_;
  std::vector<bool> reported_;  // under report_mutex_
  std::vector<VrtOutcome> vrt_outcomes_;
  std::size_t next_report_ = 0;
  std::mutex report_mutex_;
  std::vector<std::int64_t> input_sizes_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> files_done_{0};
  FormatPool pool_;
  std::atomic<bool> stop_{false};
  Clock::time_point start_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
};

RunTally tally_of(const BatchRun& run, const std::vector<FileJob>& jobs, std::size_t stale_removed) {
  RunTally tally;
  tally.stale_removed = stale_removed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    tally.bytes_written += run.outcomes()[i].bytes_written;
    switch (run.results()[i]) {
      case FileResult::converted: ++tally.converted; break;
      case FileResult::failed:
        ++tally.failed;
        tally.failed_inputs.push_back(jobs[i].input);
        break;
      case FileResult::skipped: ++tally.skipped; break;
      case FileResult::stopped: ++tally.stopped; break;
      case FileResult::not_started: ++tally.not_started; break;
    }
  }
  return tally;
}

class Program {
 public:
  explicit Program(const ProgramSetting& setting)
      : setting_(setting), console_(setting.make_platform()), errors_(*console_) {}

  int run(const std::vector<std::string>& words) {
    const ParsedOptions parsed = parse_options(words);
    if (!parsed.error.empty()) return usage_error({parsed.error});
    BatchOptions options = parsed.options;
    if (options.help) return finish(errors_.output(usage_text()) ? EXIT_ALL_CONVERTED : EXIT_SOME_FAILED);
    if (options.version) {
      const bool shown = errors_.output(std::string(PROGRAM) + " " + setting_.version + "\n");
      return finish(shown ? EXIT_ALL_CONVERTED : EXIT_SOME_FAILED);
    }
    std::optional<platform::InterruptWatch> interrupts;
    if (setting_.watch_interrupts) interrupts.emplace();
    return finish(convert(options, interrupts ? &*interrupts : nullptr));
  }

 private:
  int usage_error(std::vector<std::string> lines, std::string_view after = {}) {
    if (!after.empty() && !lines.empty()) lines.back() += after;
    for (const std::string& line : lines) errors_.line(std::string(PROGRAM) + ": " + line);
    errors_.line("Try 'grid2asc-batch --help' for more information.");
    return EXIT_USAGE;
  }

  // The exit status, once what the run had to say is out: a standard
  // output or error that could not be written makes it a failure. Told
  // once, however often asked.
  int finish(int status) {
    const std::string lost = errors_.output_failure();
    if (!lost.empty()) {
      if (!output_loss_told_) errors_.line(std::string(PROGRAM) + ": write error on standard output: " + lost);
      output_loss_told_ = true;
      if (status == EXIT_ALL_CONVERTED) status = EXIT_SOME_FAILED;
    }
    if (errors_.error_failed() && status == EXIT_ALL_CONVERTED) status = EXIT_SOME_FAILED;
    return status;
  }

  int convert(BatchOptions& options, platform::InterruptWatch* interrupts) {
    const Clock::time_point start = Clock::now();
    platform::Platform& system = *console_;
    if (const std::string failed = add_listed_files(system, options); !failed.empty()) {
      return usage_error({failed + "; nothing converted"});
    }
    const OutputPlan whole = plan_outputs(system, options);
    if (!whole.errors.empty()) return usage_error(whole.errors, "; nothing converted");
    // Every check above and below is made over the whole list; this run's
    // shard is taken from it.
    const ArchivePlan archive = plan_archive(system, options, whole.jobs);
    if (!archive.error.empty()) return usage_error({archive.error + "; nothing converted"});
    OutputPlan plan;
    plan.jobs = picked_items(archive.jobs, archive.picked);
    const std::vector<std::string> vrts = picked_items(archive.vrts, archive.picked);

    ComparePlan compare;
    if (options.compare_dir) {
      const platform::FileStatus folder = system.file_status(options.compare_dir->c_str());
      if (folder.kind != platform::FileKind::directory) {
        const std::string why = folder.kind != platform::FileKind::missing ? "not a folder"
                                : folder.error == platform::SysError::not_found
                                    ? "no such folder"
                                    : system.describe(folder.code);
        return usage_error({*options.compare_dir + ": " + why + "; nothing compared"});
      }
      compare = plan_comparisons(system, archive.jobs, *options.compare_dir, options.recursive);
      if (!compare.error.empty()) return usage_error({compare.error + "; nothing compared"});
    }

    // Every check that can refuse the run comes before anything is made: a
    // refused run leaves neither folders nor a report behind.
    FolderPlan folders;
    if (options.output_dir && !options.compare_dir) {
      folders = folders_to_make(system, *options.output_dir);
      if (!folders.error.empty()) return usage_error({folders.error + "; nothing converted"});
    }
    ReportCheck report_place;
    if (options.report_file) {
      report_place = check_report_name(system, *options.report_file, folders.missing);
      if (!report_place.refusal.empty()) return usage_error({report_place.refusal + "; nothing converted"});
    }
    // The report is made first, unless it goes into a folder still to be
    // made; whichever comes second and fails takes the first back, as far
    // as it can (a folder just made stays: the system has no call here to
    // remove one, and only a failure between two of its calls leaves it).
    std::optional<ReportFile> report_file;
    const auto open_report = [&] {
      report_file.emplace(system, *options.report_file);
      return report_file->error();
    };
    const bool report_in_made_folder = report_place.in_folder_to_make;
    if (options.report_file && !report_in_made_folder) {
      if (const std::string failed = open_report(); !failed.empty()) {
        return usage_error({failed + "; nothing converted"});
      }
    }
    if (!folders.missing.empty()) {
      if (const std::string failed = make_folders(system, *options.output_dir); !failed.empty()) {
        if (report_file) report_file->discard();
        return usage_error({failed + "; nothing converted"});
      }
    }
    if (report_in_made_folder) {
      if (const std::string failed = open_report(); !failed.empty()) {
        return usage_error({failed + "; nothing converted"});
      }
    }

    const ComparePlan shard_compare =
        options.compare_dir ? picked_comparisons(compare, archive.picked) : compare;
    RunReport report(report_file ? &*report_file : nullptr, options.shard, plan.jobs.size(),
                     archive.jobs.size());
    const ArchiveRun archive_run{options.vrt ? &vrts : nullptr, options.vrt && !options.convert,
                                 system.working_folder(), &report};
    // The summary's exit status is the process's: what standard output
    // and error lost by now counts.
    const int status =
        finish(convert_planned(options, interrupts, start, plan, compare, shard_compare, archive, archive_run));
    report.finish(seconds_since(start), status, interrupts != nullptr && interrupts->requested().load());
    if (report_file) {
      if (const std::string failed = report_file->close(); !failed.empty()) {
        errors_.line(std::string(PROGRAM) + ": " + failed);
        if (status == EXIT_ALL_CONVERTED) return EXIT_SOME_FAILED;
      }
    }
    return status;
  }

  int convert_planned(const BatchOptions& options, platform::InterruptWatch* interrupts, Clock::time_point start,
                      const OutputPlan& plan, const ComparePlan& compare, const ComparePlan& shard_compare,
                      const ArchivePlan& archive, const ArchiveRun& archive_run) {
    platform::Platform& system = *console_;
    StaleSweep stale;
    if (!options.compare_dir) {
      std::vector<std::string> folders;
      for (const FileJob& job : plan.jobs) {
        if (job.refusal.empty() && !job.skip) folders.emplace_back(folder_of(job.output));
      }
      stale = sweep_stale_temporaries(system, folders);
      // Those left as they are may be a concurrent run's (another shard's):
      // told, but not with -q. Those that could not be removed, and the
      // folders that could not be looked in, always.
      std::vector<std::string> notes;
      for (const StaleSweep::NotListed& folder : stale.not_listed) {
        const std::string why = "the folder cannot be listed: " + folder.why +
                                "; temporaries of runs that died were not looked for in it";
        notes.push_back(folder.folder + ": " + why);
        archive_run.report->folder_not_listed({folder.folder, why});
      }
      notes.insert(notes.end(), stale.unremovable.begin(), stale.unremovable.end());
      if (!options.quiet) notes.insert(notes.end(), stale.left.begin(), stale.left.end());
      for (std::size_t i = 0; i < notes.size() && i < PLAN_ERRORS_SHOWN; ++i) {
        errors_.line(std::string(PROGRAM) + ": " + notes[i]);
      }
      if (notes.size() > PLAN_ERRORS_SHOWN) {
        errors_.line(std::string(PROGRAM) + ": ... and " + std::to_string(notes.size() - PLAN_ERRORS_SHOWN) +
                     " more temporaries left as they are");
      }
    }

    unsigned threads = options.jobs;
    if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
    // Not cut to the number of files: the threads beyond them compose the
    // rows of the files under way (format_pool.h).

    const bool show_progress = !options.quiet && system.is_terminal(platform::STDERR_HANDLE);

    BatchRun run(options, plan, options.compare_dir ? &shard_compare : nullptr, setting_, errors_, start,
                 archive_run);
    if (interrupts != nullptr) interrupts->on_interrupt(&BatchRun::stop_run, &run);
    run.run(threads, show_progress);
    const double seconds = seconds_since(start);
    const RunTally tally = tally_of(run, plan.jobs, stale.removed);

    if (interrupts != nullptr && interrupts->requested().load()) {
      errors_.line(stopped_line(tally, interrupts->name()));
      interrupts->cleaned_up();
      return interrupts->exit_status();
    }

    if (options.compare_dir) {
      CompareTally compared;
      for (std::size_t i = 0; i < plan.jobs.size(); ++i) compared.add(run.outcomes()[i], run.compared()[i]);
      // The files in DIR that no input of the whole list maps to: the
      // first shard's to tell.
      if (!run.stopped() && (!options.shard || options.shard->index == 0)) {
        const std::string unmatched =
            unmatched_of_whole_list(compare, archive.picked, run.outcomes(), run.compared(), compared);
        errors_.output(unmatched);
        for (const FileReport& extra : extra_file_reports(unmatched)) archive_run.report->file_done(extra);
      }
      if (!options.quiet && !run.stopped()) {
        errors_.line(std::string(PROGRAM) + ": " + compare_summary(compared) + " in " +
                     seconds_text(seconds));
      }
      return compared.all_same(options.strict) && !run.stopped() ? EXIT_ALL_CONVERTED : EXIT_SOME_FAILED;
    }

    if (!options.quiet) {
      for (const std::string& line : summary_lines(tally, seconds)) errors_.line(line);
    }
    return tally.failed > 0 ? EXIT_SOME_FAILED : EXIT_ALL_CONVERTED;
  }

  const ProgramSetting& setting_;
  std::unique_ptr<platform::Platform> console_;
  ErrorStream errors_;
  bool output_loss_told_ = false;
};

}  // namespace

int batch_program(const std::vector<std::string>& words, const ProgramSetting& setting) {
  return Program(setting).run(words);
}

}  // namespace grid2asc::batch
