// grid2asc-batch --vrt, the built program on real files: beside a
// conversion the VRT is an output with a verdict of its own, and every
// VRT written is well-formed XML that names its grid with the grid's own
// bytes, as xmllint (Debian's libxml2-utils) reads it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/batch_run.h"

extern "C" {
extern char** environ;
}

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* XMLLINT = "/usr/bin/xmllint";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ToolRun {
  int exit_status = -1;
  std::string out;
};

// A program of this machine run in `folder` with `arguments`, its standard
// output kept (its standard error to the test's own).
ToolRun run_tool(const ScratchFolder& folder, const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out_path = (folder / ".tool-out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  pid_t pid = -1;
  ToolRun run;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = folder.read(".tool-out");
  fs::remove(folder / ".tool-out");
  return run;
}

// --vrt --convert on a grid of 0 rows: its ASCII file is converted and
// stays, its VRT cannot describe it; each output is told as what it is, in
// the report, on standard error and in the exit status, beside a grid
// whose two outputs are both written.
TEST(BatchVrtVerdicts, TwoOutputsTwoVerdicts) {
  ScratchFolder folder("grid2asc-batch-vrt");
  const std::vector<unsigned char> zero = batch_grid("no rows", 3, 0, 1);
  const std::vector<unsigned char> good = batch_grid("two rows", 3, 2, 2);
  folder.write("ZEROGRID.94", zero);
  folder.write("GOODGRID.94", good);
  const ProcessResult run =
      run_batch(folder, {"--vrt", "--convert", "--report", "r.jsonl", "ZEROGRID.94", "GOODGRID.94"});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(folder.read("ZEROASCD.94"), grid2asc_reference(zero, "ZEROGRID.94").output);
  EXPECT_EQ(folder.read("GOODASCD.94"), grid2asc_reference(good, "GOODGRID.94").output);
  EXPECT_FALSE(fs::exists(folder / "ZEROGRID.94.vrt"));
  EXPECT_TRUE(fs::exists(folder / "GOODGRID.94.vrt"));

  const std::string why = "no VRT written: its row count is 0: a VRT describes 1 row or more";
  EXPECT_TRUE(contains(run.err, "ZEROGRID.94: " + why + "\n")) << run.err;
  EXPECT_TRUE(contains(run.err, "grid2asc-batch: 2 converted, 0 failed, 1 VRT not written, ")) << run.err;
  EXPECT_TRUE(contains(run.err, "grid2asc-batch: VRT not written:\n  ZEROGRID.94.vrt\n")) << run.err;
  EXPECT_FALSE(contains(run.err, "failed:")) << run.err;

  const std::string report = folder.read("r.jsonl");
  EXPECT_TRUE(contains(report, R"({"type":"file","input":"ZEROGRID.94","output":"ZEROASCD.94","status":"converted",)"
                               R"("vrt":"ZEROGRID.94.vrt","vrt_status":"failed",)"))
      << report;
  EXPECT_TRUE(contains(report, R"("error":null,"vrt_error":{"number":null,"text":")" + why + "\"}}\n")) << report;
  EXPECT_TRUE(contains(report, R"("status":"converted","vrt":"GOODGRID.94.vrt","vrt_status":"written",)")) << report;
  EXPECT_TRUE(contains(report, R"("converted":2,"failed":0,)")) << report;
  EXPECT_TRUE(contains(report, R"("vrt_written":1,"vrt_failed":1,)")) << report;
  EXPECT_TRUE(contains(report, R"("exit_status":1})")) << report;
}

// An input that has no output (a FIFO, a folder) has "output": null.
TEST(BatchVrtVerdicts, AnInputWithNoOutputHasNone) {
  ScratchFolder folder("grid2asc-batch-vrt");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  fs::create_directory(folder / "folder");
  for (const bool vrt : {false, true}) {
    SCOPED_TRACE(vrt ? "with --vrt --convert" : "a conversion");
    fs::remove(folder / "r.jsonl");
    std::vector<std::string> words{"--report", "r.jsonl", "fifo", "folder"};
    if (vrt) words.insert(words.begin(), {"--vrt", "--convert"});
    const ProcessResult run = run_batch(folder, words);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string report = folder.read("r.jsonl");
    const std::string vrt_members = vrt ? R"("vrt":null,"vrt_status":null,)" : "";
    for (const char* input : {"fifo", "folder"}) {
      EXPECT_TRUE(contains(report, "{\"type\":\"file\",\"input\":\"" + std::string(input) +
                                       "\",\"output\":null,\"status\":\"failed\"," + vrt_members))
          << report;
    }
    EXPECT_FALSE(contains(report, "\"\"")) << report;
  }
}

// Grids whose names hold XML's own characters, a tab and characters of
// every UTF-8 length get VRTs that xmllint takes as well-formed, naming
// the grid with its bytes; a name a VRT cannot hold (not UTF-8, or with a
// character XML 1.0 forbids) gets none, named, while its ASCII file is
// converted.
TEST(BatchVrtVerdicts, EveryVrtWrittenIsWellFormedXml) {
  if (::access(XMLLINT, X_OK) != 0) GTEST_SKIP() << XMLLINT << " is missing (Debian package libxml2-utils)";
  ScratchFolder folder("grid2asc-batch-vrt");
  const std::vector<std::string> written = {
      "amp&<>\"'q.94", "tab\there.94", "caf\xC3\xA9.94", "\xE6\x97\xA5\xE6\x9C\xAC.94", "\xF0\x9F\x8C\x8D.94",
  };
  struct Refused {
    std::string name;
    std::string why;
  };
  const std::vector<Refused> refused = {
      {"caf\xE9.94", "its name is not UTF-8 (byte 0xE9 at 4), and a VRT's XML holds UTF-8 only"},
      {"a\x01" "b.94", "its name holds the character U+0001, which XML 1.0, and so a VRT, cannot hold"},
      {"x\xEF\xBF\xBE.94", "its name holds the character U+FFFE, which XML 1.0, and so a VRT, cannot hold"},
  };
  std::vector<std::string> words{"--vrt", "--convert", "--suffix", ".asc"};
  for (const std::string& name : written) words.push_back(name);
  for (const Refused& name : refused) words.push_back(name.name);
  std::uint64_t seed = 1;
  for (const std::string& name : written) folder.write(name, batch_grid("named", 2, 1, seed++));
  for (const Refused& name : refused) folder.write(name.name, batch_grid("named", 2, 1, seed++));
  const ProcessResult run = run_batch(folder, words);
  EXPECT_EQ(run.exit_status, 1) << run.err;

  for (const std::string& name : written) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(folder / (name + ".vrt"))) << run.err;
    EXPECT_EQ(run_tool(folder, XMLLINT, {"--noout", name + ".vrt"}).exit_status, 0);
    const ToolRun source = run_tool(folder, XMLLINT, {"--xpath", "string(//SourceFilename)", name + ".vrt"});
    EXPECT_EQ(source.exit_status, 0);
    std::string text = source.out;
    if (text.ends_with('\n')) text.pop_back();
    EXPECT_EQ(text, name);
    EXPECT_TRUE(fs::exists(folder / (name + ".asc")));
  }
  for (const Refused& name : refused) {
    SCOPED_TRACE(name.why);
    EXPECT_FALSE(fs::exists(folder / (name.name + ".vrt")));
    EXPECT_TRUE(fs::exists(folder / (name.name + ".asc")));
    EXPECT_TRUE(contains(run.err, name.name + ": no VRT written: " + name.why + "\n")) << run.err;
  }
  EXPECT_TRUE(contains(run.err, "8 converted, 0 failed, 3 VRTs not written")) << run.err;
}

}  // namespace
}  // namespace grid2asc::testing
