// All that one file of the run came to, in one place: how far its
// conversion has come, where it stands, what its conversion, its comparison
// and its VRT came to, and the time it took. The summary, the report, the
// progress line and the exit status are all read from these records, and
// from nothing else.
#pragma once

#include <memory>

#include "batch/model/compare_outcome.h"
#include "batch/model/file_outcome.h"
#include "batch/model/file_progress.h"
#include "batch/model/vrt_outcome.h"

namespace grid2asc::batch {

struct FileRecord {
  // Written by the thread converting the file as it goes; read by the
  // progress line at any time.
  FileProgress progress;
  // The rest is written by the thread that converts the file, and read
  // once that thread is done with it.
  FileResult result = FileResult::not_started;
  FileOutcome outcome;
  // --compare: what the file came to, held only once it was compared, so
  // that a record of a run that converts keeps no room for one (some 250
  // bytes a file). comparison() gives it, or a failed one before.
  std::unique_ptr<CompareOutcome> compared;
  // --vrt: what the file's VRT came to, held only once it was tried, as a
  // comparison is (some 60 bytes a file). vrt() gives it, or one not tried.
  std::unique_ptr<VrtOutcome> vrt_tried;
  double seconds = 0;       // the file's own time, from its start to its end

  // With --vrt --convert, a VRT not written beside an ASCII file converted:
  // two outputs, two verdicts. (With --vrt alone the VRT is the file's
  // output, and one not written fails the file.)
  const CompareOutcome& comparison() const {
    static const CompareOutcome NOT_COMPARED;
    return compared ? *compared : NOT_COMPARED;
  }

  const VrtOutcome& vrt() const {
    static const VrtOutcome NOT_TRIED;
    return vrt_tried ? *vrt_tried : NOT_TRIED;
  }

  bool vrt_failed_beside() const { return result == FileResult::converted && vrt().tried() && !vrt().written; }
};

}  // namespace grid2asc::batch
