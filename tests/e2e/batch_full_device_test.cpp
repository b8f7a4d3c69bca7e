// grid2asc-batch with --keep-partial on a device that fills up while it
// writes, beside grid2asc on the same device: the same bytes kept and the
// same report, whether the rows are written as they are read or by a thread
// of their own, composed by one thread or by four.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/batch_run.h"
#include "e2e/scratch_run.h"
#include "e2e/small_device.h"

namespace grid2asc::testing {
namespace {

// The first characters of the ident carry the name each program derives:
// grid2asc's from the typed folder and name, the batch's from the name.
constexpr std::size_t IDENT_NAME = 11;

TEST(BatchFullDevice, KeepPartialKeepsGrid2ascsBytes) {
  ScratchFolder folder("grid2asc-batch-full");
  // Characters 5 to 7 of the typed name fall into its folder: grid2asc's
  // output of dataIN1/KOLBANDE.94 is dataASC/KOLBANDE.94, on the device.
  std::filesystem::create_directory(folder / "dataIN1");
  const SmallDevice device(folder / "dataASC");
  if (!device.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << device.refusal()
                 << "); a full device under the output file needs root or CAP_SYS_ADMIN";
  }
  const std::string output = "dataASC/KOLBANDE.94";
  // 60 rows are written as they are read; 300, by a thread of their own.
  for (const int rows : {60, 300}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    folder.write("dataIN1/KOLBANDE.94", batch_grid("full device grid", 461, rows, 5));
    const ProcessResult reference = run_in(folder, GRID2ASC_EXE, {}, "dataIN1/KOLBANDE.94\n");
    ASSERT_EQ(reference.exit_status, 1);
    ASSERT_EQ(reference.err,
              "\r\nrun-time error F6422: WRITE(" + output + ")\r\n- no space left on device\r\n");
    const std::string kept = folder.read(output);
    ASSERT_GT(kept.size(), IDENT_NAME);
    std::filesystem::remove(folder / output);

    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const ProcessResult run =
          run_batch(folder, {"-q", "-j", jobs, "--keep-partial", "--output", output, "dataIN1/KOLBANDE.94"});
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, "dataIN1/KOLBANDE.94: run-time error F6422: WRITE(" + output +
                             ") - no space left on device\n");
      const std::string batch_kept = folder.read(output);
      EXPECT_EQ(batch_kept.size(), kept.size());
      EXPECT_TRUE(batch_kept.substr(IDENT_NAME) == kept.substr(IDENT_NAME)) << "the kept bytes differ";
      // Nothing else is left on the device: no temporary file.
      std::size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder / "dataASC")) {
        static_cast<void>(entry);
        ++files;
      }
      EXPECT_EQ(files, 1U);
      std::filesystem::remove(folder / output);
    }
  }
}

}  // namespace
}  // namespace grid2asc::testing
