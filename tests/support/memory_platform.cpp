#include "support/memory_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "support/fault_countdown.h"

namespace grid2asc::testing {

using platform::Access;
using platform::Device;
using platform::Handle;
using platform::IoResult;
using platform::OpenResult;
using platform::SeekResult;
using platform::Share;
using platform::StatusResult;
using platform::SysError;
using platform::Whence;

namespace {

// The error numbers a POSIX system gives for each kind, so that reports made
// from them look like those of a real run.
int default_code(SysError error) {
  switch (error) {
    case SysError::none: return 0;
    case SysError::not_found: return 2;
    case SysError::access_denied: return 13;
    case SysError::already_exists: return 17;
    case SysError::too_many_open: return 24;
    case SysError::invalid: return 22;
    case SysError::device_full: return 28;
    case SysError::other: return 5;
  }
  // Reached only for a value outside the listed kinds, which then counts the same as `other`.
  return 5;
}

// Operations that take_fault narrows by handle. One that is in neither this list nor the one in
// is_name_op, such as allocate, is matched by operation alone.
bool is_handle_op(SysOp op) {
  return op == SysOp::read || op == SysOp::write || op == SysOp::seek || op == SysOp::close ||
         op == SysOp::sync_file;
}

bool is_name_op(SysOp op) {
  return op == SysOp::open_existing || op == SysOp::create_exclusive || op == SysOp::file_exists ||
         op == SysOp::remove_file || op == SysOp::file_status || op == SysOp::link_file ||
         op == SysOp::rename_file || op == SysOp::make_folder || op == SysOp::list_folder ||
         op == SysOp::sync_folder || op == SysOp::create_unnamed || op == SysOp::name_unnamed;
}

// A name as the fake file system holds it. On Windows, where the system
// takes both, a backslash separates as a slash does.
std::string given_name(const char* name) {
  // A null name becomes empty, so that it can be logged and looked up before the calling method
  // tests the raw pointer itself.
  std::string held = name != nullptr ? name : "";
#if defined(_WIN32)
  for (char& c : held) {
    if (c == '\\') c = '/';
  }
#endif
  return held;
}

// These two ask whether a right is included, not whether it is the sole one: an access that is
// neither plain read nor plain write passes both.
bool can_read(Access access) { return access != Access::write; }
bool can_write(Access access) { return access != Access::read; }

// Whether a handle opened under `held` keeps others from `access`.
bool denies(Share held, Access access) {
  // Because the tests below ask for included rights, a holder with deny_read also keeps out
  // someone who wants to read and write. The compat mode denies nothing here.
  switch (held) {
    case Share::compat:
    case Share::deny_none: return false;
    case Share::deny_read: return can_read(access);
    case Share::deny_write: return can_write(access);
    case Share::deny_read_write: return true;
  }
  return false;
}

std::string bytes_text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The new position of a seek, or nothing when it would be negative or
// beyond what a position can hold.
std::optional<std::int64_t> seek_target(std::int64_t current, std::int64_t end, std::int64_t offset,
                                        Whence whence) {
  std::int64_t base = 0;
  switch (whence) {
    case Whence::start: base = 0; break;
    case Whence::current: base = current; break;
    case Whence::end: base = end; break;
  }
  // The sum is tested before it is made, since signed overflow is undefined. Only a positive
  // offset needs this: the base is never negative, so adding a negative offset cannot pass the
  // lower limit. With end 10, an offset of -3 from the end gives 7, while -11 gives -1 and so no
  // target. A target beyond the end is allowed.
  if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) return std::nullopt;
  const std::int64_t target = base + offset;
  if (target < 0) return std::nullopt;
  return target;
}

}  // namespace

MemoryPlatform::MemoryPlatform()
    : environment_{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/home/tester", "LANG=C"} {}

// Frees what the code under test left unreleased. Nothing is reported here, so a test that cares
// about leaks has to check live_allocations itself.
MemoryPlatform::~MemoryPlatform() {
  for (const auto& [block, size] : blocks_) std::free(block);
}

// --- Files and directories --------------------------------------------------

void MemoryPlatform::add_file(const std::string& name, std::vector<unsigned char> bytes, bool read_only) {
  // A name is either a file or a directory, never both. The lookups in the methods below depend on
  // this, so a clash in the test's setup throws at once.
  if (directories_.count(name) != 0) {
    throw std::invalid_argument("add_file: '" + name + "' is a directory");
  }
  const auto slash = name.rfind('/');
  // Adds the missing parents, so "a/b/c.txt" brings in "a" and "a/b". A slash in first place, as
  // in "/c.txt", has no parent to add.
  if (slash != std::string::npos && slash > 0) add_directory(name.substr(0, slash));
  auto node = std::make_shared<FileNode>();
  node->bytes = std::move(bytes);
  node->read_only = read_only;
  // An existing name gets a fresh node instead of new contents in the old one. Handles already
  // open on the old node, and other names linked to it, keep the old bytes.
  files_[name] = std::move(node);
}

void MemoryPlatform::add_file(const std::string& name, std::string_view bytes, bool read_only) {
  add_file(name, std::vector<unsigned char>(bytes.begin(), bytes.end()), read_only);
}

void MemoryPlatform::add_directory(const std::string& name) {
  if (name.empty()) return;
  // The recursion below makes this check for the name and then for each ancestor before the first
  // insert happens. A call that throws therefore leaves the set of directories as it was.
  if (files_.count(name) != 0) {
    throw std::invalid_argument("add_directory: '" + name + "' is a file");
  }
  const auto slash = name.rfind('/');
  if (slash != std::string::npos && slash > 0) add_directory(name.substr(0, slash));
  directories_.insert(name);
}

bool MemoryPlatform::has_file(const std::string& name) const { return files_.count(name) != 0; }

// The reference points into the live node, so later writes show through it. It must not be kept
// past a removal or replacement of the file, which may destroy the node; file_text gives a copy
// instead.
const std::vector<unsigned char>& MemoryPlatform::file(const std::string& name) const {
  const auto found = files_.find(name);
  if (found == files_.end()) throw std::out_of_range("no file '" + name + "'");
  return found->second->bytes;
}

std::string MemoryPlatform::file_text(const std::string& name) const { return bytes_text(file(name)); }

std::size_t MemoryPlatform::file_count() const { return files_.size(); }

// --- Console streams ----------------------------------------------------------

void MemoryPlatform::set_terminals(bool stdin_is_terminal, bool stdout_is_terminal, bool stderr_is_terminal) {
  terminal_[platform::STDIN_HANDLE] = stdin_is_terminal;
  terminal_[platform::STDOUT_HANDLE] = stdout_is_terminal;
  terminal_[platform::STDERR_HANDLE] = stderr_is_terminal;
}

void MemoryPlatform::set_stdin(std::string_view bytes, bool seekable) {
  // Switches stdin to a redirected stream read from its start. Terminal lines already queued stay
  // in the queue but are not read while stdin is no terminal.
  stdin_bytes_.assign(bytes.begin(), bytes.end());
  stdin_position_ = 0;
  stdin_seekable_ = seekable;
  terminal_[platform::STDIN_HANDLE] = false;
}

// Queues one line as typed at a terminal and makes stdin a terminal again. The bytes are taken as
// given, so the caller must include any line ending.
void MemoryPlatform::add_terminal_line(std::string_view bytes) {
  terminal_lines_.emplace_back(bytes);
  terminal_[platform::STDIN_HANDLE] = true;
}

std::string MemoryPlatform::stdout_text() const { return output_text(platform::STDOUT_HANDLE); }

std::string MemoryPlatform::stderr_text() const { return output_text(platform::STDERR_HANDLE); }

std::string MemoryPlatform::output_text(Handle h) const {
  // The lower bound is exclusive because stdin has no output. Handles of opened files are refused
  // too; their contents are read with file or file_text.
  if (h <= platform::STDIN_HANDLE || h >= STANDARD_HANDLE_COUNT) {
    throw std::out_of_range("output_text: handle " + std::to_string(h) + " is no output stream");
  }
  return output_[h];
}

// Gives one element for each logged write, with the bytes as the caller passed them, even if the
// write failed or was cut short. It can therefore hold more than output_text, and it starts afresh
// after clear_log.
std::vector<std::string> MemoryPlatform::writes_to(Handle h) const {
  std::vector<std::string> writes;
  for (const SysCall& call : calls_) {
    if (call.op == SysOp::write && call.handle == h) writes.push_back(call.data);
  }
  return writes;
}

// --- Process --------------------------------------------------------------------

void MemoryPlatform::set_arguments(std::vector<std::string> words) {
  // Starting from a new CommandLine drops any text and flag left by set_command_line_text, so the
  // two forms never mix. That method does the same in the other direction.
  command_line_ = platform::CommandLine{};
  command_line_.words = std::move(words);
}

void MemoryPlatform::set_command_line_text(std::string text) {
  command_line_ = platform::CommandLine{};
  command_line_.is_one_text = true;
  command_line_.text = std::move(text);
}

void MemoryPlatform::set_environment(std::vector<std::string> env) { environment_ = std::move(env); }

void MemoryPlatform::set_process_id(std::uint32_t id) { process_id_ = id; }

// --- Faults, log, accounting ----------------------------------------------------

void MemoryPlatform::add_fault(Fault f) {
  // The methods is_terminal and release never ask for a fault, so one added for them would wait
  // forever unnoticed. Throwing shows the mistake in the test.
  if (f.op == SysOp::is_terminal || f.op == SysOp::release) {
    throw std::invalid_argument("add_fault: faults on is_terminal and release are not supported");
  }
  faults_.push_back(std::move(f));
}

// A code of 0 in a fault means that none was chosen, and the usual number for its error is used.
int code_of(const Fault& fault) { return fault.code != 0 ? fault.code : default_code(fault.error); }

// The predicate only tells which faults concern this call; choosing the due one is left to
// take_due_fault. ANY_HANDLE and an empty name act as wildcards. Names are compared in the form
// given_name produces, and for a link or rename it is the new name that counts. An operation asks
// at most once per call.
std::optional<Fault> MemoryPlatform::take_fault(SysOp op, Handle handle, const std::string& name) {
  return take_due_fault(faults_, [&](const Fault& fault) {
    if (fault.op != op) return false;
    if (is_handle_op(op) && fault.handle != ANY_HANDLE && fault.handle != handle) return false;
    return !is_name_op(op) || fault.name.empty() || fault.name == name;
  });
}

const std::vector<SysCall>& MemoryPlatform::calls() const { return calls_; }

// ANY_HANDLE selects the operation on all handles. For calls that open a file, the logged handle
// is the one handed out, filled in by logged.
std::vector<SysCall> MemoryPlatform::calls_of(SysOp op, Handle h) const {
  std::vector<SysCall> found;
  for (const SysCall& call : calls_) {
    if (call.op == op && (h == ANY_HANDLE || call.handle == h)) found.push_back(call);
  }
  return found;
}

void MemoryPlatform::clear_log() { calls_.clear(); }

void MemoryPlatform::log(SysCall call) { calls_.push_back(std::move(call)); }

// Settles the count and error of a read or write. A fault can lower the count but never raise it,
// and its error replaces the natural one. With 100 bytes possible, a fault with transfer 40 and no
// error is a plain short transfer of 40; with device_full, the same 40 bytes move and code 28 is
// reported as well.
IoResult MemoryPlatform::transfer_outcome(SysOp op, Handle handle, SysError natural, std::size_t possible) {
  IoResult outcome{natural == SysError::none ? possible : 0, natural, default_code(natural)};
  if (const auto fault = take_fault(op, handle, {})) {
    outcome.count = std::min(outcome.count, fault->transfer);
    outcome.error = fault->error;
    outcome.code = code_of(*fault);
  }
  return outcome;
}

// Common last step for methods whose result carries an error and a code. It completes the code,
// copies the outcome into the record and logs it, so the log entry and the returned result agree.
// Any call.result must be set before, as it is not derived here.
template <class Result>
Result MemoryPlatform::logged(SysCall call, Result result) {
  // A code of 0 beside an error means that the method set only the kind. A code taken from a fault
  // is left alone.
  if (result.error != SysError::none && result.code == 0) result.code = default_code(result.error);
  if constexpr (std::is_same_v<Result, OpenResult>) call.handle = result.handle;
  call.error = result.error;
  call.code = result.code;
  log(std::move(call));
  return result;
}

template <class Result>
bool MemoryPlatform::apply_fault(const SysCall& call, Result& result) {
  const auto fault = take_fault(call.op, call.handle, call.name);
  if (!fault || fault->error == SysError::none) return false;
  result.error = fault->error;
  result.code = code_of(*fault);
  return true;
}

std::size_t MemoryPlatform::live_allocations() const { return blocks_.size(); }

// The highest total reached so far. Releasing blocks does not lower it.
std::size_t MemoryPlatform::peak_allocated_bytes() const { return peak_allocated_bytes_; }

std::size_t MemoryPlatform::allocated_bytes() const { return allocated_bytes_; }

// --- Helpers ---------------------------------------------------------------------

bool MemoryPlatform::parent_exists(const std::string& name) const {
  // Only the direct parent is looked up: "a/b/c.txt" needs "a/b". That is enough, because
  // directories are added only beneath existing parents and are never removed. A bare name, or one
  // directly under the root slash, needs no parent.
  const auto slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return directories_.count(name.substr(0, slash)) != 0;
}

// Compares nodes rather than names, so two linked names of one file conflict as one file would.
// Null device handles have no node and never match.
SysError MemoryPlatform::share_conflict(const FileNode* node, Access access, Share share) const {
  for (const auto& [handle, open] : open_files_) {
    if (open.node.get() != node) continue;
    // A newcomer that wants to deny others anything is refused as soon as the file is open at all,
    // whatever the earlier handle does with it. Otherwise the earlier handle's share decides:
    // under deny_write a second reader gets in and a second writer does not.
    if (share == Share::deny_read || share == Share::deny_write || share == Share::deny_read_write) {
      return SysError::access_denied;
    }
    if (denies(open.share, access)) return SysError::access_denied;
  }
  return SysError::none;
}

Handle MemoryPlatform::free_handle() const {
  // Only opened files count against the limit, not the standard streams. The -1 tells callers to
  // report too_many_open.
  if (open_files_.size() >= static_cast<std::size_t>(MAX_OPEN_FILES)) return -1;
  Handle h = platform::FIRST_FILE_HANDLE;
  // Finds the lowest free number by walking the taken ones, which relies on the container being
  // ordered by handle. If the first, second and fourth numbers are taken, the walk stops at the
  // fourth and returns the third.
  for (const auto& [taken, open] : open_files_) {
    if (taken != h) break;
    ++h;
  }
  return h;
}

Handle MemoryPlatform::add_open_file(OpenFile file) {
  // The caller must have checked that free_handle is not negative; with a full table the file
  // would be entered under -1.
  const Handle h = free_handle();
  open_files_.emplace(h, std::move(file));
  return h;
}

// A closed standard handle fails this test, after which the callers look for it among the opened
// files like any other number.
bool MemoryPlatform::standard_open(Handle handle) const {
  return handle >= 0 && handle < STANDARD_HANDLE_COUNT && !standard_closed_[handle];
}

// --- Platform: streams and files ---------------------------------------------------

IoResult MemoryPlatform::read(Handle handle, unsigned char* data, std::size_t size) {
  SysCall call;
  call.op = SysOp::read;
  call.handle = handle;
  call.size = size;

  // What this read can take, before any fault: a run of bytes, or an error.
  SysError natural = SysError::none;
  // These stay empty when there is nothing to take. With no error set, the read then returns a
  // count of 0, which means end of input.
  const unsigned char* source = nullptr;
  std::size_t available = 0;
  std::string* terminal_line = nullptr;
  OpenFile* open = nullptr;
  if (handle == platform::STDIN_HANDLE && standard_open(handle)) {
    // At a terminal, a read takes from the front line only and never joins two lines. An empty
    // queue reads as end of input.
    if (terminal_[platform::STDIN_HANDLE]) {
      if (!terminal_lines_.empty()) {
        terminal_line = &terminal_lines_.front();
        source = reinterpret_cast<const unsigned char*>(terminal_line->data());
        available = terminal_line->size();
      }
    } else if (stdin_position_ < static_cast<std::int64_t>(stdin_bytes_.size())) {
      const auto at = static_cast<std::size_t>(stdin_position_);
      source = reinterpret_cast<const unsigned char*>(stdin_bytes_.data()) + at;
      available = stdin_bytes_.size() - at;
    }
  } else if (standard_open(handle)) {
    natural = SysError::access_denied;  // an output stream
  } else if (const auto found = open_files_.find(handle); found != open_files_.end()) {
    open = &found->second;
    if (!can_read(open->access)) {
      natural = SysError::access_denied;
    } else if (open->node && open->position < static_cast<std::int64_t>(open->node->bytes.size())) {
      // Skipped for the null device, which has no node, and for a position at or past the end, so
      // both read as end of file.
      const auto at = static_cast<std::size_t>(open->position);
      source = open->node->bytes.data() + at;
      available = open->node->bytes.size() - at;
    }
  } else {
    natural = SysError::invalid;
  }

  // With 10 bytes left and room for 4096 the possible count is 10; a fault with transfer 3 cuts it
  // to 3.
  const IoResult outcome = transfer_outcome(SysOp::read, handle, natural, std::min(size, available));
  const std::size_t count = outcome.count;
  // Goes by the count and not by the error, so a fault can deliver some bytes and fail in the same
  // call. A positive count implies that source was set.
  if (count > 0) {
    std::copy_n(source, count, data);
    if (terminal_line != nullptr) {
      terminal_line->erase(0, count);
      // Must come before pop_front, which destroys the line this pointer refers to. After 4 bytes
      // of a 6-byte line the flag is true and 2 bytes wait for the next read; once they are taken
      // it is false and the line goes.
      terminal_line_started_ = !terminal_line->empty();
      if (terminal_line->empty()) terminal_lines_.pop_front();
    } else if (open != nullptr) {
      open->position += static_cast<std::int64_t>(count);
    } else {
      stdin_position_ += static_cast<std::int64_t>(count);
    }
  }

  call.result = count;
  return logged(std::move(call), outcome);
}

IoResult MemoryPlatform::write(Handle handle, const unsigned char* data, std::size_t size) {
  SysCall call;
  call.op = SysOp::write;
  call.handle = handle;
  call.size = size;
  // A write of size 0 may come with a null pointer, so data is touched only when there is
  // something to copy.
  if (size > 0) call.data.assign(reinterpret_cast<const char*>(data), size);

  SysError natural = SysError::none;
  OpenFile* open = nullptr;
  if (handle == platform::STDIN_HANDLE && standard_open(handle)) {
    natural = SysError::access_denied;
  } else if (standard_open(handle)) {
    // an output stream: takes everything
  } else if (const auto found = open_files_.find(handle); found != open_files_.end()) {
    open = &found->second;
    if (!can_write(open->access)) natural = SysError::access_denied;
  } else {
    natural = SysError::invalid;
  }

  // The whole size is always possible, so a full device or a short write comes about only through
  // a fault.
  const IoResult outcome = transfer_outcome(SysOp::write, handle, natural, size);
  const std::size_t count = outcome.count;
  if (count > 0) {
    // No open file together with a positive count can only mean stdout or stderr: in the failing
    // cases above the count is 0, and a fault cannot raise it.
    if (open == nullptr) {
      output_[handle].append(reinterpret_cast<const char*>(data), count);
    } else if (open->node) {
      // The bytes belong to the node, so other handles and linked names see the change at once.
      // The null device has no node: its bytes are counted as written and dropped.
      auto& bytes = open->node->bytes;
      const auto at = static_cast<std::size_t>(open->position);
      // Grows the file but never shortens it. Writing 2 bytes at position 8 of a 5-byte file makes
      // it 10 bytes long, with zeros at 5 to 7.
      if (bytes.size() < at + count) bytes.resize(at + count, 0);  // a gap reads as zeros
      std::copy_n(data, count, bytes.begin() + static_cast<std::ptrdiff_t>(at));
      open->position += static_cast<std::int64_t>(count);
    }
  }

  call.result = count;
  return logged(std::move(call), outcome);
}

SeekResult MemoryPlatform::seek(Handle handle, std::int64_t offset, Whence whence) {
  SysCall call;
  call.op = SysOp::seek;
  call.handle = handle;
  call.offset = offset;
  call.whence = whence;

  SysError error = SysError::none;
  std::int64_t* position = nullptr;
  std::int64_t end = 0;
  bool null_device = false;
  if (handle == platform::STDIN_HANDLE && standard_open(handle)) {
    if (terminal_[platform::STDIN_HANDLE] || !stdin_seekable_) {
      error = SysError::invalid;
    } else {
      position = &stdin_position_;
      end = static_cast<std::int64_t>(stdin_bytes_.size());
    }
  } else if (standard_open(handle)) {
    error = SysError::invalid;  // output streams do not seek
  } else if (const auto found = open_files_.find(handle); found != open_files_.end()) {
    position = &found->second.position;
    if (found->second.node) {
      end = static_cast<std::int64_t>(found->second.node->bytes.size());
    } else {
      null_device = true;
    }
  } else {
    error = SysError::invalid;
  }

  std::optional<std::int64_t> target;
  if (error == SysError::none) {
    target = null_device ? 0 : seek_target(*position, end, offset, whence);
    if (!target) error = SysError::invalid;
  }
  SeekResult result{0, error, default_code(error)};
  apply_fault(call, result);
  if (result.error == SysError::none) {
    *position = *target;
    result.position = *target;
    call.result = static_cast<std::size_t>(*target);
  }
  return logged(std::move(call), result);
}

bool MemoryPlatform::is_terminal(Handle handle) {
  SysCall call;
  call.op = SysOp::is_terminal;
  call.handle = handle;
  // The range test comes first, as the handle is used as an index. A closed stream is no terminal,
  // whatever set_terminals said.
  const bool answer = handle >= 0 && handle < 3 && standard_open(handle) && terminal_[handle];
  call.result = answer ? 1 : 0;
  log(std::move(call));
  return answer;
}

// Anything but a terminal always counts as having input, even at its end. At a terminal, only the
// rest of a partly read line counts: a queued line is not waiting until a read has taken some of
// it. This call is not logged.
bool MemoryPlatform::input_waiting(Handle handle) {
  if (handle != platform::STDIN_HANDLE || !terminal_[platform::STDIN_HANDLE]) return true;
  return terminal_line_started_ && !terminal_lines_.empty();
}

OpenResult MemoryPlatform::open_existing(const char* name, Device device, Access access, Share share) {
  SysCall call;
  call.op = SysOp::open_existing;
  call.name = given_name(name);
  call.device = device;
  call.access = access;
  call.share = share;

  OpenResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  const auto found = files_.find(call.name);
  const bool device_file = device != Device::none && found != files_.end();
  if (name == nullptr) {
    result.error = SysError::invalid;
  } else if (device == Device::serial_port && !device_file) {
    result.error = SysError::not_found;  // no serial port here
  } else if (device == Device::null_device && !device_file) {
    if (free_handle() < 0) {
      result.error = SysError::too_many_open;
    } else {
      result.handle = add_open_file(OpenFile{nullptr, call.name, access, share, 0});
    }
  } else if (!parent_exists(call.name)) {
    result.error = SysError::not_found;
  } else if (directories_.count(call.name) != 0) {
    result.error = SysError::access_denied;
  } else if (found == files_.end()) {
    result.error = SysError::not_found;
  } else if (found->second->read_only && can_write(access)) {
    result.error = SysError::access_denied;
  } else if (const SysError conflict = share_conflict(found->second.get(), access, share);
             conflict != SysError::none) {
    result.error = conflict;
  } else if (free_handle() < 0) {
    result.error = SysError::too_many_open;
  } else {
    result.handle = add_open_file(OpenFile{found->second, call.name, access, share, 0});
    result.kind = platform::FileKind::regular;
  }
  return logged(std::move(call), result);
}

OpenResult MemoryPlatform::create_exclusive(const char* name, Access access, Share share) {
  SysCall call;
  call.op = SysOp::create_exclusive;
  call.name = given_name(name);
  call.access = access;
  call.share = share;

  OpenResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  if (name == nullptr) {
    result.error = SysError::invalid;
  } else {
    if (before_create) before_create(call.name);
    if (!parent_exists(call.name) || call.name.empty()) {
      result.error = SysError::not_found;
    } else if (files_.count(call.name) != 0 || directories_.count(call.name) != 0) {
      result.error = SysError::already_exists;
    } else if (free_handle() < 0) {
      result.error = SysError::too_many_open;
    } else {
      auto node = std::make_shared<FileNode>();
      files_.emplace(call.name, node);
      result.handle = add_open_file(OpenFile{std::move(node), call.name, access, share, 0});
    }
  }
  return logged(std::move(call), result);
}

bool MemoryPlatform::file_exists(const char* name) {
  SysCall call;
  call.op = SysOp::file_exists;
  call.name = given_name(name);

  bool answer = name != nullptr && parent_exists(call.name) &&
                (files_.count(call.name) != 0 || directories_.count(call.name) != 0);
  // The answer has no room for an error, so any matching fault, even one without an error, simply
  // makes the file seem absent.
  if (take_fault(SysOp::file_exists, -1, call.name)) answer = false;

  call.result = answer ? 1 : 0;
  log(std::move(call));
  return answer;
}

StatusResult MemoryPlatform::close(Handle handle) {
  SysCall call;
  call.op = SysOp::close;
  call.handle = handle;

  StatusResult result;
  if (standard_open(handle)) {
    standard_closed_[handle] = true;
  } else if (open_files_.erase(handle) == 0) {
    result.error = SysError::invalid;
  }
  if (result.error == SysError::none) {
    apply_fault(call, result);
  }
  return logged(std::move(call), result);
}

StatusResult MemoryPlatform::remove_file(const char* name) {
  SysCall call;
  call.op = SysOp::remove_file;
  call.name = given_name(name);

  StatusResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  const auto found = files_.find(call.name);
  if (name == nullptr) {
    result.error = SysError::invalid;
  } else if (!parent_exists(call.name)) {
    result.error = SysError::not_found;
  } else if (directories_.count(call.name) != 0) {
    result.error = SysError::access_denied;
  } else if (found == files_.end()) {
    result.error = SysError::not_found;
  } else if (found->second->read_only) {
    result.error = SysError::access_denied;
  } else {
    files_.erase(found);  // handles still open keep the bytes, as on POSIX
  }
  return logged(std::move(call), result);
}

platform::FileStatus MemoryPlatform::file_status(const char* name) {
  SysCall call;
  call.op = SysOp::file_status;
  call.name = given_name(name);
  platform::FileStatus status;
  if (apply_fault(call, status)) return logged(std::move(call), status);
  const auto found = files_.find(call.name);
  if (name == nullptr) {
    status.error = SysError::invalid;
  } else if (!parent_exists(call.name)) {
    status.error = SysError::not_found;
  } else if (directories_.count(call.name) != 0) {
    status.kind = platform::FileKind::directory;
    status.volume = 1;
    status.file_id = std::hash<std::string>{}(call.name) | (std::uint64_t{1} << 63);
  } else if (found != files_.end()) {
    status.kind = platform::FileKind::regular;
    status.size = static_cast<std::int64_t>(found->second->bytes.size());
    status.volume = 1;
    status.file_id = reinterpret_cast<std::uintptr_t>(found->second.get());
  } else {
    status.error = SysError::not_found;
  }
  return logged(std::move(call), status);
}

StatusResult MemoryPlatform::link_file(const char* existing, const char* new_name) {
  SysCall call;
  call.op = SysOp::link_file;
  call.name = given_name(new_name);
  call.data = given_name(existing);
  StatusResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  const auto found = files_.find(call.data);
  if (existing == nullptr || new_name == nullptr) {
    result.error = SysError::invalid;
  } else if (found == files_.end() || !parent_exists(call.data) || !parent_exists(call.name)) {
    result.error = SysError::not_found;
  } else if (files_.count(call.name) != 0 || directories_.count(call.name) != 0) {
    result.error = SysError::already_exists;
  } else {
    files_.emplace(call.name, found->second);
  }
  return logged(std::move(call), result);
}

StatusResult MemoryPlatform::rename_file(const char* from, const char* to, bool replace) {
  SysCall call;
  call.op = SysOp::rename_file;
  call.name = given_name(to);
  call.data = given_name(from);
  call.result = replace ? 1 : 0;
  StatusResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  const auto found = files_.find(call.data);
  if (from == nullptr || to == nullptr) {
    result.error = SysError::invalid;
  } else if (found == files_.end() || !parent_exists(call.data) || !parent_exists(call.name)) {
    result.error = SysError::not_found;
  } else if (directories_.count(call.name) != 0) {
    result.error = SysError::access_denied;
  } else if (!replace && files_.count(call.name) != 0) {
    result.error = SysError::already_exists;
  } else if (call.name != call.data) {
    std::shared_ptr<FileNode> node = found->second;
    files_.erase(found);
    files_[call.name] = std::move(node);
  }
  return logged(std::move(call), result);
}

OpenResult MemoryPlatform::create_unnamed(const char* folder, Access access) {
  SysCall call;
  call.op = SysOp::create_unnamed;
  call.name = given_name(folder);
  call.access = access;
  OpenResult result;
  const auto fault = take_fault(SysOp::create_unnamed, -1, call.name);
  if (fault && fault->error != SysError::none) {
    result.error = fault->error;
    result.code = code_of(*fault);
  } else if (!unnamed_files || folder == nullptr || access == Access::read) {
    result.error = SysError::invalid;
  } else if (!call.name.empty() && call.name != "." && directories_.count(call.name) == 0) {
    result.error = SysError::not_found;
  } else if (free_handle() < 0) {
    result.error = SysError::too_many_open;
  } else {
    // The name it is opened under is its folder's, which holds no file of
    // it: the handle's file is named by name_unnamed alone.
    result.handle = add_open_file(OpenFile{std::make_shared<FileNode>(), {}, access, Share::compat, 0});
  }
  return logged(std::move(call), result);
}

StatusResult MemoryPlatform::name_unnamed(Handle handle, const char* name) {
  SysCall call;
  call.op = SysOp::name_unnamed;
  call.handle = handle;
  call.name = given_name(name);
  StatusResult result;
  const auto fault = take_fault(SysOp::name_unnamed, -1, call.name);
  const auto open = open_files_.find(handle);
  if (fault && fault->error != SysError::none) {
    result.error = fault->error;
    result.code = code_of(*fault);
  } else if (name == nullptr || open == open_files_.end() || open->second.node == nullptr) {
    result.error = SysError::invalid;
  } else if (!parent_exists(call.name) || call.name.empty()) {
    result.error = SysError::not_found;
  } else if (files_.count(call.name) != 0 || directories_.count(call.name) != 0) {
    result.error = SysError::already_exists;
  } else {
    files_.emplace(call.name, open->second.node);
    if (open->second.name.empty()) open->second.name = call.name;
  }
  return logged(std::move(call), result);
}

StatusResult MemoryPlatform::make_folder(const char* name) {
  SysCall call;
  call.op = SysOp::make_folder;
  call.name = given_name(name);
  StatusResult result;
  if (apply_fault(call, result)) return logged(std::move(call), result);
  if (name == nullptr || call.name.empty()) {
    result.error = SysError::invalid;
  } else if (!parent_exists(call.name)) {
    result.error = SysError::not_found;
  } else if (files_.count(call.name) != 0 || directories_.count(call.name) != 0) {
    result.error = SysError::already_exists;
  } else {
    directories_.insert(call.name);
  }
  return logged(std::move(call), result);
}

platform::FolderListing MemoryPlatform::list_folder(const char* name) {
  SysCall call;
  call.op = SysOp::list_folder;
  call.name = given_name(name);
  platform::FolderListing listing;
  if (apply_fault(call, listing)) return logged(std::move(call), listing);
  const std::string prefix = call.name == "." ? std::string() : call.name + "/";
  if (name == nullptr) {
    listing.error = SysError::invalid;
  } else if (call.name != "." && directories_.count(call.name) == 0) {
    listing.error = files_.count(call.name) != 0 ? SysError::invalid : SysError::not_found;
  } else {
    auto add_child = [&](const std::string& entry) {
      if (!entry.starts_with(prefix)) return;
      const std::string rest = entry.substr(prefix.size());
      if (!rest.empty() && rest.find('/') == std::string::npos) listing.names.push_back(rest);
    };
    for (const auto& [file_name, node] : files_) add_child(file_name);
    for (const std::string& folder : directories_) add_child(folder);
    std::sort(listing.names.begin(), listing.names.end());
  }
  call.result = listing.names.size();
  return logged(std::move(call), listing);
}

StatusResult MemoryPlatform::sync_file(Handle handle) {
  SysCall call;
  call.op = SysOp::sync_file;
  call.handle = handle;
  StatusResult result;
  if (open_files_.count(handle) == 0) result.error = SysError::invalid;
  apply_fault(call, result);
  return logged(std::move(call), result);
}

StatusResult MemoryPlatform::sync_folder(const char* name) {
  SysCall call;
  call.op = SysOp::sync_folder;
  call.name = given_name(name);
  StatusResult result;
  if (call.name != "." && directories_.count(call.name) == 0) result.error = SysError::not_found;
  apply_fault(call, result);
  return logged(std::move(call), result);
}

platform::ProcessState MemoryPlatform::process_state(std::uint32_t id) {
  // The simulated process itself always counts as running; other ids do so only if the test put
  // them in running_processes.
  if (id == process_id_ || running_processes.count(id) != 0) return platform::ProcessState::running;
  return platform::ProcessState::gone;
}

// --- Platform: memory -----------------------------------------------------------------

void* MemoryPlatform::allocate(std::size_t size) {
  SysCall call;
  call.op = SysOp::allocate;
  call.size = size;

  void* block = nullptr;
  // Any matching fault makes the allocation fail. One without an error is logged as `other`, so
  // that the record still shows a failure.
  if (const auto fault = take_fault(SysOp::allocate, -1, {})) {
    call.error = fault->error != SysError::none ? fault->error : SysError::other;
    call.code = code_of(*fault);
  } else {
    // A malloc of 0 bytes may return null, which would look like a failure. One byte is requested
    // instead, while the accounts keep the size asked for, 0.
    block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) {
      call.error = SysError::other;
      call.code = default_code(SysError::other);
    } else {
      blocks_.emplace(block, size);
      allocated_bytes_ += size;
      peak_allocated_bytes_ = std::max(peak_allocated_bytes_, allocated_bytes_);
      call.result = size;
    }
  }
  log(std::move(call));
  return block;
}

void MemoryPlatform::release(void* block) {
  SysCall call;
  call.op = SysOp::release;
  // Releasing null is logged and otherwise does nothing.
  if (block != nullptr) {
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) {
      // Marks the test as failed but lets it go on. The pointer is not freed, because freeing an
      // unknown or already freed block would be undefined behaviour.
      ADD_FAILURE() << "release of a block that allocate did not give out, or a second release";
      call.error = SysError::invalid;
      call.code = default_code(SysError::invalid);
    } else {
      // The size is known only from the table, so it is read for the log and the total before the
      // entry is erased.
      call.size = found->second;
      allocated_bytes_ -= found->second;
      std::free(found->first);
      blocks_.erase(found);
    }
  }
  log(std::move(call));
}

// --- Platform: process ------------------------------------------------------------------

platform::CommandLine MemoryPlatform::command_line() { return command_line_; }

std::vector<std::string> MemoryPlatform::environment() { return environment_; }

std::uint32_t MemoryPlatform::process_id() { return process_id_; }

std::uint64_t MemoryPlatform::process_start(std::uint32_t id) {
  const auto at = process_starts.find(id);
  return at == process_starts.end() ? 0 : at->second;
}

// Depends on the number alone and not on the system's own message texts, so tests can expect exact
// wording: 13 gives "simulated error 13".
std::string MemoryPlatform::describe(int code) { return "simulated error " + std::to_string(code); }

}  // namespace grid2asc::testing
