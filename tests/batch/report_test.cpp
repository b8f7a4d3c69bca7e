// --report: names as JSON strings with no byte lost, the objects of each
// status and the summary, and the file written line by line through the
// platform, its failures told.
#include <gtest/gtest.h>

#include <string>

#include "batch/tell/json_line.h"
#include "batch/tell/report_file.h"
#include "batch/tell/report_lines.h"
#include "support/memory_platform.h"

namespace grid2asc::testing {
namespace {

using batch::FileReport;
using batch::json_string;
using batch::ReportFile;
using batch::ReportStatus;
using batch::ReportSummary;
using platform::SysError;

TEST(ReportTest, NamesBecomeJsonStringsWithEveryByteKept) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* json;
  };
  const Case cases[] = {
      {"plain", "grids/KOLBANDE.94", R"("grids/KOLBANDE.94")"},
      {"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"blanks_and_line_ends", "my grid\r\nline\tend", R"("my grid\r\nline\tend")"},
      {"other_controls", std::string("\0\x1b\x1f\x7f", 4), "\"\\u0000\\u001b\\u001f\x7f\""},
      {"utf8_kept", "gr\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", "\"gr\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"latin1_byte", "gr\xfc.94", R"("gr\udcfc.94")"},
      {"cut_sequence", "\xe2\x82", R"("\udce2\udc82")"},
      {"lone_continuation", "\x80x", R"("\udc80x")"},
      {"overlong", "\xc0\xaf", R"("\udcc0\udcaf")"},
      {"encoded_surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
      {"above_unicode", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
      {"last_code_point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(json_string(test.bytes), test.json);
  }
}

TEST(ReportTest, OneObjectForEachStatus) {
  struct Case {
    const char* name;
    FileReport report;
    const char* line;
  };
  const Case cases[] = {
      {"converted",
       {.input = "a/KOLBANDE.94",
        .output = "a/KOLBASCE.94",
        .status = ReportStatus::converted,
        .bytes_read = 9240,
        .bytes_written = 21000,
        .rows = 4,
        .seconds = 0.0125},
       R"({"type":"file","input":"a/KOLBANDE.94","output":"a/KOLBASCE.94","status":"converted",)"
       R"("bytes_read":9240,"bytes_written":21000,"rows":4,"seconds":0.013,"error":null})"},
      {"failed_with_a_report",
       {.input = "cut.grd",
        .output = "cutASCrd",
        .status = ReportStatus::failed,
        .bytes_read = 3000,
        .bytes_written = 148,
        .rows = 1,
        .seconds = 0.5,
        .failure = "run-time error F6501: READ(cut.grd) - end of file encountered"},
       R"({"type":"file","input":"cut.grd","output":"cutASCrd","status":"failed",)"
       R"("bytes_read":3000,"bytes_written":148,"rows":1,"seconds":0.500,)"
       R"("error":{"number":"F6501","text":"run-time error F6501: READ(cut.grd) - end of file encountered"}})"},
      {"failed_without_a_number",
       {.input = "fifo",
        .output = "fiASC",
        .status = ReportStatus::failed,
        .bytes_read = 0,
        .bytes_written = 0,
        .rows = 0,
        .seconds = 0,
        .failure = "not a regular file"},
       R"({"type":"file","input":"fifo","output":"fiASC","status":"failed","bytes_read":0,)"
       R"("bytes_written":0,"rows":0,"seconds":0.000,"error":{"number":null,"text":"not a regular file"}})"},
      {"skipped",
       {.input = "x.94", .output = "xASC4", .status = ReportStatus::skipped},
       R"({"type":"file","input":"x.94","output":"xASC4","status":"skipped","bytes_read":0,)"
       R"("bytes_written":0,"rows":0,"seconds":0.000,"error":null})"},
      {"with_a_vrt",
       {.input = "x.94",
        .with_vrt = true,
        .vrt = "x.94.vrt",
        .vrt_written = true,
        .status = ReportStatus::converted,
        .bytes_read = 1848,
        .bytes_written = 600,
        .rows = 0,
        .seconds = 0.001},
       R"({"type":"file","input":"x.94","output":null,"status":"converted","vrt":"x.94.vrt",)"
       R"("vrt_status":"written","bytes_read":1848,"bytes_written":600,"rows":0,"seconds":0.001,)"
       R"("error":null,"vrt_error":null})"},
      // Two outputs, two verdicts: the ASCII file converted, its VRT not.
      {"converted_beside_a_vrt_not_written",
       {.input = "z.94",
        .output = "zASC4",
        .with_vrt = true,
        .vrt = "z.94.vrt",
        .vrt_written = false,
        .vrt_failure = "no VRT written: its row count is 0: a VRT describes 1 row or more",
        .status = ReportStatus::converted,
        .bytes_read = 1848,
        .bytes_written = 160,
        .rows = 0,
        .seconds = 0.001},
       R"({"type":"file","input":"z.94","output":"zASC4","status":"converted","vrt":"z.94.vrt",)"
       R"("vrt_status":"failed","bytes_read":1848,"bytes_written":160,"rows":0,"seconds":0.001,"error":null,)"
       R"("vrt_error":{"number":null,"text":"no VRT written: its row count is 0: a VRT describes 1 row or more"}})"},
      {"a_vrt_not_tried",
       {.input = "w.94", .output = "wASC4", .with_vrt = true, .vrt = "w.94.vrt", .status = ReportStatus::skipped},
       R"({"type":"file","input":"w.94","output":"wASC4","status":"skipped","vrt":"w.94.vrt","vrt_status":null,)"
       R"("bytes_read":0,"bytes_written":0,"rows":0,"seconds":0.000,"error":null,"vrt_error":null})"},
      {"same",
       {.input = "g.94",
        .output = "t/gASC4",
        .status = ReportStatus::same,
        .bytes_read = 3696,
        .bytes_written = 0,
        .rows = 1,
        .seconds = 0.25},
       R"({"type":"file","input":"g.94","output":"t/gASC4","status":"same","bytes_read":3696,)"
       R"("bytes_written":0,"rows":1,"seconds":0.250,"error":null})"},
      {"different",
       {.input = "g.94",
        .output = "t/gASC4",
        .status = ReportStatus::different,
        .bytes_read = 3696,
        .bytes_written = 0,
        .rows = 1,
        .seconds = 0.25,
        .first_difference =
            batch::FirstDifference{3, "line 3 (row 1, values 1 to 6), value 2: trusted 1.0, ours 2.0"}},
       R"({"type":"file","input":"g.94","output":"t/gASC4","status":"different","bytes_read":3696,)"
       R"("bytes_written":0,"rows":1,"seconds":0.250,"error":null,)"
       R"("first_difference":{"line":3,"text":"line 3 (row 1, values 1 to 6), value 2: trusted 1.0, ours 2.0"}})"},
      {"missing",
       {.input = "g.94",
        .output = "t/gASC4",
        .status = ReportStatus::missing,
        .bytes_read = 3696,
        .bytes_written = 0,
        .rows = 1,
        .seconds = 0.25},
       R"({"type":"file","input":"g.94","output":"t/gASC4","status":"missing","bytes_read":3696,)"
       R"("bytes_written":0,"rows":1,"seconds":0.250,"error":null})"},
      {"extra",
       {.output = "t/other.asc", .status = ReportStatus::extra},
       R"({"type":"file","input":null,"output":"t/other.asc","status":"extra","bytes_read":0,)"
       R"("bytes_written":0,"rows":0,"seconds":0.000,"error":null})"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(batch::file_report_line(test.report), std::string(test.line) + "\n");
  }
}

TEST(ReportTest, TheSummaryAddsTheFilesUp) {
  ReportSummary summary;
  summary.add({.input = "a",
               .output = "b",
               .with_vrt = true,
        .vrt = "a.vrt",
               .vrt_written = true,
               .status = ReportStatus::converted,
               .bytes_read = 100,
               .bytes_written = 200,
               .rows = 1,
               .seconds = 1.0});
  summary.add({.input = "c",
               .output = "d",
               .with_vrt = true,
        .vrt = "c.vrt",
               .vrt_written = false,
               .vrt_failure = "no VRT written: x",
               .status = ReportStatus::converted,
               .bytes_read = 10,
               .bytes_written = 20,
               .rows = 1,
               .seconds = 1.0});
  summary.add({.input = "e",
               .output = "f",
               .status = ReportStatus::failed,
               .bytes_read = 5,
               .bytes_written = 0,
               .rows = 0,
               .seconds = 1.0,
               .failure = "x"});
  summary.shard = {{2, 4}};
  summary.inputs = 3;
  summary.all_inputs = 11;
  summary.seconds = 1.5;
  summary.exit_status = 1;
  summary.folders_not_listed = 2;
  EXPECT_EQ(batch::summary_report_line(summary),
            R"({"type":"summary","shard":"2/4","inputs":3,"all_inputs":11,"converted":2,"failed":1,)"
            R"("skipped":0,"same":0,"different":0,"missing":0,"extra":0,"passed_over":0,"bytes_read":115,)"
            R"("bytes_written":220,"seconds":1.500,"vrt_written":1,"vrt_failed":1,"folders_not_listed":2,)"
            R"("interrupted":false,"exit_status":1})"
            "\n");
}

// A line must be in the file when write_line() returns, not only after close(), so that the report
// can be read while the run goes on.
TEST(ReportTest, TheFileTakesWholeLinesAsTheyCome) {
  MemoryPlatform system;
  // A write that moves part of a line goes on with the rest.
  system.add_fault({.op = SysOp::write, .skip = 1, .error = SysError::none, .transfer = 3});
  // The constructor creates the file, and error() tells how that went; an empty text means it
  // worked.
  ReportFile report(system, "report.jsonl");
  ASSERT_EQ(report.error(), "");
  report.write_line("{\"a\":1}\n");
  EXPECT_EQ(system.file_text("report.jsonl"), "{\"a\":1}\n");  // there before the next line
  // The fault lets the first line's write through and has this one move 3 of its 8 bytes. The
  // remaining 5 must follow from where it stopped, without repeating or losing any.
  report.write_line("{\"b\":2}\n");
  EXPECT_EQ(report.close(), "");
  EXPECT_EQ(system.file_text("report.jsonl"), "{\"a\":1}\n{\"b\":2}\n");
}

// The name is refused when the report is created, with different words for a file and for a
// folder, and what stood there stays untouched.
TEST(ReportTest, AFileAlreadyThereIsNeverReplaced) {
  MemoryPlatform system;
  system.add_file("report.jsonl", std::string_view("earlier run\n"));
  system.add_directory("reports");
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"report.jsonl",
       "report.jsonl: the report file is already there (a report never replaces a file: give another name)"},
      {"reports", "reports: the report file is a folder"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ReportFile report(system, test.name);
    EXPECT_EQ(report.error(), test.error);
  }
  EXPECT_EQ(system.file_text("report.jsonl"), "earlier run\n");
  // Both reports are destroyed by now, so this covers their destructors too: a report that could
  // not create its file must not remove the one it found.
  EXPECT_TRUE(system.calls_of(SysOp::remove_file).empty());
}

// The name "-" stands for standard output. The report did not open it, so close() reports success
// without closing anything on the platform.
TEST(ReportTest, StandardOutputTakesTheLinesAndStaysOpen) {
  MemoryPlatform system;
  ReportFile report(system, "-");
  EXPECT_EQ(report.error(), "");
  report.write_line("{}\n");
  EXPECT_EQ(report.close(), "");
  EXPECT_EQ(system.stdout_text(), "{}\n");
  EXPECT_TRUE(system.calls_of(SysOp::close).empty());
}

// The first failure is kept and told again by close(), so a caller may go on handing over lines
// and ask once at the end. Bytes already written stay in the file.
TEST(ReportTest, FailuresAreToldNamingTheFile) {
  struct Case {
    const char* name;
    Fault fault;
    std::string creation;  // the error once created
    std::string closing;   // what close() says
    std::string kept;      // the file's bytes at the end
  };
  // With the disk full, the first write passes and each later one fails, so only the first line is
  // kept. Where the close fails, all three lines are already in the file, and the failure shows in
  // close() alone.
  const Case cases[] = {
      {"create_refused",
       {.op = SysOp::create_exclusive, .error = SysError::access_denied},
       "r.jsonl: report file: cannot create it: simulated error 13",
       "r.jsonl: report file: cannot create it: simulated error 13",
       ""},
      {"disk_full_on_the_second_line",
       {.op = SysOp::write, .skip = 1, .persistent = true, .error = SysError::device_full},
       "",
       "r.jsonl: report file: write failed: simulated error 28",
       "{\"a\":1}\n"},
      {"close_fails",
       {.op = SysOp::close, .error = SysError::other},
       "",
       "r.jsonl: report file: close failed: simulated error 5",
       "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_fault(test.fault);
    ReportFile report(system, "r.jsonl");
    EXPECT_EQ(report.error(), test.creation);
    // The lines are handed over even when the creation was refused, so write_line() must cope with
    // having no file.
    for (const char* line : {"{\"a\":1}\n", "{\"b\":2}\n", "{\"c\":3}\n"}) report.write_line(line);
    EXPECT_EQ(report.close(), test.closing);
    // A refused creation leaves no file whose bytes could be compared, so that case checks for its
    // absence instead.
    if (test.fault.op != SysOp::create_exclusive) {
      EXPECT_EQ(system.file_text("r.jsonl"), test.kept);
      // After a failed write no more lines are tried.
      EXPECT_LE(system.calls_of(SysOp::write).size(), 3U);
    } else {
      EXPECT_FALSE(system.has_file("r.jsonl"));
    }
  }
}

}  // namespace
}  // namespace grid2asc::testing

namespace grid2asc::testing {
namespace {

// The report's name looked at before the run makes anything: its folder
// may be one the run is to make (named any way the text allows), but no
// other missing one.
TEST(ReportTest, ItsFolderIsThereOrToBeMade) {
  struct Case {
    const char* name;
    std::vector<std::string> to_be_made;
    const char* refusal;
    bool in_folder_to_make;
  };
  const Case cases[] = {
      {"r.jsonl", {}, "", false},
      {"there/r.jsonl", {"out"}, "", false},
      {"out/r.jsonl", {"made", "made/out"}, "out/r.jsonl: the report file's folder out is not there", false},
      {"made/out/r.jsonl", {"made", "made/out"}, "", true},
      {"./made/r.jsonl", {"made/"}, "", true},
      {"file/r.jsonl", {}, "file/r.jsonl: the report file's folder file is a file, not a folder", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryPlatform system;
    system.add_directory("there");
    system.add_file("file", std::string_view("x"));
    const batch::ReportCheck check = batch::check_report_name(system, test.name, test.to_be_made);
    EXPECT_EQ(check.refusal, test.refusal);
    EXPECT_EQ(check.in_folder_to_make, test.in_folder_to_make);
    EXPECT_TRUE(system.calls_of(SysOp::make_folder).empty());
    EXPECT_TRUE(system.calls_of(SysOp::create_exclusive).empty());
  }
}

}  // namespace
}  // namespace grid2asc::testing
