#include "batch/run/batch_run.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "batch/run/compare_sink.h"
#include "batch/run/convert_file.h"
#include "batch/run/temp_file_sink.h"
#include "batch/run/vrt_file.h"

namespace grid2asc::batch {
namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);

template <class Body>
std::thread start_thread(Body body) {
  try {
    return std::thread(body);
  } catch (const std::system_error&) {
    return {};  // no more threads: the ones there do the work
  } catch (const std::bad_alloc&) {
    return {};
  }
}

double seconds_since(BatchRun::Clock::time_point start) {
  return std::chrono::duration<double>(BatchRun::Clock::now() - start).count();
}

}  // namespace

BatchRun::BatchRun(const RunPlan& plan, std::vector<FileRecord>& records, PlatformMaker make_platform,
                   FileEvents& events, Clock::time_point start)
    : plan_(plan),
      records_(records),
      make_platform_(make_platform),
      events_(events),
      start_(start),
      queue_(plan.jobs) {}

void BatchRun::run(bool show_progress) {
  std::thread display;
  if (show_progress) display = start_thread([this] { redraw_until_done(); });
  // A thread with no file left composes rows for the files under way.
  if (plan_.jobs.empty()) pool_.close();
  std::vector<std::thread> workers;
  try {
    workers.reserve(plan_.threads);
  } catch (const std::bad_alloc&) {
    // No room to keep a thread: this one converts every file.
  }
  for (unsigned i = 1; i < plan_.threads && workers.size() < workers.capacity(); ++i) {
    std::thread worker = start_thread([this] { convert_and_serve(); });
    if (!worker.joinable()) break;
    workers.push_back(std::move(worker));
  }
  convert_and_serve();
  for (std::thread& worker : workers) worker.join();
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (display.joinable()) display.join();
  if (out_of_memory_.load()) throw std::bad_alloc();
}

void BatchRun::convert_and_serve() {
  try {
    convert_files();
    pool_.serve();
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true);
    stop();
    pool_.close();
  }
}

void BatchRun::stop() {
  stop_.store(true);
  queue_.close();
  wake_.notify_all();
}

void BatchRun::convert_files() {
  std::unique_ptr<platform::Platform> system;
  FolderQueue::Place place;
  for (std::optional<std::size_t> next = queue_.take(place); next && !stopped(); next = queue_.take(place)) {
    const std::size_t i = *next;
    const Clock::time_point started = Clock::now();
    convert_one(i, system);
    FileRecord& record = records_[i];
    record.seconds = seconds_since(started);
    record.progress.state.store(FileState::done);
    if (!events_.file_ended(i)) stop();
    if (files_done_.fetch_add(1) + 1 == plan_.jobs.size()) pool_.close();
  }
  // Stopped: the files left will not come, and the threads serving the
  // pool are let go.
  if (stopped()) pool_.close();
}

void BatchRun::convert_one(std::size_t i, std::unique_ptr<platform::Platform>& system) {
  const FileJob& job = plan_.jobs[i];
  FileRecord& record = records_[i];
  if (!job.refusal.empty()) {
    record.outcome = FileOutcome{false, job.refusal, 0};
    record.result = FileResult::failed;
    return;
  }
  if (job.skip) {
    record.result = FileResult::skipped;
    return;
  }
  try {
    if (!system) system = make_platform_();
    record.outcome = convert_job(i, *system);
    // A VRT is a few hundred bytes: written even when the run was stopped
    // after its grid's conversion, which then counts converted.
    if (plan_.writes_vrts() && record.outcome.converted) write_vrt_of(*system, i);
  } catch (const std::bad_alloc&) {
    record.outcome = FileOutcome{false, job.input + ": not enough memory to convert it", 0};
  }
  record.result = record.outcome.converted ? FileResult::converted
                  : stopped()              ? FileResult::stopped
                                           : FileResult::failed;
}

FileOutcome BatchRun::convert_job(std::size_t i, platform::Platform& system) {
  const FileJob& job = plan_.jobs[i];
  FileRecord& record = records_[i];
  if (plan_.compares()) {
    CompareSink sink(system, plan_.shard_compare.trusted[i], job.input, plan_.max_differences);
    FileOutcome outcome = convert_file(system, job, sink, record.progress, pool_);
    record.compared = std::make_unique<CompareOutcome>(sink.outcome());
    return outcome;
  }
  if (!plan_.converts) return FileOutcome{true, {}, 0};
  PlacementRules rules = plan_.placement;
  rules.planned_absent = job.output_absent;
  TempFileSink sink(system, job.output, rules, i, &stop_, &unnamed_files_);
  FileOutcome outcome = convert_file(system, job, sink, record.progress, pool_);
  if (!outcome.converted && sink.placed()) outcome.bytes_written = record.progress.output_bytes.load();
  return outcome;
}

void BatchRun::write_vrt_of(platform::Platform& system, std::size_t i) {
  const FileJob& job = plan_.jobs[i];
  FileRecord& record = records_[i];
  const std::string& vrt = plan_.vrts[i];
  PlacementRules rules = plan_.placement;
  rules.keep_partial = false;
  TempFileSink sink(system, vrt, rules, plan_.jobs.size() + i, nullptr, &unnamed_files_);
  record.vrt_tried = std::make_unique<VrtOutcome>(
      write_vrt(system, job.input, vrt, vrt_source(job.input, vrt, plan_.current_folder), sink));
  const VrtOutcome& written = *record.vrt_tried;
  record.outcome.bytes_written += written.bytes_written;
  // The VRT alone is the input's output; beside a conversion it is an
  // output of its own, and the ASCII file stays converted.
  if (!written.written && !plan_.converts) {
    record.outcome = FileOutcome{false, written.failure, record.outcome.bytes_written};
  }
}

void BatchRun::redraw_until_done() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, REDRAW_INTERVAL, [this] { return finished_ || stopped(); })) {
    events_.redraw(seconds_since(start_));
  }
}

}  // namespace grid2asc::batch
