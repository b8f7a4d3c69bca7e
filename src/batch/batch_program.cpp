#include "batch/batch_program.h"

#include <chrono>
#include <new>
#include <optional>
#include <string_view>

#include "batch/model/file_record.h"
#include "batch/model/path_names.h"
#include "batch/plan/batch_options.h"
#include "batch/plan/output_plan.h"
#include "batch/plan/run_plan.h"
#include "batch/run/batch_run.h"
#include "batch/run/make_folders.h"
#include "batch/run/stale_temporaries.h"
#include "batch/run_telling.h"
#include "batch/tell/compare_report.h"
#include "batch/tell/error_stream.h"
#include "batch/tell/report_file.h"
#include "batch/tell/run_report.h"
#include "batch/tell/run_summary.h"
#include "platform/interrupts.h"

namespace grid2asc::batch {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view PROGRAM = "grid2asc-batch";
// How many files passed over, and inputs named twice, are named on
// standard error; the report names every one passed over.
constexpr std::size_t PASSED_OVER_SHOWN = 5;
constexpr std::size_t NAMED_AGAIN_SHOWN = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a run still says when a second interrupt ends it at once: the
// report's summary of the files reported so far.
struct LastWords {
  RunReport* report;
  platform::InterruptWatch* interrupts;
  Clock::time_point start;

  static void say(void* words) {
    const auto& said = *static_cast<const LastWords*>(words);
    said.report->finish_at_once(seconds_since(said.start), said.interrupts->exit_status());
  }
};

class Program {
 public:
  explicit Program(const ProgramSetting& setting)
      : setting_(setting), console_(setting.make_platform()), errors_(*console_) {}

  // The run; a want of memory outside any one file's conversion (each of
  // those fails alone, named) ends it with a line that needs none.
  int run(const std::vector<std::string>& words) {
    try {
      return run_words(words);
    } catch (const std::bad_alloc&) {
      static constexpr std::string_view LINE = "grid2asc-batch: not enough memory to go on; the run ends here\n";
      console_->write(platform::STDERR_HANDLE, reinterpret_cast<const unsigned char*>(LINE.data()), LINE.size());
      return EXIT_SOME_FAILED;
    }
  }

 private:
  int run_words(const std::vector<std::string>& words) {
    const ParsedOptions parsed = parse_options(words);
    if (!parsed.error.empty()) return usage_error(parsed.error);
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

  // A command line that is not sound: the options' help may mend it.
  int usage_error(const std::string& line) {
    errors_.line(std::string(PROGRAM) + ": " + line);
    errors_.line("Try 'grid2asc-batch --help' for more information.");
    return EXIT_USAGE;
  }

  // A sound command line that cannot be carried out on these files (two
  // inputs writing one output, a list that cannot be read, a folder that
  // cannot be made): the files are to be mended, not the options, so the
  // help is not pointed to.
  int refused(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) errors_.line(std::string(PROGRAM) + ": " + line);
    return EXIT_USAGE;
  }

  // An input named twice is converted once, as cp and rsync copy it once;
  // one line says so.
  void tell_named_again(const RunPlan& plan) {
    const std::vector<std::string>& inputs = plan.named_again;
    if (inputs.empty()) return;
    std::string line = std::string(PROGRAM) + ": ";
    const std::size_t shown = std::min(inputs.size(), NAMED_AGAIN_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) line += i + 1 == shown && shown == inputs.size() ? " and " : ", ";
      line += inputs[i];
    }
    if (shown < inputs.size()) line += " and " + std::to_string(inputs.size() - shown) + " more";
    const std::string_view done = plan.compares() ? "compared" : plan.converts ? "converted" : "described";
    line += inputs.size() == 1 ? " is named more than once; " : " are named more than once; each ";
    line += std::string(done) + " once";
    errors_.line(line);
  }

  // The files of this run's share that are passed over: each in the
  // report, the first few on standard error (not with -q).
  void tell_passed_over(const RunPlan& plan, RunReport& report) {
    for (const PassedOver& passed : plan.passed_over) report.passed_over(passed);
    if (plan.quiet) return;
    for (std::size_t k = 0; k < plan.passed_over.size() && k < PASSED_OVER_SHOWN; ++k) {
      errors_.line(std::string(PROGRAM) + ": passed over " + plan.passed_over[k].input + ": " +
                   plan.passed_over[k].reason);
    }
    if (plan.passed_over.size() > PASSED_OVER_SHOWN) {
      errors_.line(std::string(PROGRAM) + ": ... and " +
                   std::to_string(plan.passed_over.size() - PASSED_OVER_SHOWN) + " more passed over");
    }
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

  int convert(const BatchOptions& options, platform::InterruptWatch* interrupts) {
    const Clock::time_point start = Clock::now();
    const PlannedRun planned = plan_run(*console_, options);
    if (!planned.errors.empty()) return refused(planned.errors);
    // Even with -q: a tree that gives nothing is most often a mistyped
    // pattern, and the run's "0 converted" alone would not say so.
    for (const std::string& note : planned.notes) errors_.line(std::string(PROGRAM) + ": " + note);
    const RunPlan& plan = planned.plan;
    std::optional<ReportFile> report_file;
    if (const std::vector<std::string> refused = make_outputs_place(plan, report_file); !refused.empty()) {
      return this->refused(refused);
    }
    tell_named_again(plan);
    RunReport report(report_file ? &*report_file : nullptr, plan.shard, plan.jobs.size(), plan.all_inputs);
    tell_passed_over(plan, report);
    // The summary's exit status is the process's: what standard output
    // and error lost by now counts.
    LastWords last_words{&report, interrupts, start};
    if (interrupts != nullptr) interrupts->on_second_interrupt(&LastWords::say, &last_words);
    const int status = finish(convert_planned(plan, report, interrupts, start));
    report.finish(seconds_since(start), status, interrupts != nullptr && interrupts->requested().load());
    if (interrupts != nullptr) interrupts->on_second_interrupt(nullptr, nullptr);
    if (report_file) {
      if (const std::string failed = report_file->close(); !failed.empty()) {
        errors_.line(std::string(PROGRAM) + ": " + failed);
        if (status == EXIT_ALL_CONVERTED) return EXIT_SOME_FAILED;
      }
    }
    return status;
  }

  // The -o folder and the report file, each checked before either is made:
  // a refused run leaves neither behind. Returns the usage error, if any.
  std::vector<std::string> make_outputs_place(const RunPlan& plan, std::optional<ReportFile>& report_file) {
    platform::Platform& system = *console_;
    const std::string nothing = "; nothing converted";
    FolderPlan folders;
    if (plan.output_folder) {
      folders = folders_to_make(system, *plan.output_folder);
      if (!folders.error.empty()) return {folders.error + nothing};
    }
    ReportCheck report_place;
    if (plan.report_file) {
      report_place = check_report_name(system, *plan.report_file, folders.missing);
      if (!report_place.refusal.empty()) return {report_place.refusal + nothing};
    }
    // The report is made first, unless it goes into a folder still to be
    // made; whichever comes second and fails takes the first back, as far
    // as it can (a folder just made stays: the system has no call here to
    // remove one, and only a failure between two of its calls leaves it).
    const auto open_report = [&] {
      report_file.emplace(system, *plan.report_file, &errors_);
      return report_file->error();
    };
    const bool report_in_made_folder = report_place.in_folder_to_make;
    if (plan.report_file && !report_in_made_folder) {
      if (const std::string failed = open_report(); !failed.empty()) return {failed + nothing};
    }
    if (!folders.missing.empty()) {
      if (const std::string failed = make_folders(system, *plan.output_folder); !failed.empty()) {
        if (report_file) report_file->discard();
        return {failed + nothing};
      }
    }
    if (report_in_made_folder) {
      if (const std::string failed = open_report(); !failed.empty()) return {failed + nothing};
    }
    return {};
  }

  // Temporaries of runs that died, removed from the folders the run
  // writes into; returns how many.
  std::size_t sweep_stale(const RunPlan& plan, RunReport& report) {
    if (plan.compares()) return 0;
    std::vector<std::string> folders;
    for (const FileJob& job : plan.jobs) {
      if (job.refusal.empty() && !job.skip) folders.emplace_back(folder_of(job.output));
    }
    const StaleSweep stale = sweep_stale_temporaries(*console_, folders);
    // Those left as they are may be a concurrent run's (another shard's):
    // told, but not with -q. Those that could not be removed, and the
    // folders that could not be looked in, always.
    std::vector<std::string> notes;
    for (const StaleSweep::NotListed& folder : stale.not_listed) {
      const std::string why = "the folder cannot be listed: " + folder.why +
                              "; temporaries of runs that died were not looked for in it";
      notes.push_back(folder.folder + ": " + why);
      report.folder_not_listed({folder.folder, why});
    }
    notes.insert(notes.end(), stale.unremovable.begin(), stale.unremovable.end());
    if (!plan.quiet) notes.insert(notes.end(), stale.left.begin(), stale.left.end());
    for (std::size_t i = 0; i < notes.size() && i < PLAN_ERRORS_SHOWN; ++i) {
      errors_.line(std::string(PROGRAM) + ": " + notes[i]);
    }
    if (notes.size() > PLAN_ERRORS_SHOWN) {
      errors_.line(std::string(PROGRAM) + ": ... and " + std::to_string(notes.size() - PLAN_ERRORS_SHOWN) +
                   " more temporaries left as they are");
    }
    return stale.removed;
  }

  int convert_planned(const RunPlan& plan, RunReport& report, platform::InterruptWatch* interrupts,
                      Clock::time_point start) {
    const std::size_t stale_removed = sweep_stale(plan, report);
    const bool show_progress = !plan.quiet && console_->is_terminal(platform::STDERR_HANDLE);
    std::vector<FileRecord> records(plan.jobs.size());
    RunTelling telling(plan, records, errors_, report);
    BatchRun run(plan, records, setting_.make_platform, telling, start);
    if (interrupts != nullptr) interrupts->on_interrupt(&run.stop_flag(), &BatchRun::stop_run, &run);
    run.run(show_progress);
    if (interrupts != nullptr) interrupts->on_interrupt(nullptr, nullptr, nullptr);
    errors_.wipe();
    const double seconds = seconds_since(start);
    RunTally tally = tally_of(plan.jobs, records, plan.vrts, stale_removed);
    tally.passed_over = plan.passed_over.size();

    if (interrupts != nullptr && interrupts->requested().load()) {
      for (const std::string& line : stopped_lines(tally, interrupts->name())) errors_.line(line);
      interrupts->cleaned_up();
      return interrupts->exit_status();
    }
    if (plan.compares()) return tell_comparisons(plan, records, report, run.stopped(), seconds);
    if (!plan.quiet) {
      for (const std::string& line : summary_lines(tally, seconds)) errors_.line(line);
    }
    return tally.failed > 0 || !tally.vrts_not_written.empty() ? EXIT_SOME_FAILED : EXIT_ALL_CONVERTED;
  }

  int tell_comparisons(const RunPlan& plan, const std::vector<FileRecord>& records, RunReport& report,
                       bool stopped, double seconds) {
    CompareTally compared;
    for (const FileRecord& record : records) compared.add(record.outcome, record.comparison());
    // The files in DIR that no input of the whole list maps to: the first
    // shard's to tell.
    if (!stopped && (!plan.shard || plan.shard->index == 0)) {
      const UnmatchedFiles unmatched = unmatched_of_whole_list(*plan.compare, plan.picked, records);
      errors_.output(unmatched_lines(unmatched, compared));
      for (const FileReport& extra : extra_file_reports(unmatched.extra)) report.file_done(extra);
    }
    if (!plan.quiet && !stopped) {
      errors_.line(std::string(PROGRAM) + ": " + compare_summary(compared) + " in " + seconds_text(seconds));
    }
    return compared.all_same(plan.strict) && !stopped ? EXIT_ALL_CONVERTED : EXIT_SOME_FAILED;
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
