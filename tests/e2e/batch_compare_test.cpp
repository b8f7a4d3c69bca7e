// The built grid2asc-batch with --compare: an archive of binary grids set
// beside the ASCII files converted from them before, nothing written, each
// file reported same, different or missing, and the differences described.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/outside_run.h"
#include "e2e/scratch_run.h"
#include "support/user_nobody.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

// Row lines of a grid of 20 values a row: 6, 6, 6 and 2 values, 248 bytes a row.
constexpr std::size_t ROW_BYTES = 3 * 74 + 26;

// A grid of random values; row 2's value 9 is 0.0078125, exactly halfway
// at the sixth decimal, where a converter rounding half to even shows
// .007812 and ours .007813.
std::vector<unsigned char> archive_grid(const std::string& ident, std::uint64_t seed,
                                        std::int32_t rows = 40) {
  gridgen::GridDescription grid;
  grid.ident = ident;
  grid.label = "ARCHIVE";
  grid.col_count = 20;
  grid.row_count = rows;
  grid.third_count = 1;
  grid.pattern.kind = gridgen::PatternKind::random;
  grid.pattern.seed = seed;
  grid.pattern.overrides.push_back({2, 9, gridgen::float_bits(0.0078125F)});
  return gridgen::make_grid_bytes(grid);
}

// Offset of row `row`'s value `value` (both from 1) in the output of an archive grid.
std::size_t value_offset(int row, int value) {
  return 140 + static_cast<std::size_t>(row - 1) * ROW_BYTES +
         static_cast<std::size_t>((value - 1) / 6) * 74 + static_cast<std::size_t>((value - 1) % 6) * 12;
}

std::string lf_only(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// Three grids in two folders, and the folder "trusted" holding the ASCII
// files an earlier converter made of them: grid2asc's own, to begin with.
class BatchCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("grids/KOLBANDE.94", archive_grid("KOLBANDE.94 east", 1));
    add("grids/KOLBANDC.94", archive_grid("KOLBANDC.94 centre", 2));
    add("more/KOLBANDW.94", archive_grid("KOLBANDW.94 west", 3));
    fs::create_directories(folder / "trusted");
    for (const auto& [path, bytes] : inputs) {
      const ReferenceRun run = grid2asc_reference(bytes, fs::path(path).filename().string());
      ASSERT_EQ(run.exit_status, 0) << run.err;
      folder.write("trusted/" + run.output_name, run.output);
    }
  }
  void add(const std::string& path, std::vector<unsigned char> bytes) {
    fs::create_directories((folder / path).parent_path());
    folder.write(path, bytes);
    inputs.emplace_back(path, std::move(bytes));
  }
  ProcessResult compare(std::vector<std::string> options) {
    const std::map<std::string, std::string> before = folder_files(folder);
    options.insert(options.begin(), {"--compare", "trusted"});
    for (const auto& [path, bytes] : inputs) options.push_back(path);
    const ProcessResult result = run_batch(folder, options);
    // Nothing is written: every file as it was, and no other.
    EXPECT_TRUE(holds_exactly(folder, before));
    return result;
  }
  std::string trusted(const std::string& name) const { return folder.read("trusted/" + name); }
  void set_trusted(const std::string& name, const std::string& bytes) const {
    folder.write("trusted/" + name, bytes);
  }

  ScratchFolder folder{"grid2asc-batch-compare"};
  std::deque<std::pair<std::string, std::vector<unsigned char>>> inputs;
};

TEST_F(BatchCompareTest, AnArchiveTheSameAsOursExitsWithZero) {
  const std::string bytes = std::to_string(3 * (140 + 40 * ROW_BYTES));
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const ProcessResult result = compare({"-j", jobs});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // In the order of the command line, whatever order the files finish in.
    EXPECT_EQ(result.out,
              "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
              "same       grids/KOLBANDC.94: trusted/KOLBASCC.94\n"
              "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n");
    EXPECT_NE(result.err.find("grid2asc-batch: 3 same, 0 different, 0 missing, 0 failed, "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("(" + bytes + " bytes) compared in "), std::string::npos) << result.err;
  }
}

TEST_F(BatchCompareTest, ADifferentValueFieldIsNamedWithTheRealBehindIt) {
  std::string other = trusted("KOLBASCC.94");
  ASSERT_EQ(other.substr(value_offset(2, 9), 12), "     .007813");
  other.replace(value_offset(2, 9), 12, "     .007812");
  set_trusted("KOLBASCC.94", other);

  const ProcessResult result = compare({"-j", "2"});
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_EQ(result.out,
            "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
            "different  grids/KOLBANDC.94: trusted/KOLBASCC.94, 1 line differs\n"
            "  line 8 (row 2, values 7 to 12), value 9: trusted \"     .007812\", ours \"     .007813\"; "
            "float32 0x3C000000 = 0.0078125, exactly halfway: rounded away from zero\n"
            "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n");
  EXPECT_NE(result.err.find("grid2asc-batch: 2 same, 1 different, 0 missing, 0 failed, "), std::string::npos)
      << result.err;
}

// A trusted file whose rows 1 to 12 each differ in their first value: the
// first ten listed by default, as many as --max-differences says otherwise,
// and every one counted.
TEST_F(BatchCompareTest, TheListStopsAtTheMaximumAndTheRestAreCounted) {
  std::string other = trusted("KOLBASCE.94");
  for (int row = 1; row <= 12; ++row) other.replace(value_offset(row, 1), 12, "   -0.000000");
  set_trusted("KOLBASCE.94", other);
  const std::string first =
      "different  grids/KOLBANDE.94: trusted/KOLBASCE.94, 12 lines differ\n"
      "  line 3 (row 1, values 1 to 6), value 1: trusted \"   -0.000000\", ours ";

  struct Case {
    std::vector<std::string> options;
    std::size_t listed;
    std::string rest;
  };
  const Case cases[] = {
      {{}, 10, "  and 2 more differing lines\n"},
      {{"--max-differences", "1"}, 1, "  and 11 more differing lines\n"},
      {{"--max-differences=0"}, 0, "  and 12 more differing lines\n"},
      {{"--max-differences", "12"}, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const ProcessResult result = compare(c.options);
    EXPECT_EQ(result.exit_status, 1);
    const std::size_t begin = result.out.find("different  grids/KOLBANDE.94");
    const std::size_t end = result.out.find("same       grids/KOLBANDC.94");
    ASSERT_TRUE(begin == 0 && end != std::string::npos) << result.out;
    const std::string report = result.out.substr(begin, end - begin);
    if (c.listed > 0) {
      EXPECT_TRUE(report.starts_with(first)) << report;
    }
    std::size_t listed = 0;
    for (std::size_t at = report.find("\n  line "); at != std::string::npos;
         at = report.find("\n  line ", at + 1)) {
      ++listed;
    }
    EXPECT_EQ(listed, c.listed) << report;
    if (c.rest.empty()) {
      EXPECT_NE(report.find("\n  line 47 (row 12, values 1 to 6), value 1: "), std::string::npos) << report;
      EXPECT_EQ(report.find(" more differing line"), std::string::npos) << report;
    } else {
      EXPECT_TRUE(report.ends_with(c.rest)) << report;
    }
  }
}

TEST_F(BatchCompareTest, ATrustedFileCutShortSaysWhereTheFilesPart) {
  const std::string whole = trusted("KOLBASCW.94");
  const std::size_t cut = value_offset(31, 13) + 5;  // inside row 31's third line
  set_trusted("KOLBASCW.94", whole.substr(0, cut));

  const ProcessResult result = compare({"--max-differences", "3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string ours_line = whole.substr(value_offset(31, 13), 72);
  const std::string expected =
      "different  more/KOLBANDW.94: trusted/KOLBASCW.94, 1 line differs, 37 lines missing from it\n"
      "  line 125 (row 31, values 13 to 18): the trusted line has 5 characters and has no line end: the file "
      "ends there, ours 72\n"
      "    trusted \"" +
      ours_line.substr(0, 5) + "\"\n    ours    \"" + ours_line +
      "\"\n"
      "  lengths differ: trusted " +
      std::to_string(cut) + " bytes in 125 lines, ours " + std::to_string(whole.size()) +
      " bytes in 162 lines; they part at line 125 (row 31, values 13 to 18)\n"
      "  past the trusted file's end ours goes on for " +
      std::to_string(whole.size() - cut) + " bytes: \"" + whole.substr(cut, 32) + "\"...\n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

TEST_F(BatchCompareTest, AMissingTrustedFileIsReportedAndCounted) {
  fs::remove(folder / "trusted/KOLBASCE.94");
  const ProcessResult result = compare({});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "missing    grids/KOLBANDE.94: no KOLBASCE.94 in trusted\n"
            "same       grids/KOLBANDC.94: trusted/KOLBASCC.94\n"
            "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n");
  EXPECT_NE(result.err.find("grid2asc-batch: 2 same, 0 different, 1 missing, 0 failed, "), std::string::npos)
      << result.err;
}

TEST_F(BatchCompareTest, ATrustedFileThatCannotBeReadIsAFailure) {
  fs::remove(folder / "trusted/KOLBASCC.94");
  fs::create_directories(folder / "trusted/KOLBASCC.94");
  const ProcessResult result = compare({});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.out.find("failed     grids/KOLBANDC.94: trusted/KOLBASCC.94: cannot be read: "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("grid2asc-batch: 2 same, 0 different, 0 missing, 1 failed, "), std::string::npos)
      << result.err;
}

// A trusted "file" that is a FIFO or a device is not read: the open of a
// FIFO waits for a writer, and /dev/zero never ends. It is a failure like
// an unreadable file, and the run ends in its time.
TEST_F(BatchCompareTest, ATrustedFileThatIsNoRegularFileIsAFailureAndNotRead) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& trusted);
    const char* cause;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& trusted) { ASSERT_EQ(::mkfifo(trusted.c_str(), 0644), 0); }, "a FIFO"},
      {"endless_device", [](const fs::path& trusted) { fs::create_symlink("/dev/zero", trusted); },
       "a device"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path trusted = folder / "trusted/KOLBASCC.94";
    fs::remove(trusted);
    test.make(trusted);
    const std::map<std::string, std::string> before = folder_files(folder);
    const OutsideResult result =
        run_outside(folder, GRID2ASC_BATCH_EXE, "",
                    {.arguments = {"--compare", "trusted", "grids/KOLBANDE.94", "grids/KOLBANDC.94"},
                     .time_limit = std::chrono::seconds(20)});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out,
              "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
              "failed     grids/KOLBANDC.94: trusted/KOLBASCC.94: cannot be read: " +
                  std::string(test.cause) +
                  ", not a regular file\n"
                  "extra      trusted/KOLBASCW.94: no input maps to it\n");
    EXPECT_NE(result.err.find("grid2asc-batch: 1 same, 0 different, 0 missing, 1 failed, "),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(holds_exactly(folder, before));
  }
}

// Files that went through a transfer in text mode: said once for each file,
// and the lines still compared, so a value that differs is still found.
TEST_F(BatchCompareTest, LfOnlyTrustedFilesAreSaidOnceAndComparedLineByLine) {
  set_trusted("KOLBASCE.94", lf_only(trusted("KOLBASCE.94")));
  std::string centre = trusted("KOLBASCC.94");
  centre.replace(value_offset(2, 9), 12, "     .007812");
  set_trusted("KOLBASCC.94", lf_only(centre));

  const ProcessResult result = compare({"-q"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string lf_note =
      "  the trusted file has LF-only line ends (as after a transfer in text mode), from line 1 on; "
      "its lines are compared without them\n";
  const std::string bytes = std::to_string(140 + 40 * ROW_BYTES);
  const std::string lf_bytes = std::to_string(140 + 40 * ROW_BYTES - 162);
  EXPECT_EQ(result.out,
            "different  grids/KOLBANDE.94: trusted/KOLBASCE.94, in its line ends only\n" + lf_note +
                "  lengths differ: trusted " + lf_bytes + " bytes in 162 lines, ours " + bytes +
                " bytes in 162 lines, by the line ends alone\n"
                "different  grids/KOLBANDC.94: trusted/KOLBASCC.94, 1 line differs\n"
                "  line 8 (row 2, values 7 to 12), value 9: trusted \"     .007812\", ours \"     .007813\"; "
                "float32 0x3C000000 = 0.0078125, exactly halfway: rounded away from zero\n" +
                lf_note + "  lengths differ: trusted " + lf_bytes + " bytes in 162 lines, ours " + bytes +
                " bytes in 162 lines, by the line ends alone\n"
                "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n");
  EXPECT_EQ(result.err, "");  // -q: no summary
}

// The trusted file is the one of the output's name as the naming options
// give it; a failing input is reported failed, and the others still compared.
TEST_F(BatchCompareTest, TheNamingOptionsNameTheTrustedFile) {
  fs::rename(folder / "trusted/KOLBASCE.94", folder / "trusted/KOLBANDE.94.asc");
  folder.write("grids/broken.94", std::string(100, 'x'));
  const ProcessResult result =
      run_batch(folder, {"--compare", "trusted", "--suffix", ".asc", "grids/KOLBANDE.94", "grids/broken.94"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "same       grids/KOLBANDE.94: trusted/KOLBANDE.94.asc\n"
            "failed     grids/broken.94: not converted, nothing compared\n"
            "extra      trusted/KOLBASCC.94: no input maps to it\n"
            "extra      trusted/KOLBASCW.94: no input maps to it\n");
  EXPECT_NE(result.err.find("grids/broken.94"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("1 same, 0 different, 0 missing, 1 failed"), std::string::npos) << result.err;
}

// Files in the trusted folder that no input maps to: each named, in byte
// order, after the files' own lines, and counted; the exit status is left
// as it is unless --strict asks otherwise. A second name of a trusted file
// is no extra file, and a folder is not looked into without -r.
TEST_F(BatchCompareTest, TrustedFilesNoInputMapsToAreExtraAndCountWithStrict) {
  set_trusted("zz old.94", "old\r\n");
  set_trusted("KOLBASCA.94", trusted("KOLBASCE.94"));
  fs::create_directories(folder / "trusted/notes");
  set_trusted("notes/readme.txt", "not looked at\n");
  fs::create_symlink("no-such-file", folder / "trusted/gone.94");
  fs::create_hard_link(folder / "trusted/KOLBASCC.94", folder / "trusted/second name of C");
  const std::string verdicts =
      "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
      "same       grids/KOLBANDC.94: trusted/KOLBASCC.94\n"
      "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n"
      "extra      trusted/KOLBASCA.94: no input maps to it\n"
      "extra      trusted/gone.94: no input maps to it\n"
      "extra      trusted/zz old.94: no input maps to it\n";

  struct Case {
    std::vector<std::string> options;
    int exit_status;
  };
  const Case cases[] = {{{}, 0}, {{"--strict"}, 1}, {{"--strict", "-j", "3"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const ProcessResult result = compare(c.options);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.out, verdicts);
    EXPECT_NE(result.err.find("grid2asc-batch: 3 same, 0 different, 0 missing, 0 failed, 3 extra, "),
              std::string::npos)
        << result.err;
  }
}

// Trusted files kept beside the grids: the inputs of the run are no extra
// files, the grids that are not inputs are.
TEST_F(BatchCompareTest, TheInputsInTheTrustedFolderAreNoExtraFiles) {
  fs::copy_file(folder / "trusted/KOLBASCE.94", folder / "grids/KOLBASCE.94");
  const ProcessResult result = run_batch(folder, {"--compare", "grids", "grids/KOLBANDE.94"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "same       grids/KOLBANDE.94: grids/KOLBASCE.94\n"
            "extra      grids/KOLBANDC.94: no input maps to it\n");
}

// A trusted file that is there only under a name in other letter case is
// named in the "missing" line, and is then no extra file; beside the trusted
// file itself, such a name is an extra file like any other.
TEST_F(BatchCompareTest, ATrustedNameInOtherLetterCaseIsNamedWhenTheFileIsMissing) {
  const std::string west = trusted("KOLBASCW.94");
  struct Case {
    const char* label;
    std::vector<std::string> names;  // the trusted file of more/KOLBANDW.94 under these names
    std::string lines;               // its verdict and the extra lines
  };
  const Case cases[] = {
      {"one name",
       {"kolbascw.94"},
       "missing    more/KOLBANDW.94: no KOLBASCW.94 in trusted; there is trusted/kolbascw.94, the name in "
       "other letter case\n"},
      {"two names",
       {"kolbascw.94", "KolbascW.94"},
       "missing    more/KOLBANDW.94: no KOLBASCW.94 in trusted; there is trusted/KolbascW.94 and "
       "trusted/kolbascw.94, the name in other letter case\n"},
      {"beside the file itself",
       {"KOLBASCW.94", "kolbascw.94"},
       "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n"
       "extra      trusted/kolbascw.94: no input maps to it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* name : {"KOLBASCW.94", "kolbascw.94", "KolbascW.94"})
      fs::remove(folder / "trusted" / name);
    for (const std::string& name : c.names) set_trusted(name, west);
    const ProcessResult result = compare({"--strict"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out,
              "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
              "same       grids/KOLBANDC.94: trusted/KOLBASCC.94\n" +
                  c.lines);
  }
}

// Where one file goes on past the other's end, the first bytes past it are
// shown: a DOS end-of-file mark is told from a line end lost and from data.
TEST_F(BatchCompareTest, TheBytesPastTheShorterFilesEndAreShown) {
  const std::string whole = trusted("KOLBASCE.94");
  const std::string size = std::to_string(whole.size());
  struct Case {
    const char* label;
    std::string trusted;
    std::string verdict;
    std::string past;
  };
  const Case cases[] = {
      {"a DOS end-of-file mark", whole + "\x1a",
       "different  grids/KOLBANDE.94: trusted/KOLBASCE.94, 1 line more in it\n",
       "  lengths differ: trusted " + std::to_string(whole.size() + 1) + " bytes in 163 lines, ours " + size +
           " bytes in 162 lines; they part after our last line, line 162: the trusted file goes on\n"
           "  past our end the trusted file goes on for 1 byte: \"\\x1A\", a DOS end-of-file mark\n"},
      {"more data", whole + "   1.000000\r\n",
       "different  grids/KOLBANDE.94: trusted/KOLBASCE.94, 1 line more in it\n",
       "  past our end the trusted file goes on for 13 bytes: \"   1.000000\\r\\n\"\n"},
      {"the last line end lost", whole.substr(0, whole.size() - 2),
       "different  grids/KOLBANDE.94: trusted/KOLBASCE.94, 1 line differs\n",
       "  past the trusted file's end ours goes on for 2 bytes: \"\\r\\n\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set_trusted("KOLBASCE.94", c.trusted);
    const ProcessResult result = compare({});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_TRUE(result.out.starts_with(c.verdict)) << result.out;
    EXPECT_NE(result.out.find(c.past + "same       grids/KOLBANDC.94"), std::string::npos) << result.out;
  }
}

// With -r the trusted folder mirrors the tree of grids, as -o does: each
// grid is compared with the file of its output name in its own folder under
// DIR, and the extra files are looked for in DIR's whole tree, each folder
// once however many links lead to it.
TEST_F(BatchCompareTest, WithRecursiveTheTrustedFolderMirrorsTheTree) {
  const std::string east = trusted("KOLBASCE.94");
  const std::string centre = trusted("KOLBASCC.94");
  const std::string west = trusted("KOLBASCW.94");
  fs::remove_all(folder / "trusted");
  fs::remove_all(folder / "grids");
  fs::remove_all(folder / "more");
  fs::create_directories(folder / "tree/a/b");
  folder.write("tree/KOLBANDW.94", inputs[2].second);
  folder.write("tree/a/KOLBANDE.94", inputs[0].second);
  folder.write("tree/a/b/KOLBANDC.94", inputs[1].second);
  fs::create_directories(folder / "trusted/a/b");
  fs::create_directories(folder / "trusted/c/d");
  set_trusted("KOLBASCW.94", west);
  set_trusted("a/KOLBASCE.94", east);
  set_trusted("a/b/KOLBASCC.94", centre);
  set_trusted("a/b/OLD.94", "old\r\n");
  set_trusted("c/d/x.asc", "x");
  set_trusted("KOLBASCE.94", east);  // not where the tree puts it: extra
  fs::create_directory_symlink("..", folder / "trusted/a/b/up");
  const std::string extras =
      "extra      trusted/KOLBASCE.94: no input maps to it\n"
      "extra      trusted/a/b/OLD.94: no input maps to it\n"
      "extra      trusted/c/d/x.asc: no input maps to it\n";

  struct Case {
    const char* label;
    std::string remove;  // a trusted file taken away first
    int exit_status;
    std::string out;
  };
  const Case cases[] = {
      {"every file there", "", 0,
       "same       tree/KOLBANDW.94: trusted/KOLBASCW.94\n"
       "same       tree/a/KOLBANDE.94: trusted/a/KOLBASCE.94\n"
       "same       tree/a/b/KOLBANDC.94: trusted/a/b/KOLBASCC.94\n" +
           extras},
      {"one missing", "a/b/KOLBASCC.94", 1,
       "same       tree/KOLBANDW.94: trusted/KOLBASCW.94\n"
       "same       tree/a/KOLBANDE.94: trusted/a/KOLBASCE.94\n"
       "missing    tree/a/b/KOLBANDC.94: no KOLBASCC.94 in trusted/a/b\n" +
           extras},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.remove.empty()) fs::remove(folder / "trusted" / c.remove);
    const std::map<std::string, std::string> before = folder_files(folder);
    const ProcessResult result = run_batch(folder, {"-r", "--compare", "trusted", "tree"});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(holds_exactly(folder, before));
  }
}

// A folder of the trusted tree that cannot be listed is failed, with the
// system's words, and counted: its extra files are not known. Root lists
// every folder, so when the tests run as root the program runs as user
// nobody, from a copy of its own in the scratch folder.
TEST_F(BatchCompareTest, AFolderOfTheTrustedTreeThatCannotBeListedIsAFailure) {
  const bool as_nobody = ::geteuid() == 0;
  fs::create_directories(folder / "trusted/locked");
  set_trusted("locked/x.asc", "x");
  fs::copy_file(GRID2ASC_BATCH_EXE, folder / "grid2asc-batch");
  if (as_nobody) {
    ASSERT_EQ(::chown(folder.path().c_str(), NOBODY, NOBODY_GROUP), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), NOBODY, NOBODY_GROUP), 0) << entry.path();
    }
  }
  ASSERT_EQ(::chmod((folder / "trusted/locked").c_str(), 0311), 0);  // entered, not listed

  const ProcessResult result = start_in(
      folder, (folder / "grid2asc-batch").string(), "",
      RunOptions{.arguments = {"-r", "--compare", "trusted", "grids", "more"}, .as_nobody = as_nobody});
  ::chmod((folder / "trusted/locked").c_str(), 0755);
  if (result.not_started) {
    GTEST_SKIP() << (as_nobody ? "running as root, and " : "") << *result.not_started
                 << ": root lists every folder, so the case cannot be shown";
  }
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_EQ(
      result.out,
      "same       grids/KOLBANDC.94: trusted/KOLBASCC.94\n"
      "same       grids/KOLBANDE.94: trusted/KOLBASCE.94\n"
      "same       more/KOLBANDW.94: trusted/KOLBASCW.94\n"
      "failed     trusted/locked: cannot be listed: Permission denied; extra files in it are not known\n");
  EXPECT_NE(result.err.find("grid2asc-batch: 3 same, 0 different, 0 missing, 1 failed, 0 extra, "),
            std::string::npos)
      << result.err;
}

TEST_F(BatchCompareTest, UsageErrorsExitWithTwo) {
  fs::create_directories(folder / "north");
  folder.write("north/KOLBANDE.94", std::string(inputs[0].second.begin(), inputs[0].second.end()));
  const std::vector<std::vector<std::string>> cases = {
      {"--compare", "no-such-folder", "grids/KOLBANDE.94"},
      {"--compare", "", "grids/KOLBANDE.94"},
      {"--compare", "trusted", "--force", "grids/KOLBANDE.94"},
      {"--compare", "trusted", "--keep-partial", "grids/KOLBANDE.94"},
      {"--max-differences", "3", "grids/KOLBANDE.94"},
      {"--strict", "grids/KOLBANDE.94"},
      {"--compare", "grids/KOLBANDE.94", "grids/KOLBANDC.94"},  // not a folder
      {"--compare", "trusted", "--max-differences", "-1", "grids/KOLBANDE.94"},
      {"--compare", "trusted", "--max-differences", "many", "grids/KOLBANDE.94"},
      // Two inputs of one output name, in two folders, would share one trusted file.
      {"--compare", "trusted", "grids/KOLBANDE.94", "north/KOLBANDE.94"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProcessResult result = run_batch(folder, arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("grid2asc-batch: "), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(BatchCompareTest, HelpNamesTheCompareOptions) {
  const ProcessResult help = run_batch(folder, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* option :
       {"--compare DIR", "--max-differences N", "--strict", "With --compare: 0 when every output"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace grid2asc::testing
