// The bytes of an error report, for every statement kind, and the condition
// table the reports take their numbers and cause texts from.
#include "units/error_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "support/memory_platform.h"
#include "units/condition.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using units::Condition;
using units::RunFailure;
using units::StatementKind;

struct ReportCase {
  const char* title;
  StatementKind kind;
  const char* unit_name;  // the current unit's stored name
  const char* open_name;  // the open's normalised name
  Condition condition;
  const char* cause;  // the failure's own cause text; empty: the condition's
  const char* report;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.title; }

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, WritesTheReportBytesToStandardError) {
  const ReportCase& c = GetParam();
  MemoryPlatform system;
  units::Runtime runtime(system);
  runtime.begin_statement(c.kind, c.unit_name);
  runtime.open_name.set(c.open_name);
  units::write_failure_report(runtime, RunFailure(c.condition, c.cause));
  EXPECT_EQ(system.stderr_text(), c.report);
  EXPECT_EQ(system.stdout_text(), "");
}

// A condition outside the table has no cause text: the form of a report
// whose cause is empty.
constexpr auto NO_TEXT = static_cast<Condition>(6998);

INSTANTIATE_TEST_SUITE_P(
    StatementKinds, ErrorReport,
    ::testing::Values(
        ReportCase{"close", StatementKind::close, "KOLBASCE.94", "", Condition::device_full, "",
                   "\r\nrun-time error F6422: CLOSE(KOLBASCE.94)\r\n- no space left on device\r\n"},
        ReportCase{"write", StatementKind::write, "CON", "", Condition::write_refused, "",
                   "\r\nrun-time error F6421: WRITE(CON)\r\n- write refused: permission denied\r\n"},
        ReportCase{"end_file", StatementKind::end_file, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: ENDFILE(A.DAT)\r\n- end of file encountered\r\n"},
        ReportCase{"inquire", StatementKind::inquire, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: INQUIRE(A.DAT)\r\n- end of file encountered\r\n"},
        ReportCase{"locking", StatementKind::locking, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: LOCKING(A.DAT)\r\n- end of file encountered\r\n"},
        // The open names the file it was opening, not a unit's.
        ReportCase{"open", StatementKind::open, "OTHER.DAT", "my grid.94", Condition::file_not_found, "",
                   "\r\nrun-time error F6416: OPEN(my grid.94)\r\n- file not found\r\n"},
        ReportCase{
            "read", StatementKind::read, "KOLBANDE.94", "OTHER.DAT", Condition::list_longer_than_record, "",
            "\r\nrun-time error F6508: READ(KOLBANDE.94)\r\n- more data requested than the record holds\r\n"},
        ReportCase{"rewind", StatementKind::rewind, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: REWIND(A.DAT)\r\n- end of file encountered\r\n"},
        ReportCase{"backspace", StatementKind::backspace, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: BACKSPACE(A.DAT)\r\n- end of file encountered\r\n"},
        ReportCase{"eof_query", StatementKind::eof_query, "A.DAT", "", Condition::end_of_file, "",
                   "\r\nrun-time error F6501: EOF(A.DAT)\r\n- end of file encountered\r\n"},
        // The kinds without a file show no name, whatever the current unit.
        ReportCase{"debug", StatementKind::debug, "A.DAT", "B.DAT", Condition::no_memory, "",
                   "\r\nrun-time error F6700: $DEBUG\r\n- insufficient memory\r\n"},
        ReportCase{"allocate", StatementKind::allocate, "A.DAT", "B.DAT", Condition::no_memory, "",
                   "\r\nrun-time error F6700: ALLOCATE\r\n- insufficient memory\r\n"},
        ReportCase{"deallocate", StatementKind::deallocate, "A.DAT", "B.DAT", Condition::no_memory, "",
                   "\r\nrun-time error F6700: DEALLOCATE\r\n- insufficient memory\r\n"},
        ReportCase{"begin_thread", StatementKind::begin_thread, "A.DAT", "B.DAT", Condition::no_memory, "",
                   "\r\nrun-time error F6700: BEGINTHREAD\r\n- insufficient memory\r\n"},
        ReportCase{"start_up", StatementKind::start_up, "CON", "B.DAT", Condition::no_memory, "",
                   "\r\nrun-time error F6700\r\n- insufficient memory\r\n"},
        // A system failure reported under the closest condition, in the
        // system's own words.
        ReportCase{"own_cause", StatementKind::read, "KOLBANDE.94", "", Condition::read_error,
                   "read error: Input/output error",
                   "\r\nrun-time error F6500: READ(KOLBANDE.94)\r\n- read error: Input/output error\r\n"},
        ReportCase{"empty_cause_with_file", StatementKind::read, "A.DAT", "", NO_TEXT, "",
                   "\r\nrun-time error F6998: READ(A.DAT)\r\n\r\n"},
        ReportCase{"empty_cause_without_file", StatementKind::start_up, "", "", NO_TEXT, "",
                   "\r\nrun-time error F6998\r\n- \r\n"},
        ReportCase{"empty_name", StatementKind::open, "", "", Condition::file_not_found, "",
                   "\r\nrun-time error F6416: OPEN()\r\n- file not found\r\n"}),
    [](const auto& tested) { return std::string(tested.param.title); });

// The report goes straight to standard error: a console line whose end is
// still deferred stays deferred, and nothing reaches standard output.
TEST(ErrorReportConsole, LeavesThePendingConsoleLineAlone) {
  MemoryPlatform system;
  units::Runtime runtime(system);
  units::console_set_up(runtime);
  runtime.console.output_side().line_pending = true;
  runtime.begin_statement(StatementKind::write, units::CONSOLE_NAME);
  units::write_failure_report(runtime, RunFailure(Condition::device_full));
  EXPECT_EQ(system.stdout_text(), "");
  EXPECT_TRUE(runtime.console.line_pending());
  EXPECT_EQ(system.stderr_text(), "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
}

// Every condition with the number it carries; each has a cause text of one
// line, and no two share one.
TEST(ConditionTable, EveryConditionHasItsNumberAndOneLineOfCause) {
  const std::pair<Condition, int> table[] = {
      {Condition::device_name_kind, 6202},
      {Condition::reopen_other_kind, 6209},
      {Condition::keep_scratch, 6300},
      {Condition::scratch_with_name, 6301},
      {Condition::record_number_range, 6311},
      {Condition::free_unit_number, 6314},
      {Condition::record_length_range, 6315},
      {Condition::delete_refused, 6404},
      {Condition::overlong_terminal_line, 6407},
      {Condition::invalid_request, 6412},
      {Condition::file_connected, 6413},
      {Condition::access_refused, 6414},
      {Condition::file_exists, 6415},
      {Condition::file_not_found, 6416},
      {Condition::too_many_open_files, 6417},
      {Condition::unit_table_full, 6418},
      {Condition::write_refused, 6421},
      {Condition::device_full, 6422},
      {Condition::read_error, 6500},
      {Condition::end_of_file, 6501},
      {Condition::list_longer_than_record, 6508},
      {Condition::no_memory, 6700},
      {Condition::no_scratch_name, 6701},
  };
  std::set<std::string> causes;
  for (const auto& [condition, number] : table) {
    EXPECT_EQ(units::error_number(condition), number);
    const std::string cause(units::cause_text(condition));
    EXPECT_FALSE(cause.empty()) << number;
    EXPECT_EQ(cause.find_first_of("\r\n"), std::string::npos) << number;
    EXPECT_TRUE(causes.insert(cause).second) << number << " shares its cause text";
  }
}

}  // namespace
}  // namespace grid2asc::testing
