// The two standard streams shared with the progress line: every line for
// either wipes the progress line first and draws it again after, so that
// on a terminal the streams share nothing is glued to it; --report - goes
// the same way.
#include <gtest/gtest.h>

#include <string>

#include "batch/tell/error_stream.h"
#include "batch/tell/report_file.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::ErrorStream;

TEST(ErrorStreamTest, EveryLineWipesTheProgressLineAndDrawsItAgain) {
  MemoryPlatform system;
  ErrorStream streams(system);
  streams.line("before");  // no progress line yet: nothing to wipe
  streams.draw("1/2 files");
  streams.output("{\"a\":1}\n");
  streams.line("g.94: failed");
  streams.draw("2/2");  // shorter: blanks over the rest
  streams.wipe();
  streams.output("{\"b\":2}\n");  // wiped already: not drawn again
  EXPECT_EQ(system.stdout_text(), "{\"a\":1}\n{\"b\":2}\n");
  EXPECT_EQ(system.stderr_text(),
            "before\n"
            "\r1/2 files"
            "\r         \r"  // wiped for the output line
            "\r1/2 files"
            "\r         \r"
            "g.94: failed\n"
            "\r1/2 files"
            "\r2/2      \r2/2"
            "\r   \r");
}

TEST(ErrorStreamTest, AReportOnStandardOutputGoesThroughTheStreams) {
  MemoryPlatform system;
  ErrorStream streams(system);
  batch::ReportFile report(system, "-", &streams);
  ASSERT_EQ(report.error(), "");
  streams.draw("0/1 files");
  report.write_line("{\"type\":\"file\"}\n");
  EXPECT_EQ(report.close(), "");
  EXPECT_EQ(system.stdout_text(), "{\"type\":\"file\"}\n");
  EXPECT_EQ(system.stderr_text(), "\r0/1 files\r         \r\r0/1 files");
}

}  // namespace
}  // namespace grid2asc::testing
