// The built grid2asc-batch converting real files: every output byte for
// byte what grid2asc writes for the same file, named and placed as asked,
// and nothing written when the command line cannot be carried out.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/batch_run.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

// A file a test has put in the scratch folder, held with its bytes so that a reference conversion
// and the check that it is still unchanged both work from memory and not from what a run may have
// left on disk.
struct Input {
  std::string path;  // relative to the scratch folder
  std::vector<unsigned char> bytes;
};

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }
// The folder part with a closing slash, or nothing for a file at the top, so that an output name
// can be appended directly: "east/tile1.grd" gives "east/", "KOLBANDE.94" gives "". Keys built
// this way match the relative paths of the inputs.
std::string folder_of(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().generic_string();
  return folder.empty() ? "" : folder + "/";
}

// A report of grid2asc's as one line, its file name replaced.
std::string report_line(const std::string& report, const std::string& run_name,
                        const std::string& real_name) {
  // Non-empty lines are joined by one blank; empty ones between two CR LF pairs add nothing. A
  // last line without an ending runs to the end of the report, and the step of two past it ends
  // the loop.
  std::string line;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    if (end > at) line += (line.empty() ? "" : " ") + report.substr(at, end - at);
    at = end + 2;
  }
  // The name is looked for with its parentheses, so the same letters elsewhere in the text stay as
  // they are. The first match alone is replaced, and the offset of one keeps the opening
  // parenthesis: "(cut.grd)" becomes "(bad/cut.grd)". A report without the name is returned joined
  // but otherwise unchanged.
  const std::size_t name = line.find("(" + run_name + ")");
  if (name != std::string::npos) line.replace(name + 1, run_name.size(), real_name);
  return line;
}

class BatchConversionTest : public ::testing::Test {
 protected:
  // Writes the file and records it, so that only_inputs() and with_inputs() know of it. The write
  // has to come before the bytes are moved into the record. The returned reference survives later
  // calls, but not a clearing of inputs.
  const Input& add(const std::string& path, std::vector<unsigned char> bytes) {
    fs::create_directories((folder / path).parent_path());
    folder.write(path, bytes);
    inputs.push_back(Input{path, std::move(bytes)});
    return inputs.back();
  }
  // Options come first and the inputs follow in the order they were added.
  std::vector<std::string> with_inputs(std::vector<std::string> arguments) const {
    for (const Input& input : inputs) arguments.push_back(input.path);
    return arguments;
  }
  // The base of what a folder should hold after a run. Tests add the outputs they expect; compared
  // unextended, it says that nothing was written and no input was altered.
  std::map<std::string, std::string> only_inputs() const {
    std::map<std::string, std::string> files;
    for (const Input& input : inputs) files[input.path] = as_string(input.bytes);
    return files;
  }
  // What grid2asc writes for `input`, converted in a folder of its own.
  static ReferenceRun reference(const Input& input) {
    return grid2asc_reference(input.bytes, file_name_of(input.path));
  }

  // The test framework builds a new fixture for each test, so tests do not see each other's files;
  // cases looped over within one test do, and have to clean up.
  ScratchFolder folder{"grid2asc-batch-e2e"};
  std::deque<Input> inputs;  // stable: tests hold on to what add() returns
};

// Nine inputs in several folders, names with blanks and of every length up
// to grid2asc's 40 characters, one of them large, converted four at a time
// and one at a time.
TEST_F(BatchConversionTest, EveryOutputIsGrid2ascsOwnBesideItsInput) {
  add("KOLBANDE.94", batch_grid("KOLBANDE.94 main grid", 461, 12, 1));
  add("north/KOLBANDC.94", batch_grid("KOLBANDC.94 north", 100, 30, 2));
  add("north/deep/KOLBANDW.94", batch_grid("KOLBANDW.94 deep", 7, 200, 3));
  add("south/ab", batch_grid("ab short", 6, 5, 4));
  add("south/with blanks.grd", batch_grid("blanks", 13, 9, 5));
  add("south/exactly-forty-characters-in-its-name.grd", batch_grid("forty", 50, 4, 6));
  add("east/tile1.grd", batch_grid("tile1", 461, 40, 7));
  // Shares its file name with the input in east, so both derive the same output name and only the
  // folder keeps the two outputs apart.
  add("west/tile1.grd", batch_grid("tile1 west", 0, 3, 8));
  // Large enough for its blocks to be written by a thread of their own
  // while its rows are read, and composed by the threads that are free.
  add("west/big.grd", batch_grid("big west", 461, 600, 9));
  // The index relies on the order of the calls above: this is the sixth file added. The check
  // keeps the longest permitted name in the test if the name is edited.
  ASSERT_EQ(file_name_of(inputs[5].path).size(), 40U);

  // Starts from the inputs because the whole folder is compared, and the inputs have to come
  // through the run unchanged.
  std::map<std::string, std::string> expected = only_inputs();
  for (const Input& input : inputs) {
    const ReferenceRun run = reference(input);
    ASSERT_EQ(run.exit_status, 0) << input.path << run.err;
    expected[folder_of(input.path) + run.output_name] = run.output;
  }
  // Two derived names are pinned by hand. The fifth to seventh characters become ASC, so
  // KOLB-AND-E.94 turns into KOLBASCE.94; a shorter name is first filled with blanks to four
  // characters, so "ab" turns into "ab  ASC".
  ASSERT_TRUE(expected.contains("KOLBASCE.94"));
  ASSERT_TRUE(expected.contains("south/ab  ASC"));

  for (const char* jobs : {"4", "1"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const ProcessResult result = run_batch(folder, with_inputs({"-q", "-j", jobs}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    // The outputs and nothing else: no temporary file is left.
    EXPECT_TRUE(holds_exactly(folder, expected));
    // The outputs of the first round have to go before the second, since a run without --force
    // refuses an output that exists. The inputs stay for the next round.
    for (const auto& [name, bytes] : expected) {
      if (!only_inputs().contains(name)) fs::remove(folder / name);
    }
  }
}

TEST_F(BatchConversionTest, TheNamingOptionsPlaceTheSameBytes) {
  const Input& kol = add("grids/KOLBANDE.94", batch_grid("KOLBANDE.94", 20, 6, 11));
  const Input& tile = add("grids/more/tile1.grd", batch_grid("tile1", 9, 3, 12));
  fs::create_directories(folder / "out");
  // Converted once and used for all cases: the options move or rename an output, but its bytes are
  // to stay those of the plain conversion.
  const std::string kol_output = reference(kol).output;
  const std::string tile_output = reference(tile).output;

  struct Case {
    const char* title;
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::map<std::string, std::string> outputs;
  };
  // Without a suffix the derived name is used, tile1.grd giving tileASCrd; with one, the whole
  // input name is kept and extended, giving tile1.grd.asc. Either goes beside its input unless -o
  // names a folder, while --output gives the path itself and is used here with a single input.
  const Case cases[] = {
      {"-o DIR",
       {"-o", "out"},
       {kol.path, tile.path},
       {{"out/KOLBASCE.94", kol_output}, {"out/tileASCrd", tile_output}}},
      {"--suffix",
       {"--suffix", ".asc"},
       {kol.path, tile.path},
       {{"grids/KOLBANDE.94.asc", kol_output}, {"grids/more/tile1.grd.asc", tile_output}}},
      {"-o DIR and --suffix",
       {"-o", "out", "--suffix=.txt"},
       {kol.path, tile.path},
       {{"out/KOLBANDE.94.txt", kol_output}, {"out/tile1.grd.txt", tile_output}}},
      {"--output",
       {"--output", "out/any name at all.asc"},
       {tile.path},
       {{"out/any name at all.asc", tile_output}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.begin(), "-q");
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const ProcessResult result = run_batch(folder, arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::map<std::string, std::string> expected = only_inputs();
    expected.insert(c.outputs.begin(), c.outputs.end());
    EXPECT_TRUE(holds_exactly(folder, expected));
    // An output left here would be an unexpected file in the next case's comparison.
    for (const auto& [name, bytes] : c.outputs) fs::remove(folder / name);
  }
}

// grid2asc takes only the first 40 characters of a typed name: its derived
// name is no name for a longer file's output, and the program asks for one.
TEST_F(BatchConversionTest, ALongNameNeedsANamedOutputAndCarriesGrid2ascsIdent) {
  const std::string name = "a-file-name-of-well-over-forty-characters-in-all.grd";
  const Input& input = add("long/" + name, batch_grid("long one", 30, 8, 21));

  // An output folder does not help, because the file name within it would still have to be
  // derived. The first element spells out its type because the loop's list type cannot be deduced
  // from a bare braced pair.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-o", "long"}}) {
    const ProcessResult refused = run_batch(folder, with_inputs(options));
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find(input.path), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--suffix"), std::string::npos) << refused.err;
    EXPECT_TRUE(holds_exactly(folder, only_inputs()));
  }

  const ProcessResult result = run_batch(folder, with_inputs({"-q", "--suffix", ".asc"}));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // grid2asc converts the same bytes when they are named by the 40
  // characters it reads: the ident carries the name it derives from them.
  const ReferenceRun cut = grid2asc_reference(input.bytes, name.substr(0, 40));
  ASSERT_EQ(cut.exit_status, 0) << cut.err;
  EXPECT_EQ(folder.read(input.path + ".asc"), cut.output);
  // The first eleven characters, traced from the name: "a-fi" is kept, "le-" becomes ASC, and
  // "name" follows.
  EXPECT_EQ(folder.read(input.path + ".asc").substr(0, 11), "a-fiASCname");
}

// Names no run of grid2asc converts as the file they name.
TEST_F(BatchConversionTest, NamesGrid2ascCannotTakeAreUsageErrors) {
  struct Case {
    const char* title;
    std::string name;
    std::vector<std::string> options;
  };
  // The first three cases give a suffix, so the output name is not the obstacle and the input name
  // alone has to cause the refusal. In abcdASCx.grd the fifth to seventh characters are ASC
  // already; abcdasc derives abcdASC, which differs in case alone. The blank cases leave the
  // output name to be derived.
  const Case cases[] = {
      {"a device name", "con.grd", {"--suffix", ".asc"}},
      {"a device name with a longer ending", "LINE.data", {"--suffix", ".asc"}},
      {"a name turned into itself", "abcdASCx.grd", {"--suffix", ".asc"}},
      {"a name turned into itself, lower case", "abcdasc", {"-o", "."}},
      {"a leading blank, output not named", " lead.grd", {}},
      {"a trailing blank, output not named", "trail.grd ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The record and the folder have to be emptied together, or only_inputs() would describe files
    // that are gone, or miss ones that are left.
    inputs.clear();
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    add(c.name, batch_grid("x", 5, 2, 31));
    const ProcessResult result = run_batch(folder, with_inputs(c.options));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(c.name + ":"), std::string::npos) << result.err;
    EXPECT_TRUE(holds_exactly(folder, only_inputs()));
  }
}

TEST_F(BatchConversionTest, OutputsThatCollideOrAreInputsWriteNothing) {
  add("tiles/tile1.grd", batch_grid("1", 5, 2, 41));
  add("tiles/tile2.grd", batch_grid("2", 5, 2, 42));
  add("a/k.94", batch_grid("a", 5, 2, 43));
  add("b/k.94", batch_grid("b", 5, 2, 44));
  add("x", batch_grid("x", 5, 2, 45));
  add("x.asc", batch_grid("x.asc", 5, 2, 46));
  fs::create_directories(folder / "out");
  fs::create_hard_link(folder / "x", folder / "also-x");
  const std::map<std::string, std::string> before = folder_files(folder);

  struct Case {
    const char* title;
    std::vector<std::string> arguments;
    std::vector<std::string> named;  // the inputs the message names
  };
  const Case cases[] = {
      {"two names deriving one",
       {"tiles/tile1.grd", "tiles/tile2.grd"},
       {"tiles/tile1.grd", "tiles/tile2.grd"}},
      {"one name in two folders, one -o", {"-o", "out", "a/k.94", "b/k.94"}, {"a/k.94", "b/k.94"}},
      {"an output that is another input", {"--suffix", ".asc", "x", "x.asc"}, {"x", "x.asc"}},
      {"--output naming its input", {"--output", "x", "x"}, {"x"}},
      {"--output naming its input by a link", {"--output", "also-x", "x"}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const ProcessResult result = run_batch(folder, c.arguments);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    for (const std::string& name : c.named) EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
    EXPECT_TRUE(holds_exactly(folder, before));
  }
}

// One input named twice (as it stands, by another spelling, in a list, or
// found again under a folder given twice) is converted once, as cp and
// rsync copy it once, and one line says so.
TEST_F(BatchConversionTest, AnInputNamedTwiceIsConvertedOnce) {
  const std::string x = reference(add("x", batch_grid("x", 5, 2, 45))).output;
  const std::string kol = reference(add("t/KOLBANDE.94", batch_grid("KOLBANDE.94", 5, 2, 47))).output;
  folder.write("list", std::string("x\nt/KOLBANDE.94\n./x\n"));
  struct Case {
    const char* title;
    std::vector<std::string> arguments;
    const char* said;
  };
  const Case cases[] = {
      {"by two spellings",
       {"x", "t/KOLBANDE.94", "./x"},
       "grid2asc-batch: x is named more than once; converted once\n"},
      {"on the command line and in a list",
       {"--files-from", "list", "t/KOLBANDE.94", "x"},
       "grid2asc-batch: t/KOLBANDE.94 and x are named more than once; each converted once\n"},
      {"a tree given twice",
       {"-r", "t", "./t", "x"},
       "grid2asc-batch: t/KOLBANDE.94 is named more than once; converted once\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> arguments{"--suffix", ".z", "--report", "r.jsonl"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = run_batch(folder, arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(result.err.starts_with(std::string(c.said) + "grid2asc-batch: 2 converted, 0 failed, "))
        << result.err;
    EXPECT_EQ(folder.read("x.z"), x);
    EXPECT_EQ(folder.read("t/KOLBANDE.94.z"), kol);
    // An object for each of the two inputs, then the summary.
    const std::string report = folder.read("r.jsonl");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
    fs::remove(folder / "x.z");
    fs::remove(folder / "t/KOLBANDE.94.z");
    fs::remove(folder / "r.jsonl");
  }
}

TEST_F(BatchConversionTest, AnExistingOutputIsReplacedOnlyWithForce) {
  const Input& kol = add("data/KOLBANDE.94", batch_grid("KOLBANDE.94", 12, 4, 51));
  const Input& other = add("data/other.grd", batch_grid("other", 12, 4, 52));
  folder.write("data/KOLBASCE.94", std::string("an older file, kept"));

  const ProcessResult kept = run_batch(folder, {"-q", kol.path, other.path});
  // Status 1, not 2: the command line was sound and one file failed, so the other is still
  // converted. The message appears in spite of -q.
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_EQ(kept.err,
            "data/KOLBANDE.94: run-time error F6415: OPEN(data/KOLBASCE.94) - file already exists\n");
  EXPECT_EQ(folder.read("data/KOLBASCE.94"), "an older file, kept");
  EXPECT_EQ(folder.read("data/otheASCrd"), reference(other).output);

  // Removed so that finding it again shows the forced run wrote it; the older KOLBASCE.94 stays in
  // place to be replaced.
  fs::remove(folder / "data/otheASCrd");
  const ProcessResult forced = run_batch(folder, {"-q", "--force", kol.path, other.path});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(folder.read("data/KOLBASCE.94"), reference(kol).output);
  EXPECT_EQ(folder.read("data/otheASCrd"), reference(other).output);
}

// A failing input is reported as grid2asc reports it and, unless its partial
// output is asked for, leaves no file behind; the next file still converts.
TEST_F(BatchConversionTest, AFailingInputLeavesNoFileUnlessItsPartialOutputIsKept) {
  // With this last argument the grid is one that grid2asc fails on after writing part of its
  // output. The assertions below confirm that, since the rest of the test would mean nothing
  // without it.
  const Input& cut = add("bad/cut.grd", batch_grid("cut", 200, 20, 61, 7));
  const Input& good = add("bad/good.grd", batch_grid("good", 10, 3, 62));
  const ReferenceRun partial = reference(cut);
  ASSERT_EQ(partial.exit_status, 1);
  ASSERT_EQ(partial.output_name, "cut.ASC");
  ASSERT_FALSE(partial.output.empty());
  const std::string cut_line = "bad/cut.grd: " + report_line(partial.err, "cut.grd", "bad/cut.grd") + "\n";
  // Guards the expected line itself: it has to hold the read error with the path put in, or a
  // changed report format could go unnoticed.
  ASSERT_NE(cut_line.find("F6501: READ(bad/cut.grd)"), std::string::npos) << cut_line;

  // Two jobs run at once, so each message is searched for on its own and their order is left open.
  // The missing file sits between the other two to show that neither kind of failure stops the
  // run.
  const ProcessResult failed = run_batch(folder, {"-q", "-j", "2", cut.path, "bad/missing.grd", good.path});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_NE(failed.err.find(cut_line), std::string::npos) << failed.err;
  EXPECT_NE(
      failed.err.find("bad/missing.grd: run-time error F6416: OPEN(bad/missing.grd) - file not found\n"),
      std::string::npos)
      << failed.err;
  // Has no entry for bad/cut.ASC, so a partial output left behind fails the comparison.
  std::map<std::string, std::string> expected = only_inputs();
  expected["bad/goodASCd"] = reference(good).output;
  EXPECT_TRUE(holds_exactly(folder, expected));

  fs::remove(folder / "bad/goodASCd");
  const ProcessResult kept = run_batch(folder, {"-q", "--keep-partial", cut.path});
  EXPECT_EQ(kept.exit_status, 1);
  // With a single input the whole of standard error can be compared: keeping the partial output
  // changes neither the message nor the status.
  EXPECT_EQ(kept.err, cut_line);
  expected = only_inputs();
  expected["bad/cut.ASC"] = partial.output;
  EXPECT_TRUE(holds_exactly(folder, expected));
}

TEST_F(BatchConversionTest, TheSummaryCountsFilesAndBytes) {
  const Input& one = add("one.grd", batch_grid("one", 6, 2, 71));
  // Run without -q, which would silence the summary. The missing file counts as failed and adds no
  // bytes, so the total is the size of the one output; the text is matched up to the elapsed time,
  // which varies.
  const ProcessResult result = run_batch(folder, {one.path, "none.grd"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string bytes = std::to_string(reference(one).output.size());
  EXPECT_NE(result.err.find("grid2asc-batch: 1 converted, 1 failed, " + bytes + " bytes written in "),
            std::string::npos)
      << result.err;
  // Standard error is a file: no progress line, no carriage return.
  EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

TEST_F(BatchConversionTest, UsageErrorsExitWithTwoAndWriteNothing) {
  add("x.grd", batch_grid("x", 5, 2, 81));
  // Covers no input at all, an unknown option, bad or absent values, a value given to a switch,
  // options that exclude each other, and an output folder that is a file. y.grd does not exist,
  // but a missing input alone would end with status 1, so 2 shows the command line was refused
  // first.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "x.grd"},
      {"-j", "0", "x.grd"},
      {"-j", "two", "x.grd"},
      {"-j"},
      {"--force=yes", "x.grd"},
      {"--output", "o.asc", "x.grd", "y.grd"},
      {"--output", "o.asc", "--suffix", ".a", "x.grd"},
      {"--suffix", "", "x.grd"},
      {"--suffix", "sub/.asc", "x.grd"},
      {"--force", "--skip-existing", "x.grd"},
      {"--include", "*.grd", "x.grd"},
      {"-o", "x.grd", "x.grd"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProcessResult result = run_batch(folder, arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("grid2asc-batch: "), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Nothing may be written in any case, so the cases share one folder without cleaning up.
    EXPECT_TRUE(holds_exactly(folder, only_inputs()));
  }
}

TEST_F(BatchConversionTest, HelpNamesEveryOptionAndVersionTellsTheVersion) {
  const ProcessResult help = run_batch(folder, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  // Matched together with their value names, so the short form, the long form and the placeholder
  // all have to stay as spelled here.
  for (const char* option :
       {"-o, --output-dir DIR", "--suffix EXT", "--output FILE", "--force", "--keep-partial", "-j, --jobs N",
        "-q, --quiet", "--help", "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProcessResult version = run_batch(folder, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // Only the prefix is compared, so a new version number does not break the test.
  EXPECT_TRUE(version.out.starts_with("grid2asc-batch ")) << version.out;
}

}  // namespace
}  // namespace grid2asc::testing
