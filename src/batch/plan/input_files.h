// The files a command line names: each FILE as given, and with -r every
// regular file under a FILE that is a folder, in sorted order, picked by
// the --include patterns; none whose name an --exclude pattern matches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grid2asc::batch {

struct InputFile {
  std::string path;         // the name handed to the system
  std::string tree_folder;  // under -r: its folder below the FILE given ("a/b"); "" otherwise
  bool walked = false;      // found under a FILE folder with -r, not named
  platform::FileStatus status;
  // Why the file is not converted (a FIFO, a folder without -r, a folder
  // that cannot be listed): that file fails with this text, the others go
  // on. Empty when it is to be converted.
  std::string refusal;
};

struct InputSelection {
  bool recursive = false;
  std::vector<std::string> includes;  // --include patterns; none: every file
  // --exclude patterns: a file whose name matches one is left out, whether
  // it is found under a folder or named.
  std::vector<std::string> excludes;
  // Folders never walked into: the run's -o folder and --compare folder,
  // which may lie inside a tree given with -r.
  std::vector<std::string> excluded_folders;
};

// With `empty_trees`, a line for each folder given with -r under which no
// file at all was found (none, or none that an --include pattern picks):
// such a run converts nothing, and is told so.
// Each file in turn, as found, handed to `take`: no list of them all is
// held here.
using InputFileSink = std::function<void(InputFile&&)>;
void find_input_files(platform::Platform& system, const std::vector<std::string>& files,
                      const InputSelection& selection, const InputFileSink& take,
                      std::vector<std::string>* empty_trees = nullptr);
// The same, gathered in a list.
std::vector<InputFile> find_input_files(platform::Platform& system, const std::vector<std::string>& files,
                                        const InputSelection& selection,
                                        std::vector<std::string>* empty_trees = nullptr);

}  // namespace grid2asc::batch
