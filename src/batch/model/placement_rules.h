// How an output is put in place: over an output already there or never,
// a failed conversion's output kept or not, flushed to disk first or not.
#pragma once



namespace grid2asc::batch {

struct PlacementRules {
  bool force = false;         // an output already there is replaced
  bool keep_partial = false;  // a failed conversion's output is kept
  bool fsync = false;         // the output and its folder are flushed to disk before it counts
  bool make_folders = false;  // the output's folder is made, with its parents, when missing
  // The plan looked for the output and found no file there: the run does
  // not look again.
  bool planned_absent = false;
};

}  // namespace grid2asc::batch
