// The progress line's text: the files done, the ones converting with their
// rows, the bytes written, the rate and the time left, cut to the width.
#include "batch/tell/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grid2asc::batch {
namespace {

// Sizes in the cases are counted in records of this length, one for the header and one for each
// row: a file of 9 rows is 10 * RECORD long, and the share of it read shows in the factors.
constexpr std::int64_t RECORD = 1848;

// One file of a case. The test splits it into a job, an input size and a progress entry that share
// one index.
struct FileSetting {
  const char* input;
  FileState state;
  std::int64_t size;       // as the system tells it; 0 for a pipe
  std::int64_t row_count;  // -1 before the header is read
  std::int64_t rows_done;
  // This against the file's whole length gives the time left; the rate shown comes from
  // output_bytes instead.
  std::int64_t input_bytes;  // read so far
  std::int64_t output_bytes;
};

// The files at one moment of a run, `seconds` after it began, and the exact line expected in at
// most `width` characters.
struct LineCase {
  const char* what;
  std::vector<FileSetting> files;
  double seconds;
  std::size_t width;
  const char* line;
};

class ProgressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineTest, ShowsTheRun) {
  const LineCase& line_case = GetParam();
  std::vector<FileJob> jobs;
  std::vector<FileRecord> records(line_case.files.size());
  for (std::size_t i = 0; i < line_case.files.size(); ++i) {
    const FileSetting& file = line_case.files[i];
    FileJob job;
    job.input = file.input;
    job.input_size = file.size;
    jobs.push_back(job);
    FileProgress& progress = records[i].progress;
    progress.state = file.state;
    progress.row_count = file.row_count;
    progress.rows_done = file.rows_done;
    progress.input_bytes = file.input_bytes;
    progress.output_bytes = file.output_bytes;
  }
  const ProgressView view{.jobs = &jobs, .records = &records, .seconds = line_case.seconds};
  EXPECT_EQ(progress_line(view, line_case.width), line_case.line) << line_case.what;
}

constexpr FileState WAITING = FileState::waiting;
constexpr FileState CONVERTING = FileState::converting;
constexpr FileState DONE = FileState::done;

// The time left is the time so far, scaled by the input still to read. With three names shown, 11
// of 40016 records are read after 1 second, so 40005 / 11 gives about 3637 seconds, shown as
// 1h00m. The pipe has no size, so its 3 rows and header make 4 records; 2 were read in 3 seconds,
// and 3 seconds remain. The widths 60 and 45 are exactly as long as their lines, so one more
// character would have to cost something; at 30 the time left would make 36 characters and is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    ::testing::Values(
        LineCase{"nothing begun, no rate in the first moments",
                 {{"a.grd", WAITING, 11 * RECORD, -1, 0, 0, 0}, {"b.grd", WAITING, 11 * RECORD, -1, 0, 0, 0}},
                 0.1,
                 100,
                 "0/2 files  0 B"},
        LineCase{"one file half read: its rows, the rate and as long again",
                 {{"dir/a.grd", CONVERTING, 10 * RECORD, 9, 4, 5 * RECORD, 4000}},
                 2.0,
                 100,
                 "0/1 files  a.grd 4/9 rows  4.0 kB  2.0 kB/s  2s left"},
        LineCase{"a header not read yet shows no rows",
                 {{"a.grd", CONVERTING, 10 * RECORD, -1, 0, 0, 0}},
                 1.0,
                 100,
                 "0/1 files  a.grd  0 B  0 B/s"},
        LineCase{"a pipe is as long as its header says",
                 {{"pipe", CONVERTING, 0, 3, 1, 2 * RECORD, 999}},
                 3.0,
                 100,
                 "0/1 files  pipe 1/3 rows  999 B  333 B/s  3s left"},
        LineCase{"rows done never beyond the rows announced",
                 {{"a.grd", CONVERTING, 4 * RECORD, 3, 7, 4 * RECORD, 1500}},
                 1.0,
                 100,
                 "0/1 files  a.grd 3/3 rows  1.5 kB  1.5 kB/s  0s left"},
        LineCase{"three names, the others counted; done files count in full",
                 {{"a", DONE, RECORD, 0, 0, RECORD, 1000000},
                  {"b", CONVERTING, 3 * RECORD, 2, 1, 2 * RECORD, 0},
                  {"c", CONVERTING, 3 * RECORD, 2, 1, 2 * RECORD, 0},
                  {"d", CONVERTING, 3 * RECORD, 2, 1, 2 * RECORD, 0},
                  {"e", CONVERTING, 3 * RECORD, 2, 1, 2 * RECORD, 0},
                  {"f", CONVERTING, 3 * RECORD, 2, 1, 2 * RECORD, 0},
                  {"g", WAITING, 40000 * RECORD, -1, 0, 0, 0}},
                 1.0,
                 200,
                 "1/7 files  b 1/2 rows  c 1/2 rows  d 1/2 rows  +2 more  1.0 MB  1.0 MB/s  1h00m left"},
        LineCase{
            "a long name shortened in its middle, the totals whole",
            {{"north/a-very-long-name-of-a-grid-file.grd", CONVERTING, 10 * RECORD, 9, 4, 5 * RECORD, 4000}},
            2.0,
            60,
            "0/1 files  a-ver...e.grd 4/9 rows  4.0 kB  2.0 kB/s  2s left"},
        LineCase{"a narrow terminal: the totals, the names left out and counted",
                 {{"a-long-name.grd", CONVERTING, 10 * RECORD, 9, 4, 5 * RECORD, 4000},
                  {"b.grd", CONVERTING, 10 * RECORD, 9, 4, 5 * RECORD, 4000}},
                 2.0,
                 45,
                 "0/2 files  +2 more  8.0 kB  4.0 kB/s  2s left"},
        LineCase{"narrower still: the time left goes first",
                 {{"a.grd", CONVERTING, 10 * RECORD, 9, 4, 5 * RECORD, 4000}},
                 2.0,
                 30,
                 "0/1 files  4.0 kB  2.0 kB/s"}));

// The unit is chosen after rounding: 999949 still gives 999.9 kB, while 999950 would round to
// 1000.0 kB and so moves on to 1.0 MB. Beyond TB no larger unit follows, and the number just
// grows, as in 7000.0 TB.
TEST(ByteCountText, BytesThenThousandsWithOneDecimal) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},          {999, "999 B"},         {1000, "1.0 kB"},
      {1949, "1.9 kB"},    {999949, "999.9 kB"},   {999950, "1.0 MB"},
      {1000000, "1.0 MB"}, {2500000000, "2.5 GB"}, {7000000000000000, "7000.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_count_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace grid2asc::batch
