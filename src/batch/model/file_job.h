// One file of a run, as the plan has it: its input, where its output goes,
// the name typed for it, and whether it is to be converted at all.
#pragma once

#include <cstdint>
#include <string>

#include "batch/model/path_names.h"


namespace grid2asc::batch {

// One file's conversion: its input, its output, and the name typed for it.
struct FileJob {
  std::string input;   // as given on the command line, or found under a folder with -r
  std::string output;  // the output file, passed to the system as it stands
  // The name typed for it is not kept: type_name gives it again from the
  // input's name when the file is converted (200 bytes a file fewer).
  // Under -r: where in the input's name its folders below the FILE folder
  // it was found in are spelled, and in how many bytes; none otherwise.
  // Outputs under -o, and the trusted files of --compare, keep those
  // folders (tree_folder() gives them).
  std::uint32_t tree_folder_at = 0;
  std::uint32_t tree_folder_size = 0;
  std::int64_t input_size = 0;  // bytes, as the plan found them; 0 when unknown
  // The file fails with this line without being opened (not a regular
  // file, a folder that cannot be listed); empty when it is converted.
  std::string refusal = {};
  bool skip = false;  // --skip-existing, and its output is there
  // The plan looked for the output and found no file of its name.
  bool output_absent = false;

  // The input's folders below the FILE folder it was found in, '/'-joined
  // ("a/b"); "" for a file not found under one.
  std::string tree_folder() const {
    std::string tree = input.substr(tree_folder_at, tree_folder_size);
    for (char& c : tree) {
      if (is_path_separator(c)) c = '/';
    }
    return tree;
  }
};

}  // namespace grid2asc::batch
