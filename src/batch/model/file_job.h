// One file of a run, as the plan has it: its input, where its output goes,
// the name typed for it, and whether it is to be converted at all.
#pragma once

#include <cstdint>
#include <string>


namespace grid2asc::batch {

// One file's conversion: its input, its output, and the name typed for it.
struct FileJob {
  std::string input;   // as given on the command line, or found under a folder with -r
  std::string output;  // the output file, passed to the system as it stands
  // The name typed for it is not kept: type_name gives it again from the
  // input's name when the file is converted (200 bytes a file fewer).
  // Under -r: the input's folder below the FILE folder it was found in
  // ("a/b", '/'-joined); "" otherwise. Outputs under -o, and the trusted
  // files of --compare, keep it.
  std::string tree_folder = {};
  std::int64_t input_size = 0;  // bytes, as the plan found them; 0 when unknown
  // The file fails with this line without being opened (not a regular
  // file, a folder that cannot be listed); empty when it is converted.
  std::string refusal = {};
  bool skip = false;  // --skip-existing, and its output is there
  // The plan looked for the output and found no file of its name.
  bool output_absent = false;
};

}  // namespace grid2asc::batch
