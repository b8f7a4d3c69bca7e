// The command line of grid2asc-batch: its options and the files to convert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/plan/shard_split.h"

namespace grid2asc::batch {

struct BatchOptions {
  std::vector<std::string> files;
  std::optional<std::string> output_dir;        // -o DIR
  std::optional<std::string> suffix;            // --suffix EXT
  std::optional<std::string> output_file;       // --output FILE, for a single input
  bool recursive = false;                       // -r: a FILE that is a folder stands for the files under it
  std::vector<std::string> includes;            // --include GLOB, with -r: the files picked
  std::vector<std::string> excludes;            // --exclude GLOB: files never converted
  bool force = false;                           // --force: replace an existing output
  bool skip_existing = false;                   // --skip-existing: leave an existing output, count it skipped
  bool fsync = false;                           // --fsync: each output flushed to disk before it counts
  bool keep_partial = false;                    // --keep-partial
  bool quiet = false;                           // -q: no progress, no summary
  std::optional<std::string> compare_dir;       // --compare DIR: compare with DIR's files, write nothing
  std::optional<std::int64_t> max_differences;  // --max-differences N
  bool strict = false;                          // --strict: DIR's files no input maps to count as differing
  unsigned jobs = 0;                            // -j N; 0: one per core
  std::vector<std::string> files_from;          // --files-from LIST, each list in turn
  bool null_separated = false;                  // -0: the lists' names end with NUL bytes
  std::optional<Shard> shard;                   // --shard K/N
  std::optional<std::string> report_file;       // --report FILE
  bool vrt = false;                             // --vrt: a VRT file for each input
  bool convert = false;                         // --convert: with --vrt, the ASCII files too
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  BatchOptions options;
  std::string error;  // a usage error; empty when the command line is sound
};

// `words` are the arguments after the program name.
ParsedOptions parse_options(const std::vector<std::string>& words);

// The text of --help.
std::string usage_text();

}  // namespace grid2asc::batch
