#include "units/system_open.h"

#include <string>

#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::units {
namespace {

using platform::Access;
using platform::OpenResult;
using platform::SysError;

// Status NEW: the file must not be there. An open of an existing file comes
// first, so that its failures keep their own meaning; the create itself is
// the system's atomic exclusive create, so a file that appears meanwhile is
// reported as existing and never emptied.
struct CreateAttempt {
  OpenResult result;
  // No other attempt may follow: the file was found there, or the create
  // was made.
  bool final = false;
};

CreateAttempt exclusive_create(platform::Platform& system, const SystemOpenRequest& request, Access access) {
  const OpenResult existing = system.open_existing(request.name, request.device, access, request.share);
  if (existing.error == SysError::none) {
    system.close(existing.handle);
    return {OpenResult{-1, SysError::already_exists, 0}, true};
  }
  if (existing.error != SysError::not_found) return {existing, false};
  return {system.create_exclusive(request.name, access, request.share), true};
}

[[noreturn]] void raise_open_failure(Runtime& runtime, const OpenResult& result) {
  switch (result.error) {
    case SysError::not_found: raise_failure(Condition::file_not_found);
    case SysError::access_denied: raise_failure(Condition::access_refused);
    case SysError::already_exists: raise_failure(Condition::file_exists);
    case SysError::too_many_open: raise_failure(Condition::too_many_open_files);
    case SysError::invalid: raise_failure(Condition::invalid_request);
    default:
      // No condition of its own: reported as a rejected request, in the
      // system's own words.
      raise_failure(Condition::invalid_request, "open failed: " + runtime.platform.describe(result.code));
  }
}

Access access_of(Mode mode) {
  switch (mode) {
    case Mode::read: return Access::read;
    case Mode::write: return Access::write;
    case Mode::read_write: return Access::read_write;
  }
  return Access::read_write;
}

}  // namespace

// The attempts of the fall-back, in order: read-write, read-only, write-only
// when no mode is given. A file the open creates is never opened read-only:
// a connection through which nothing can be written would serve nothing.
// And the attempt that finds the file there, or that makes the create, is
// the last whatever it gives: a file found there exists (a FIFO without a
// reader would only refuse a later, write-only, attempt for a reason of its
// own), the create's own failure is the one to report, and a file the
// create left behind (made, then not removed) must not be found by a later
// attempt as one that was there.
//
// A pipe opened read-write would make the program its own writer, so that
// the input never ends when the real writer stops early: it is closed again
// at once and opened read-only, the mode becoming READ.
SystemOpenOutcome system_open(Runtime& runtime, const SystemOpenRequest& request) {
  platform::Platform& system = runtime.platform;
  SystemOpenOutcome outcome;
  StatusSetting status = request.status;
  if (status == StatusSetting::unknown) {
    status = system.file_exists(request.name) ? StatusSetting::old_file : StatusSetting::new_file;
  }
  const bool create = status != StatusSetting::old_file;
  outcome.status = status == StatusSetting::scratch ? StatusSetting::new_file : status;

  const bool fall_back = !request.mode;
  Mode modes[3] = {Mode::read_write, Mode::read, Mode::write};
  int attempts = 3;
  if (!fall_back) {
    modes[0] = *request.mode == ModeSetting::read    ? Mode::read
               : *request.mode == ModeSetting::write ? Mode::write
                                                     : Mode::read_write;
    attempts = 1;
  }
  // A FIFO is opened for reading from the start, never for reading and
  // writing first.
  int first = 0;
  if (fall_back && !create && request.device == platform::Device::none && system.names_pipe(request.name))
    first = 1;
  OpenResult result;
  for (int i = first; i < attempts; ++i) {
    if (fall_back && create && modes[i] == Mode::read) continue;
    const Access access = access_of(modes[i]);
    bool last = false;
    if (create) {
      const CreateAttempt attempt = exclusive_create(system, request, access);
      result = attempt.result;
      last = attempt.final;
    } else {
      result = system.open_existing(request.name, request.device, access, request.share);
    }
    if (result.error == SysError::none) {
      if (fall_back && result.is_pipe && modes[i] == Mode::read_write) {
        system.close(result.handle);
        continue;
      }
      outcome.handle = result.handle;
      outcome.mode = modes[i];
      outcome.created = create;
      return outcome;
    }
    if (last) break;
  }
  raise_open_failure(runtime, result);
}

}  // namespace grid2asc::units
