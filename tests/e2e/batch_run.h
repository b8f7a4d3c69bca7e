// Running the built grid2asc-batch in a scratch folder, and grid2asc itself
// on a copy of one input, for the bytes the batch program must match.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/scratch_run.h"
#include "grid_writer.h"
#include "support/scratch_folder.h"

namespace grid2asc::testing {

// A grid of random values; `rows_present` below `rows` cuts it short.
inline std::vector<unsigned char> batch_grid(const std::string& ident, std::int32_t cols, std::int32_t rows,
                                             std::uint64_t seed,
                                             std::optional<std::int64_t> rows_present = {}) {
  gridgen::GridDescription grid;
  grid.ident = ident;
  grid.label = "BATCH";
  grid.col_count = cols;
  grid.row_count = rows;
  grid.third_count = 3;
  grid.header_real_bits = {gridgen::float_bits(1.5F), gridgen::float_bits(-2.25F), 0, 0,
                           gridgen::float_bits(7.0F)};
  grid.pattern.kind = gridgen::PatternKind::random;
  grid.pattern.seed = seed;
  grid.rows_present = rows_present;
  return gridgen::make_grid_bytes(grid);
}

inline std::string as_string(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every file under `folder` (relative name -> bytes), the runs' own
// standard-stream files left out.
inline std::map<std::string, std::string> folder_files(const ScratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), folder.path()).generic_string();
    if (name.starts_with(".std")) continue;
    files[name] = folder.read(name);
  }
  return files;
}

// Whether `folder` holds exactly the files `expected`, byte for byte; a
// failure names the files that differ rather than showing their bytes.
inline ::testing::AssertionResult holds_exactly(const ScratchFolder& folder,
                                                const std::map<std::string, std::string>& expected) {
  const std::map<std::string, std::string> found = folder_files(folder);
  std::string wrong;
  for (const auto& [name, bytes] : expected) {
    const auto at = found.find(name);
    if (at == found.end()) {
      wrong += " missing '" + name + "';";
    } else if (at->second != bytes) {
      wrong += " different '" + name + "' (" + std::to_string(at->second.size()) + " bytes, " +
               std::to_string(bytes.size()) + " expected);";
    }
  }
  for (const auto& [name, bytes] : found) {
    if (!expected.contains(name)) wrong += " unexpected '" + name + "';";
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "folder contents:" << wrong;
}

struct ReferenceRun {
  int exit_status = -1;
  std::string output_name;  // the file grid2asc made, empty when none
  std::string output;
  std::string err;
};

// grid2asc run in a folder of its own holding `bytes` as `file_name`, with
// `typed` (by default the file's name) typed at its prompt.
inline ReferenceRun grid2asc_reference(const std::vector<unsigned char>& bytes, const std::string& file_name,
                                       std::optional<std::string> typed = {}) {
  ScratchFolder folder("grid2asc-reference");
  folder.write(file_name, bytes);
  const ProcessResult result = run_in(folder, GRID2ASC_EXE, {}, typed.value_or(file_name) + "\n");
  ReferenceRun reference;
  reference.exit_status = result.exit_status;
  reference.err = result.err;
  for (const auto& [name, content] : folder_files(folder)) {
    if (name == file_name) continue;
    reference.output_name = name;
    reference.output = content;
  }
  return reference;
}

// A grid of `rows` rows of 7 random values at `path` in `folder`, its folders
// made; returns grid2asc's output for it.
inline std::string add_reference_grid(const ScratchFolder& folder, const std::string& path, std::int32_t rows = 2,
                                      std::uint64_t seed = 5) {
  std::filesystem::create_directories((folder / path).parent_path());
  const std::vector<unsigned char> bytes = batch_grid("grid " + path, 7, rows, seed);
  folder.write(path, bytes);
  return grid2asc_reference(bytes, std::filesystem::path(path).filename().string()).output;
}

// Why the program cannot be run under strace here, or empty when it can:
// strace must be there and may trace, and LeakSanitizer, in a sanitizer
// build, cannot run under ptrace at all.
inline std::string strace_refusal() {
#if defined(__SANITIZE_ADDRESS__)
  return "a sanitizer build: LeakSanitizer cannot run under strace";
#else
  if (UNDER_EMULATOR) return "under an emulator: strace would hold the emulator's calls, not the program's";
  static const bool works = std::system("/usr/bin/strace -o /dev/null true >/dev/null 2>&1") == 0;
  return works ? std::string() : "strace is missing, or may not trace here";
#endif
}

// The sizes of the files `program` has open in `folder` that have no name
// there: outputs under way made as unnamed files (O_TMPFILE), which the
// system shows as "FOLDER/#INODE (deleted)". None once it has exited.
inline std::vector<std::uintmax_t> unnamed_file_sizes(pid_t program, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<std::uintmax_t> sizes;
  std::error_code ignored;
  const std::string prefix = fs::absolute(folder, ignored).lexically_normal().string() + "/#";
  const fs::path descriptors = "/proc/" + std::to_string(program) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors, ignored)) {
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (!target.starts_with(prefix) || !target.ends_with(" (deleted)")) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0) sizes.push_back(static_cast<std::uintmax_t>(info.st_size));
  }
  return sizes;
}

// The sizes of the unnamed files any process here has open in `folder`:
// for a run whose process is not known.
inline std::vector<std::uintmax_t> unnamed_file_sizes(const std::filesystem::path& folder) {
  std::vector<std::uintmax_t> sizes;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const std::uintmax_t size : unnamed_file_sizes(static_cast<pid_t>(std::stol(name)), folder))
      sizes.push_back(size);
  }
  return sizes;
}

inline ProcessResult run_batch(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  return run_in(folder, GRID2ASC_BATCH_EXE, "", RunOptions{.arguments = arguments});
}

}  // namespace grid2asc::testing
