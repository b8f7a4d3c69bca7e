#include "support/call_lines.h"

#include <algorithm>

namespace grid2asc::testing {

using platform::Access;
using platform::SysError;

std::string access_text(Access access) {
  switch (access) {
    case Access::read: return "r";
    case Access::write: return "w";
    case Access::read_write: return "rw";
  }
  return "?";
}

std::string error_text(SysError error) {
  switch (error) {
    case SysError::none: return "ok";
    case SysError::not_found: return "not_found";
    case SysError::access_denied: return "access_denied";
    case SysError::already_exists: return "already_exists";
    case SysError::too_many_open: return "too_many_open";
    case SysError::invalid: return "invalid";
    case SysError::device_full: return "device_full";
    case SysError::other: return "other";
  }
  return "?";
}

std::string call_line(const SysCall& call) {
  const std::string outcome =
      call.error == SysError::none ? std::to_string(call.handle) : error_text(call.error);
  switch (call.op) {
    case SysOp::file_exists: return "exists " + call.name + (call.result != 0 ? " yes" : " no");
    case SysOp::open_existing: return "open " + call.name + " " + access_text(call.access) + " -> " + outcome;
    case SysOp::create_exclusive:
      return "create " + call.name + " " + access_text(call.access) + " -> " + outcome;
    case SysOp::close: return "close " + std::to_string(call.handle);
    case SysOp::remove_file: return "remove " + call.name + " -> " + error_text(call.error);
    case SysOp::write: return "write " + std::to_string(call.handle) + " " + call.data;
    case SysOp::read: return "read";
    case SysOp::seek: return "seek";
    case SysOp::is_terminal: return "is_terminal";
    case SysOp::allocate: return "allocate";
    case SysOp::release: return "release";
    case SysOp::file_status: return "status " + call.name + " -> " + error_text(call.error);
    case SysOp::link_file: return "link " + call.data + " " + call.name + " -> " + error_text(call.error);
    case SysOp::rename_file:
      return std::string(call.result != 0 ? "rename " : "rename-no-replace ") + call.data + " " + call.name +
             " -> " + error_text(call.error);
    case SysOp::create_unnamed:
      return "create-unnamed " + call.name + " " + access_text(call.access) + " -> " + outcome;
    case SysOp::name_unnamed:
      return "name " + std::to_string(call.handle) + " " + call.name + " -> " + error_text(call.error);
    case SysOp::make_folder: return "mkdir " + call.name + " -> " + error_text(call.error);
    case SysOp::list_folder: return "list " + call.name + " -> " + error_text(call.error);
    case SysOp::sync_file: return "sync " + std::to_string(call.handle) + " -> " + error_text(call.error);
    case SysOp::sync_folder: return "sync " + call.name + " -> " + error_text(call.error);
  }
  return "?";
}

Lines call_lines(const MemoryPlatform& system, std::initializer_list<SysOp> ops) {
  Lines lines;
  for (const SysCall& call : system.calls()) {
    if (std::find(ops.begin(), ops.end(), call.op) != ops.end()) lines.push_back(call_line(call));
  }
  return lines;
}

Lines file_calls(const MemoryPlatform& system) {
  Lines lines;
  for (const SysCall& call : system.calls()) {
    switch (call.op) {
      case SysOp::file_exists:
      case SysOp::open_existing:
      case SysOp::create_exclusive:
      case SysOp::close:
      case SysOp::remove_file: lines.push_back(call_line(call)); break;
      case SysOp::write:
        if (call.handle == platform::STDERR_HANDLE && (lines.empty() || lines.back() != "report")) {
          lines.push_back("report");
        }
        break;
      default: break;
    }
  }
  return lines;
}

Lines console_calls(const MemoryPlatform& system) {
  Lines sequence;
  for (const SysCall& call : system.calls()) {
    if (call.op == SysOp::read && call.handle == platform::STDIN_HANDLE) sequence.push_back(READ);
    if (call.op == SysOp::write && call.handle == platform::STDOUT_HANDLE) sequence.push_back(call.data);
    if (call.op == SysOp::write && call.handle == platform::STDERR_HANDLE &&
        (sequence.empty() || sequence.back() != REPORT)) {
      sequence.push_back(REPORT);
    }
  }
  return sequence;
}

}  // namespace grid2asc::testing
