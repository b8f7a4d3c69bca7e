#include "batch/model/input_kind.h"

namespace grid2asc::batch {

using platform::FileKind;

bool refused_input_kind(FileKind kind) {
  switch (kind) {
    case FileKind::fifo:
    case FileKind::socket:
    case FileKind::device:
    case FileKind::directory: return true;
    case FileKind::missing:
    case FileKind::regular:
    case FileKind::other: return false;
  }
  return false;
}

std::string input_kind_refusal(const std::string& file, FileKind kind) {
  switch (kind) {
    case FileKind::directory: return file + ": a folder, not a file; give -r to convert the files under it";
    case FileKind::fifo: return file + ": a FIFO (named pipe), not a regular file; not opened";
    case FileKind::socket: return file + ": a socket, not a regular file; not opened";
    case FileKind::device: return file + ": a device, not a regular file; not opened";
    default: return file + ": not a regular file, not a regular file; not opened";
  }
}

}  // namespace grid2asc::batch
