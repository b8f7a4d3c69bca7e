// grid2asc-batch held by strace at a known system call while the test acts:
// an interrupt that lands once a file's bytes are all written (during its
// flush or its placement) leaves it in place and counted converted; an
// input swapped for a FIFO or a device after the plan is refused on the
// handle the run opened, without waiting; and an input is only ever read.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "e2e/traced_run.h"

namespace grid2asc::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BatchHeldRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = strace_refusal(); !why.empty()) {
      GTEST_SKIP() << why << ": the run cannot be held at a known point";
    }
  }

  // A grid at `name`; returns grid2asc's output for it.
  std::string add_grid(const std::string& name, std::int32_t rows, std::uint64_t seed = 3) {
    const std::vector<unsigned char> bytes = batch_grid("held " + name, 9, rows, seed);
    folder.write(name, bytes);
    return grid2asc_reference(bytes, name).output;
  }

  // The temporaries under `under`, with their sizes: the named ones, and
  // the unnamed files `program` has open there.
  std::vector<std::uintmax_t> temporary_sizes(const std::string& under, pid_t program) const {
    std::vector<std::uintmax_t> sizes = unnamed_file_sizes(program, folder / under);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder / under, ignored)) {
      if (entry.path().filename().string().starts_with(".grid2asc-batch-"))
        sizes.push_back(fs::file_size(entry.path(), ignored));
    }
    return sizes;
  }

  // Waits until a temporary under `under` holds `size` bytes.
  bool wait_for_full_temporary(const std::string& under, std::uintmax_t size, pid_t program) const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::uintmax_t found : temporary_sizes(under, program))
        if (found == size) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  ScratchFolder folder{"grid2asc-batch-held"};
};

// SIGINT while the flush (--fsync) or the link of a file whose bytes are all
// written is held: the file is put in place, counted converted in the
// summary and in the report, and no temporary is left.
TEST_F(BatchHeldRunTest, AnInterruptAfterTheLastWriteStillPlacesTheFile) {
  struct Case {
    const char* name;
    const char* calls;  // the calls held
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"held_in_the_flush", "fsync,fdatasync", {"--fsync"}},
      {"held_in_the_link", "linkat,link", {}},
  };
  const std::string expected = add_grid("KOLBANDE.94", 40);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(folder / "out");
    fs::remove(folder / "r.jsonl");
    std::vector<std::string> arguments = test.options;
    for (const char* word : {"-o", "out", "--report", "r.jsonl", "KOLBANDE.94"}) arguments.emplace_back(word);
    const TracedRun run = start_traced(
        folder,
        {"-e", std::string("trace=") + test.calls, "-e",
         std::string("inject=") + test.calls + ":delay_enter=1500000:when=1"},
        arguments);
    ASSERT_GT(run.program, 0);
    ASSERT_TRUE(wait_for_full_temporary("out", expected.size(), run.program));
    // Past the last write, in the held call.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::kill(run.program, SIGINT), 0) << std::strerror(errno);
    const int status = wait_traced(run);
    const std::string err = folder.read(".stderr");
    EXPECT_EQ(status, 130) << err;
    ASSERT_TRUE(folder.exists("out/KOLBASCE.94")) << err;
    EXPECT_EQ(folder.read("out/KOLBASCE.94"), expected);
    EXPECT_EQ(temporary_sizes("out", run.program), std::vector<std::uintmax_t>{});
    EXPECT_NE(err.find("grid2asc-batch: stopped by SIGINT: 1 converted, "), std::string::npos) << err;
    const std::string report = folder.read("r.jsonl");
    EXPECT_NE(report.find(R"("output":"out/KOLBASCE.94","status":"converted")"), std::string::npos) << report;
  }
}

// The second input is replaced by a FIFO or by a link to a device while the
// first is converted: the run opens it without waiting and refuses it as
// the plan refuses such a name; nothing is written for it.
TEST_F(BatchHeldRunTest, AnInputSwappedAfterThePlanIsRefusedOnItsHandle) {
  struct Case {
    const char* name;
    void (*swap)(const fs::path& input);
    const char* refusal;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& input) { ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0); },
       "b.grd: a FIFO (named pipe), not a regular file; not opened"},
      {"link_to_a_device", [](const fs::path& input) { fs::create_symlink("/dev/zero", input); },
       "b.grd: a device, not a regular file; not opened"},
  };
  const std::string first = add_grid("a.grd", 30);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(folder / "out");
    fs::remove(folder / "b.grd");
    add_grid("b.grd", 2, 4);
    // Every write of the first file held a while: the swap comes while it
    // is converted, after the plan looked at both.
    const TracedRun run =
        start_traced(folder, {"-e", "trace=write,pwrite64,writev", "-e", "inject=write,pwrite64,writev:delay_exit=200000"},
                     {"-j", "1", "-o", "out", "a.grd", "b.grd"});
    ASSERT_GT(run.program, 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && temporary_sizes("out", run.program).empty()) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(temporary_sizes("out", run.program).empty());
    fs::remove(folder / "b.grd");
    test.swap(folder / "b.grd");
    const int status = wait_traced(run);
    const std::string err = folder.read(".stderr");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(std::string(test.refusal) + "\n"), std::string::npos) << err;
    EXPECT_EQ(folder.read("out/a.grASC"), first);
    EXPECT_FALSE(folder.exists("out/b.grASC"));
    EXPECT_EQ(temporary_sizes("out", run.program), std::vector<std::uintmax_t>{});
  }
}

// The batch only reads its inputs: no input is opened for writing, so none
// raises a close-after-write event for those who watch it.
TEST(BatchInputOpen, AnInputIsOpenedForReadingOnly) {
  ScratchFolder folder("grid2asc-batch-read-only");
  folder.write("KOLBANDE.94", batch_grid("watched", 5, 3, 9));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, (folder / "KOLBANDE.94").c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  const ProcessResult result = run_batch(folder, {"-q", "-o", "out", "KOLBANDE.94"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  alignas(inotify_event) char events[4096];
  bool closed_after_reading = false;
  bool closed_after_writing = false;
  for (ssize_t got = 0; (got = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      closed_after_reading |= (event->mask & IN_CLOSE_NOWRITE) != 0;
      closed_after_writing |= (event->mask & IN_CLOSE_WRITE) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(closed_after_reading);
  EXPECT_FALSE(closed_after_writing);
}

}  // namespace
}  // namespace grid2asc::testing
