// The open statement one call at a time on a runtime over the in-memory
// platform: the name, the settings and their defaults, the resolving rules,
// devices, the same-file and reopen rules, scratch units, the system open
// with its status rules and fall-back, and the failures with what they leave.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_lines.h"
#include "support/memory_platform.h"
#include "units/console.h"
#include "units/open_close.h"
#include "units/run_failure.h"
#include "units/runtime.h"

namespace grid2asc::testing {
namespace {

using platform::Access;
using platform::Device;
using platform::Share;
using platform::SysError;
using units::AccessSetting;
using units::BlankSetting;
using units::Condition;
using units::FormSetting;
using units::Mode;
using units::ModeSetting;
using units::OpenSettings;
using units::RecordKind;
using units::StatusSetting;
using units::UnitRecord;

// Settings as an open statement gives them: only the named ones.
class Given {
 public:
  Given& access(AccessSetting value) { return set(settings_.access, value); }
  Given& form(FormSetting value) { return set(settings_.form, value); }
  Given& status(StatusSetting value) { return set(settings_.status, value); }
  Given& record_length(std::int64_t value) { return set(settings_.record_length, value); }
  Given& blank(BlankSetting value) { return set(settings_.blank, value); }
  Given& share(Share value) { return set(settings_.share, value); }
  Given& mode(ModeSetting value) { return set(settings_.mode, value); }
  Given& block_size(std::int64_t value) { return set(settings_.block_size, value); }
  operator OpenSettings() const { return settings_; }  // NOLINT(google-explicit-constructor)

 private:
  template <class T, class V>
  Given& set(std::optional<T>& field, V value) {
    field = value;
    return *this;
  }
  OpenSettings settings_;
};

Given given() { return {}; }

// Names the instances of a table by their label.
struct CaseLabel {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return tested.param.label;
  }
};
inline constexpr CaseLabel case_label;

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units::console_set_up(runtime);
    baseline = system.live_allocations();
    system.clear_log();
  }

  // Runs `statement`; the failure it raised, or nothing.
  template <class Statement>
  std::optional<units::RunFailure> failure_of(Statement&& statement) {
    try {
      statement();
    } catch (const units::RunFailure& failure) {
      return failure;
    }
    return std::nullopt;
  }

  std::optional<Condition> open_failure(std::int16_t unit, std::optional<std::string_view> name,
                                        const OpenSettings& settings = {}) {
    const auto failure = failure_of([&] { units::open_unit(runtime, unit, name, settings); });
    return failure ? std::optional(failure->condition()) : std::nullopt;
  }

  UnitRecord* unit(std::int16_t number) const { return runtime.units.find(number); }

  // How many entries of 1 to 20 hold a unit.
  int connected_count() const {
    int count = 0;
    for (std::size_t i = 1; i < units::UNIT_TABLE_SIZE; ++i) count += runtime.units.at(i) != nullptr ? 1 : 0;
    return count;
  }

  MemoryPlatform system;
  units::Runtime runtime{system};
  std::size_t baseline = 0;  // live allocations with only the console set up
};

// --- Settings, defaults and the resolved record --------------------------------

struct SettingsCase {
  const char* label;
  OpenSettings settings;
  bool file_there;
  RecordKind kind;
  std::uint16_t record_length;
  Mode mode;
  bool writing;
  bool blank_as_zero;
  Lines calls;
};

class OpenSettingsTable : public OpenTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(OpenSettingsTable, ResolvesTheRecordAndTheSystemOpen) {
  const SettingsCase& c = GetParam();
  if (c.file_there) system.add_file("grid.dat", "0123456789");
  ASSERT_EQ(open_failure(11, "grid.dat", c.settings), std::nullopt);
  const UnitRecord* record = unit(11);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stored_name(), "grid.dat");
  EXPECT_EQ(record->kind, c.kind);
  EXPECT_EQ(record->record_length, c.record_length);
  EXPECT_EQ(record->mode, c.mode);
  EXPECT_EQ(record->writing, c.writing);
  EXPECT_EQ(record->blank_as_zero, c.blank_as_zero);
  EXPECT_EQ(record->buffer_size, 1024U);
  EXPECT_EQ(record->file_position, 0);
  EXPECT_EQ(record->current_record, 1);
  EXPECT_FALSE(record->scratch);
  EXPECT_FALSE(record->console_like);
  EXPECT_EQ(record->handle, 5);
  EXPECT_EQ(file_calls(system), c.calls);
  EXPECT_TRUE(system.has_file("grid.dat"));
}

const Lines OLD_RW{"exists grid.dat yes", "open grid.dat rw -> 5"};
const Lines NEW_RW{"exists grid.dat no", "open grid.dat rw -> not_found", "create grid.dat rw -> 5"};

INSTANTIATE_TEST_SUITE_P(
    Open, OpenSettingsTable,
    ::testing::Values(
        // Nothing given: sequential, formatted, UNKNOWN, read-write.
        SettingsCase{"defaults_existing_file",
                     {},
                     true,
                     RecordKind::formatted_sequential,
                     0,
                     Mode::read_write,
                     false,
                     false,
                     OLD_RW},
        SettingsCase{"defaults_new_file",
                     {},
                     false,
                     RecordKind::formatted_sequential,
                     0,
                     Mode::read_write,
                     true,
                     false,
                     NEW_RW},
        SettingsCase{"direct_is_unformatted", given().access(AccessSetting::direct).record_length(1848), true,
                     RecordKind::unformatted_direct, 1848, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"formatted_direct_adds_cr_lf",
                     given().access(AccessSetting::direct).form(FormSetting::formatted).record_length(80),
                     true, RecordKind::formatted_direct, 82, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"formatted_direct_longest",
                     given().access(AccessSetting::direct).form(FormSetting::formatted).record_length(65530),
                     true, RecordKind::formatted_direct, 65532, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"unformatted_sequential", given().form(FormSetting::unformatted), true,
                     RecordKind::unformatted_sequential, 0, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"binary_sequential", given().form(FormSetting::binary), true,
                     RecordKind::binary_sequential, 0, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"binary_direct_shortest",
                     given().access(AccessSetting::direct).form(FormSetting::binary).record_length(1), true,
                     RecordKind::binary_direct, 1, Mode::read_write, false, false, OLD_RW},
        SettingsCase{"blank_zero", given().blank(BlankSetting::zero), true, RecordKind::formatted_sequential,
                     0, Mode::read_write, false, true, OLD_RW},
        SettingsCase{"blank_null", given().blank(BlankSetting::null_blank), true,
                     RecordKind::formatted_sequential, 0, Mode::read_write, false, false, OLD_RW},
        // OLD and NEW need no test for existence first.
        SettingsCase{"old", given().status(StatusSetting::old_file), true, RecordKind::formatted_sequential,
                     0, Mode::read_write, false, false, Lines{"open grid.dat rw -> 5"}},
        SettingsCase{"new",
                     given().status(StatusSetting::new_file),
                     false,
                     RecordKind::formatted_sequential,
                     0,
                     Mode::read_write,
                     true,
                     false,
                     {"open grid.dat rw -> not_found", "create grid.dat rw -> 5"}},
        // A given mode is the only attempt.
        SettingsCase{"mode_read", given().mode(ModeSetting::read), true, RecordKind::formatted_sequential, 0,
                     Mode::read, false, false, Lines{"exists grid.dat yes", "open grid.dat r -> 5"}},
        SettingsCase{"mode_write_new",
                     given().status(StatusSetting::new_file).mode(ModeSetting::write),
                     false,
                     RecordKind::formatted_sequential,
                     0,
                     Mode::write,
                     true,
                     false,
                     {"open grid.dat w -> not_found", "create grid.dat w -> 5"}}),
    case_label);

TEST_F(OpenTest, ShareSettingGoesToTheSystemAndTheRecord) {
  struct ShareCase {
    std::optional<Share> given;
    Share expected;
  };
  for (const ShareCase c :
       {ShareCase{std::nullopt, Share::compat}, ShareCase{Share::compat, Share::compat},
        ShareCase{Share::deny_none, Share::deny_none}, ShareCase{Share::deny_read, Share::deny_read},
        ShareCase{Share::deny_write, Share::deny_write},
        ShareCase{Share::deny_read_write, Share::deny_read_write}}) {
    MemoryPlatform fresh;
    units::Runtime own(fresh);
    units::console_set_up(own);
    fresh.add_file("a", "");
    OpenSettings settings;
    settings.share = c.given;
    settings.status = StatusSetting::old_file;
    units::open_unit(own, 11, "a", settings);
    const std::vector<SysCall> opens = fresh.calls_of(SysOp::open_existing);
    ASSERT_EQ(opens.size(), 1U);
    EXPECT_EQ(opens[0].share, c.expected);
    EXPECT_EQ(opens[0].device, Device::none);
    EXPECT_EQ(own.units.find(11)->share, c.expected);
  }
}

// --- Block size ---------------------------------------------------------------

TEST_F(OpenTest, BlockSizeIsRoundedAndBounded) {
  struct BlockCase {
    std::optional<std::int64_t> given;
    std::size_t buffer;
  };
  const BlockCase cases[] = {
      {std::nullopt, 1024}, {0, 1024},      {-1, 1024},     {-32768, 1024},  {1, 512},
      {511, 512},           {512, 512},     {513, 1024},    {1024, 1024},    {1025, 1536},
      {32255, 32256},       {32256, 32256}, {32257, 32256}, {1000000, 32256}};
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.given ? std::to_string(*c.given) : "not given");
    system.clear_log();
    OpenSettings settings;
    settings.block_size = c.given;
    ASSERT_EQ(open_failure(11, "block.dat", settings), std::nullopt);
    EXPECT_EQ(unit(11)->buffer_size, c.buffer);
    // The buffer really is that size: one allocation of exactly that many bytes.
    bool allocated = false;
    for (const SysCall& call : system.calls_of(SysOp::allocate))
      allocated = allocated || call.size == c.buffer;
    EXPECT_TRUE(allocated);
    units::close_unit(runtime, 11);
  }
}

TEST_F(OpenTest, DeviceBufferIsTheConsoleSizeWhenFormatted) {
  OpenSettings formatted;
  formatted.block_size = 4096;
  ASSERT_EQ(open_failure(7, "PRN", formatted), std::nullopt);
  EXPECT_EQ(unit(7)->buffer_size, units::CONSOLE_BUFFER_SIZE);
  OpenSettings binary;
  binary.form = FormSetting::binary;
  binary.block_size = 4096;
  ASSERT_EQ(open_failure(8, "ERR", binary), std::nullopt);
  EXPECT_EQ(unit(8)->buffer_size, 4096U);
}

// --- The name -------------------------------------------------------------------

struct NameCase {
  const char* label;
  std::string given;
  std::string opened;  // the name the system is given and the unit keeps
};

class OpenNameTable : public OpenTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OpenNameTable, OpensTheNormalisedNameExactly) {
  const NameCase& c = GetParam();
  OpenSettings settings;
  settings.status = StatusSetting::new_file;
  ASSERT_EQ(open_failure(11, c.given, settings), std::nullopt);
  EXPECT_EQ(unit(11)->stored_name(), c.opened);
  EXPECT_EQ(std::string(runtime.open_name.view()), c.opened);
  const Lines expected{"open " + c.opened + " rw -> not_found", "create " + c.opened + " rw -> 5"};
  EXPECT_EQ(file_calls(system), expected);
  EXPECT_TRUE(system.has_file(c.opened));
  EXPECT_EQ(system.file_count(), 1U);
}

const std::string NAME_81 = std::string(40, 'a') + std::string(41, 'b');

INSTANTIATE_TEST_SUITE_P(
    Open, OpenNameTable,
    ::testing::Values(NameCase{"as_given", "KOLBASCE.94", "KOLBASCE.94"},
                      NameCase{"blanks_around", "   KOLBASCE.94    ", "KOLBASCE.94"},
                      NameCase{"blanks_inside_kept", " my  grid file.94 ", "my  grid file.94"},
                      NameCase{"letter_case_kept", "MixedCase.Dat", "MixedCase.Dat"},
                      NameCase{"tabs_are_no_blanks", "\tgrid\t", "\tgrid\t"},
                      NameCase{"byte_0_ends_it", std::string("grid.94\0tail", 12), "grid.94"},
                      NameCase{"eighty_one_kept", NAME_81, NAME_81},
                      NameCase{"cut_after_81", NAME_81 + "cccc", NAME_81},
                      // Cut first, then trimmed: the blank at 81 goes too.
                      NameCase{"cut_then_trimmed", std::string(80, 'x') + " yyy", std::string(80, 'x')},
                      NameCase{"leading_blanks_count_for_81", std::string(10, ' ') + NAME_81,
                               NAME_81.substr(0, 71)},
                      // No shell, no expansion: every byte goes to the system.
                      NameCase{"shell_characters", "a;b|c`d`$(e)*?~&>f", "a;b|c`d`$(e)*?~&>f"},
                      NameCase{"option_like", "-rf *", "-rf *"}),
    case_label);

TEST_F(OpenTest, BlankNameTakesTheNextArgument) {
  runtime.arguments = {"  from argument.94 "};
  ASSERT_EQ(open_failure(11, "      ", given().status(StatusSetting::new_file)), std::nullopt);
  EXPECT_EQ(unit(11)->stored_name(), "from argument.94");
  EXPECT_TRUE(system.has_file("from argument.94"));
}

// --- Scratch units ---------------------------------------------------------------

struct ScratchNameCase {
  const char* label;
  std::uint32_t process_id;
  Lines existing;
  std::optional<std::string> name;  // none: F6701
};

class ScratchNameTable : public OpenTest, public ::testing::WithParamInterface<ScratchNameCase> {};

Lines all_letters(const std::string& tail) {
  Lines names{"ZZ" + tail};
  for (char letter = 'a'; letter <= 'z'; ++letter)
    names.push_back(std::string("ZZ") + letter + tail.substr(1));
  return names;
}

TEST_P(ScratchNameTable, MakesZzAndSixDigitsWithLetterRetries) {
  const ScratchNameCase& c = GetParam();
  system.set_process_id(c.process_id);
  for (const std::string& name : c.existing) system.add_file(name, "keep");
  const std::size_t files_before = system.file_count();
  const std::optional<Condition> failure = open_failure(11, std::nullopt);
  if (!c.name) {
    EXPECT_EQ(failure, Condition::no_scratch_name);
    EXPECT_EQ(unit(11), nullptr);
    EXPECT_EQ(system.file_count(), files_before);
    EXPECT_EQ(system.calls_of(SysOp::create_exclusive).size(), 0U);
    EXPECT_EQ(system.live_allocations(), baseline);
    return;
  }
  ASSERT_EQ(failure, std::nullopt);
  const UnitRecord* record = unit(11);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stored_name(), *c.name);
  EXPECT_TRUE(record->scratch);
  EXPECT_TRUE(record->writing);
  EXPECT_EQ(record->kind, RecordKind::formatted_sequential);
  EXPECT_TRUE(system.has_file(*c.name));
  EXPECT_EQ(system.file_count(), files_before + 1);
  for (const std::string& name : c.existing) EXPECT_EQ(system.file_text(name), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Open, ScratchNameTable,
    ::testing::Values(ScratchNameCase{"pid_padded", 4242, {}, "ZZ004242"},
                      ScratchNameCase{"last_six_digits", 1234567890, {}, "ZZ567890"},
                      ScratchNameCase{"pid_zero", 0, {}, "ZZ000000"},
                      ScratchNameCase{"first_taken", 4242, {"ZZ004242"}, "ZZa04242"},
                      ScratchNameCase{
                          "taken_up_to_b", 4242, {"ZZ004242", "ZZa04242", "ZZb04242"}, "ZZc04242"},
                      ScratchNameCase{"other_letters_no_matter", 4242, {"ZZa04242"}, "ZZ004242"},
                      ScratchNameCase{"up_to_y_taken", 4242,
                                      [] {
                                        Lines names = all_letters("004242");
                                        names.pop_back();
                                        return names;
                                      }(),
                                      "ZZz04242"},
                      ScratchNameCase{"all_taken", 4242, all_letters("004242"), std::nullopt}),
    case_label);

TEST_F(OpenTest, ScratchNameTriesEachLetterOnce) {
  system.add_file("ZZ004242", "");
  system.add_file("ZZa04242", "");
  ASSERT_EQ(open_failure(11, std::nullopt), std::nullopt);
  const Lines expected{"exists ZZ004242 yes", "exists ZZa04242 yes", "exists ZZb04242 no",
                       "open ZZb04242 rw -> not_found", "create ZZb04242 rw -> 5"};
  EXPECT_EQ(file_calls(system), expected);
}

TEST_F(OpenTest, WithoutANameTheStatusIsScratchWhateverWasGiven) {
  for (const StatusSetting status :
       {StatusSetting::old_file, StatusSetting::new_file, StatusSetting::unknown, StatusSetting::scratch}) {
    ASSERT_EQ(open_failure(11, std::nullopt, given().status(status)), std::nullopt);
    EXPECT_TRUE(unit(11)->scratch);
    EXPECT_TRUE(unit(11)->writing);
    units::close_unit(runtime, 11);
    EXPECT_FALSE(system.has_file("ZZ004242"));  // closed without a status: deleted
  }
}

TEST_F(OpenTest, ScratchWithANameFails) {
  EXPECT_EQ(open_failure(11, "named.dat", given().status(StatusSetting::scratch)),
            Condition::scratch_with_name);
  EXPECT_EQ(unit(11), nullptr);
  EXPECT_EQ(file_calls(system), Lines{});
}

TEST_F(OpenTest, NoNameOnAConnectedUnitReopensItsOwnFile) {
  system.add_file("own.dat", "abc");
  ASSERT_EQ(open_failure(11, "own.dat", given().status(StatusSetting::old_file)), std::nullopt);
  const UnitRecord* before = unit(11);
  system.clear_log();
  ASSERT_EQ(open_failure(11, std::nullopt, given().blank(BlankSetting::zero)), std::nullopt);
  EXPECT_EQ(unit(11), before);
  EXPECT_TRUE(unit(11)->blank_as_zero);
  EXPECT_FALSE(unit(11)->scratch);
  EXPECT_EQ(file_calls(system), Lines{});
  EXPECT_EQ(open_failure(11, std::nullopt, given().form(FormSetting::binary)), Condition::reopen_other_kind);
  EXPECT_EQ(unit(11), before);
}

// --- Failures and what they leave -----------------------------------------------

struct FailureCase {
  const char* label;
  std::string name;
  std::int16_t unit;
  OpenSettings settings;
  std::optional<Fault> fault;
  Condition condition;
  std::string reported_name;  // `open_name` when the failure is raised
  bool system_reached;        // whether any file-system call was made
};

class OpenFailureTable : public OpenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailureTable, LeavesNothingConnectedAndNoFileChanged) {
  const FailureCase& c = GetParam();
  system.add_file("there.dat", "old bytes");
  if (c.fault) system.add_fault(*c.fault);
  system.clear_log();
  const auto failure = failure_of([&] { units::open_unit(runtime, c.unit, c.name, c.settings); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), c.condition);
  EXPECT_EQ(std::string(runtime.open_name.view()), c.reported_name);
  EXPECT_EQ(runtime.statement, units::StatementKind::open);
  EXPECT_EQ(connected_count(), 0);
  EXPECT_EQ(system.live_allocations(), baseline);
  EXPECT_EQ(system.file_count(), 1U);
  EXPECT_EQ(system.file_text("there.dat"), "old bytes");
  EXPECT_EQ(!file_calls(system).empty(), c.system_reached);
  // Every handle the open got was given back.
  std::size_t got = 0;
  for (const SysCall& call : system.calls()) {
    if ((call.op == SysOp::open_existing || call.op == SysOp::create_exclusive) &&
        call.error == SysError::none) {
      ++got;
    }
  }
  EXPECT_EQ(system.calls_of(SysOp::close).size(), got);
}

Fault fault(SysOp op, SysError error, int skip = 0, bool persistent = true) {
  Fault f{op};
  f.error = error;
  f.skip = skip;
  f.persistent = persistent;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Open, OpenFailureTable,
    ::testing::Values(
        FailureCase{"record_length_0",
                    "x.dat",
                    11,
                    given().record_length(0),
                    {},
                    Condition::record_length_range,
                    "x.dat",
                    false},
        FailureCase{"record_length_negative",
                    "x.dat",
                    11,
                    given().record_length(-1),
                    {},
                    Condition::record_length_range,
                    "x.dat",
                    false},
        FailureCase{"record_length_65531",
                    "x.dat",
                    11,
                    given().record_length(65531),
                    {},
                    Condition::record_length_range,
                    "x.dat",
                    false},
        FailureCase{"scratch_with_name",
                    "x.dat",
                    11,
                    given().status(StatusSetting::scratch),
                    {},
                    Condition::scratch_with_name,
                    "x.dat",
                    false},
        FailureCase{"unit_minus_32768", "x.dat", -32768, {}, {}, Condition::free_unit_number, "x.dat", false},
        // The checks come in the order of the steps.
        FailureCase{"record_length_before_scratch",
                    "x.dat",
                    -32768,
                    given().status(StatusSetting::scratch).record_length(0),
                    {},
                    Condition::record_length_range,
                    "x.dat",
                    false},
        FailureCase{"scratch_before_unit",
                    "con",
                    -32768,
                    given().status(StatusSetting::scratch),
                    {},
                    Condition::scratch_with_name,
                    "con",
                    false},
        FailureCase{"unit_before_device",
                    "con.dat",
                    -32768,
                    given().access(AccessSetting::direct),
                    {},
                    Condition::free_unit_number,
                    "con.dat",
                    false},
        // Devices take formatted or binary sequential only; the name loses its extension.
        FailureCase{"device_direct",
                    "Con.dat",
                    11,
                    given().access(AccessSetting::direct).record_length(1848),
                    {},
                    Condition::device_name_kind,
                    "Con",
                    false},
        FailureCase{"device_unformatted",
                    "PRN.94",
                    11,
                    given().form(FormSetting::unformatted),
                    {},
                    Condition::device_name_kind,
                    "PRN",
                    false},
        FailureCase{"device_formatted_direct",
                    "user",
                    11,
                    given().access(AccessSetting::direct).form(FormSetting::formatted).record_length(10),
                    {},
                    Condition::device_name_kind,
                    "user",
                    false},
        FailureCase{"device_binary_direct",
                    "nul.x",
                    11,
                    given().access(AccessSetting::direct).form(FormSetting::binary).record_length(10),
                    {},
                    Condition::device_name_kind,
                    "nul",
                    false},
        FailureCase{"device_serial_unformatted",
                    "LINE.1",
                    11,
                    given().form(FormSetting::unformatted),
                    {},
                    Condition::device_name_kind,
                    "LINE",
                    false},
        // The system open's failures.
        FailureCase{"not_found",
                    "missing.dat",
                    11,
                    given().status(StatusSetting::old_file),
                    {},
                    Condition::file_not_found,
                    "missing.dat",
                    true},
        FailureCase{"exists",
                    "there.dat",
                    11,
                    given().status(StatusSetting::new_file),
                    {},
                    Condition::file_exists,
                    "there.dat",
                    true},
        FailureCase{"refused", "there.dat", 11, given().status(StatusSetting::old_file),
                    fault(SysOp::open_existing, SysError::access_denied), Condition::access_refused,
                    "there.dat", true},
        FailureCase{"too_many",
                    "there.dat",
                    11,
                    {},
                    fault(SysOp::open_existing, SysError::too_many_open),
                    Condition::too_many_open_files,
                    "there.dat",
                    true},
        FailureCase{"invalid",
                    "new.dat",
                    11,
                    {},
                    fault(SysOp::create_exclusive, SysError::invalid),
                    Condition::invalid_request,
                    "new.dat",
                    true},
        FailureCase{"create_refused", "new.dat", 11, given().status(StatusSetting::new_file),
                    fault(SysOp::create_exclusive, SysError::access_denied), Condition::access_refused,
                    "new.dat", true},
        FailureCase{"create_too_many", "new.dat", 11, given().status(StatusSetting::new_file),
                    fault(SysOp::create_exclusive, SysError::too_many_open), Condition::too_many_open_files,
                    "new.dat", true},
        FailureCase{"other_reason",
                    "there.dat",
                    11,
                    {},
                    fault(SysOp::open_existing, SysError::other),
                    Condition::invalid_request,
                    "there.dat",
                    true},
        // The first open of the exclusive create failing for another reason
        // than a missing file is the attempt's failure; no create follows.
        FailureCase{"exclusive_first_open_refused", "new.dat", 11, given().status(StatusSetting::new_file),
                    fault(SysOp::open_existing, SysError::access_denied), Condition::access_refused,
                    "new.dat", true},
        // No memory for the record, its name or its buffer.
        FailureCase{"no_memory_record",
                    "there.dat",
                    11,
                    {},
                    fault(SysOp::allocate, SysError::other, 0),
                    Condition::no_memory,
                    "there.dat",
                    false},
        FailureCase{"no_memory_name",
                    "there.dat",
                    11,
                    {},
                    fault(SysOp::allocate, SysError::other, 1),
                    Condition::no_memory,
                    "there.dat",
                    false},
        FailureCase{"no_memory_buffer",
                    "there.dat",
                    11,
                    {},
                    fault(SysOp::allocate, SysError::other, 2),
                    Condition::no_memory,
                    "there.dat",
                    false}),
    case_label);

TEST_F(OpenTest, OtherSystemFailureNamesTheSystemsReason) {
  system.add_fault(fault(SysOp::create_exclusive, SysError::device_full));
  const auto failure = failure_of([&] { units::open_unit(runtime, 21, "full.dat", {}); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), Condition::invalid_request);
  EXPECT_EQ(failure->cause(), "open failed: simulated error 28");
}

// --- The system open: status rules and the fall-back ------------------------------

struct AttemptCase {
  const char* label;
  std::optional<bool> read_only;  // the file there (read-only or not), or none
  OpenSettings settings;
  std::vector<Fault> faults;
  std::optional<Condition> condition;
  Mode mode;  // when opened
  Lines calls;
};

class SystemOpenTable : public OpenTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(SystemOpenTable, TriesTheAttemptsInOrder) {
  const AttemptCase& c = GetParam();
  if (c.read_only) system.add_file("f", "bytes", *c.read_only);
  for (const Fault& f : c.faults) system.add_fault(f);
  EXPECT_EQ(open_failure(11, "f", c.settings), c.condition);
  EXPECT_EQ(file_calls(system), c.calls);
  if (c.condition) {
    EXPECT_EQ(unit(11), nullptr);
    EXPECT_EQ(system.has_file("f"), c.read_only.has_value());
  } else {
    ASSERT_NE(unit(11), nullptr);
    EXPECT_EQ(unit(11)->mode, c.mode);
  }
  if (c.read_only) {
    EXPECT_EQ(system.file_text("f"), "bytes");
  }
}

const OpenSettings OLD = given().status(StatusSetting::old_file);
const OpenSettings NEW = given().status(StatusSetting::new_file);

INSTANTIATE_TEST_SUITE_P(
    Open, SystemOpenTable,
    ::testing::Values(
        AttemptCase{"old_missing_three_attempts",
                    std::nullopt,
                    OLD,
                    {},
                    Condition::file_not_found,
                    Mode::read,
                    {"open f rw -> not_found", "open f r -> not_found", "open f w -> not_found"}},
        AttemptCase{"old_read_only_falls_back_to_read",
                    true,
                    OLD,
                    {},
                    std::nullopt,
                    Mode::read,
                    {"open f rw -> access_denied", "open f r -> 5"}},
        AttemptCase{"old_write_only_falls_back_to_write",
                    false,
                    OLD,
                    {fault(SysOp::open_existing, SysError::access_denied, 0, false),
                     fault(SysOp::open_existing, SysError::access_denied, 1, false)},
                    std::nullopt,
                    Mode::write,
                    {"open f rw -> access_denied", "open f r -> access_denied", "open f w -> 5"}},
        AttemptCase{"old_last_attempt_decides",
                    false,
                    OLD,
                    {fault(SysOp::open_existing, SysError::access_denied, 0, false),
                     fault(SysOp::open_existing, SysError::too_many_open, 1, false),
                     fault(SysOp::open_existing, SysError::invalid, 2, false)},
                    Condition::invalid_request,
                    Mode::read,
                    {"open f rw -> access_denied", "open f r -> too_many_open", "open f w -> invalid"}},
        AttemptCase{"old_mode_given_one_attempt",
                    std::nullopt,
                    given().status(StatusSetting::old_file).mode(ModeSetting::read_write),
                    {},
                    Condition::file_not_found,
                    Mode::read,
                    {"open f rw -> not_found"}},
        AttemptCase{"old_mode_write_on_read_only",
                    true,
                    given().status(StatusSetting::old_file).mode(ModeSetting::write),
                    {},
                    Condition::access_refused,
                    Mode::read,
                    {"open f w -> access_denied"}},
        AttemptCase{"new_creates",
                    std::nullopt,
                    NEW,
                    {},
                    std::nullopt,
                    Mode::read_write,
                    {"open f rw -> not_found", "create f rw -> 5"}},
        // A file found there is there: no other attempt follows.
        AttemptCase{
            "new_exists", false, NEW, {}, Condition::file_exists, Mode::read, {"open f rw -> 5", "close 5"}},
        // A file the open creates is never tried read-only.
        AttemptCase{"new_exists_read_only",
                    true,
                    NEW,
                    {},
                    Condition::access_refused,
                    Mode::read,
                    {"open f rw -> access_denied", "open f w -> access_denied"}},
        AttemptCase{"new_existence_test_fails_then_write",
                    std::nullopt,
                    NEW,
                    {fault(SysOp::open_existing, SysError::other, 0, false)},
                    std::nullopt,
                    Mode::write,
                    {"open f rw -> other", "open f w -> not_found", "create f w -> 5"}},
        // Once made, the create is the last attempt: its own failure is the
        // report, transient or not.
        AttemptCase{"new_create_failure_is_final",
                    std::nullopt,
                    NEW,
                    {fault(SysOp::create_exclusive, SysError::access_denied, 0, false)},
                    Condition::access_refused,
                    Mode::read,
                    {"open f rw -> not_found", "create f rw -> access_denied"}},
        AttemptCase{"new_create_other_failure_is_final",
                    std::nullopt,
                    NEW,
                    {fault(SysOp::create_exclusive, SysError::other, 0, false)},
                    Condition::invalid_request,
                    Mode::read,
                    {"open f rw -> not_found", "create f rw -> other"}},
        AttemptCase{"unknown_new_create_failure_is_final",
                    std::nullopt,
                    {},
                    {fault(SysOp::create_exclusive, SysError::invalid, 0, false)},
                    Condition::invalid_request,
                    Mode::read,
                    {"exists f no", "open f rw -> not_found", "create f rw -> invalid"}},
        AttemptCase{"new_mode_read_one_attempt",
                    false,
                    given().status(StatusSetting::new_file).mode(ModeSetting::read),
                    {},
                    Condition::file_exists,
                    Mode::read,
                    {"open f r -> 5", "close 5"}},
        AttemptCase{"unknown_existing_is_old",
                    true,
                    {},
                    {},
                    std::nullopt,
                    Mode::read,
                    {"exists f yes", "open f rw -> access_denied", "open f r -> 5"}},
        AttemptCase{"unknown_missing_is_new",
                    std::nullopt,
                    {},
                    {},
                    std::nullopt,
                    Mode::read_write,
                    {"exists f no", "open f rw -> not_found", "create f rw -> 5"}}),
    case_label);

TEST_F(OpenTest, ExclusiveCreateLosingTheRaceKeepsTheOtherFile) {
  system.before_create = [this](const std::string& name) {
    if (!system.has_file(name)) system.add_file(name, "made by someone else");
  };
  EXPECT_EQ(open_failure(21, "race.dat", NEW), Condition::file_exists);
  EXPECT_EQ(system.file_text("race.dat"), "made by someone else");
  EXPECT_EQ(unit(21), nullptr);
  // The create itself found the file, and is the last attempt.
  const Lines expected{"open race.dat rw -> not_found", "create race.dat rw -> already_exists"};
  EXPECT_EQ(file_calls(system), expected);
}

TEST_F(OpenTest, ScratchCreateFailureIsFinal) {
  system.add_fault(fault(SysOp::create_exclusive, SysError::too_many_open, 0, false));
  EXPECT_EQ(open_failure(11, std::nullopt), Condition::too_many_open_files);
  const Lines calls = file_calls(system);
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls.back().starts_with("create ZZ") && calls.back().ends_with(" rw -> too_many_open"))
      << calls.back();
  EXPECT_EQ(system.calls_of(SysOp::create_exclusive).size(), 1U);
  EXPECT_EQ(system.file_count(), 0U);
}

TEST_F(OpenTest, ExclusiveCreateNeverTruncates) {
  system.add_file("keep.dat", "contents");
  for (const StatusSetting status : {StatusSetting::new_file, StatusSetting::unknown}) {
    OpenSettings settings = given().status(status);
    if (status == StatusSetting::new_file) {
      EXPECT_EQ(open_failure(21, "keep.dat", settings), Condition::file_exists);
    } else {
      ASSERT_EQ(open_failure(21, "keep.dat", settings), std::nullopt);
      EXPECT_FALSE(unit(21)->writing);
      units::close_unit(runtime, 21);
    }
    EXPECT_EQ(system.file_text("keep.dat"), "contents");
  }
}

// --- Devices ------------------------------------------------------------------------

struct DeviceCase {
  const char* label;
  std::string name;
  OpenSettings settings;
  std::string stored;
  RecordKind kind;
  platform::Handle handle;  // expected handle
  bool console_like;
  bool system_handle;
  Lines calls;
  Device device = Device::none;  // of the open call, when there is one
};

class DeviceOpenTable : public OpenTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceOpenTable, ConnectsTheDevice) {
  const DeviceCase& c = GetParam();
  system.add_file("COM1", "");  // the serial port, as the test platform offers it
  system.clear_log();
  ASSERT_EQ(open_failure(7, c.name, c.settings), std::nullopt);
  const UnitRecord* record = unit(7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stored_name(), c.stored);
  EXPECT_EQ(record->kind, c.kind);
  EXPECT_EQ(record->handle, c.handle);
  EXPECT_EQ(record->console_like, c.console_like);
  EXPECT_EQ(record->system_handle, c.system_handle);
  EXPECT_FALSE(record->writing);  // a device is opened OLD
  EXPECT_EQ(file_calls(system), c.calls);
  const std::vector<SysCall> opens = system.calls_of(SysOp::open_existing);
  if (!opens.empty()) {
    EXPECT_EQ(opens[0].device, c.device);
  }
  EXPECT_EQ(system.calls_of(SysOp::create_exclusive).size(), 0U);
  EXPECT_EQ(system.file_count(), 1U);
}

const OpenSettings BINARY = given().form(FormSetting::binary);
const OpenSettings NEW_FILE = given().status(StatusSetting::new_file);

INSTANTIATE_TEST_SUITE_P(
    Open, DeviceOpenTable,
    ::testing::Values(
        DeviceCase{"con", "con", {}, "con", RecordKind::console, 1, true, false, {}},
        DeviceCase{"con_extension", "CON.TXT", NEW_FILE, "CON", RecordKind::console, 1, true, false, {}},
        DeviceCase{"user", "User.x", {}, "User", RecordKind::console, 1, true, false, {}},
        DeviceCase{"con_binary", "con", BINARY, "con", RecordKind::binary_sequential, 1, false, false, {}},
        DeviceCase{"prn", "PRN.94", {}, "PRN", RecordKind::console, 4, false, false, {}},
        DeviceCase{"lpt1", "lpt1", BINARY, "lpt1", RecordKind::binary_sequential, 4, false, false, {}},
        DeviceCase{"err", "Err.log", {}, "Err", RecordKind::console, 2, false, false, {}},
        DeviceCase{"append_on_err",
                   "ERR",
                   given().access(AccessSetting::append),
                   "ERR",
                   RecordKind::console,
                   2,
                   false,
                   false,
                   {}},
        // Through the system: NUL by its own name, the serial port as COM1,
        // always as an existing file, however the status was given.
        DeviceCase{"nul",
                   "NUL",
                   NEW_FILE,
                   "NUL",
                   RecordKind::console,
                   5,
                   false,
                   true,
                   {"open NUL rw -> 5"},
                   Device::null_device},
        DeviceCase{"nul_extension",
                   "nul.dat",
                   BINARY,
                   "nul",
                   RecordKind::binary_sequential,
                   5,
                   false,
                   true,
                   {"open nul rw -> 5"},
                   Device::null_device},
        DeviceCase{"com1",
                   "COM1",
                   {},
                   "COM1",
                   RecordKind::console,
                   5,
                   false,
                   true,
                   {"open COM1 rw -> 5"},
                   Device::serial_port},
        DeviceCase{"aux",
                   "aux.1",
                   NEW_FILE,
                   "aux",
                   RecordKind::console,
                   5,
                   false,
                   true,
                   {"open COM1 rw -> 5"},
                   Device::serial_port},
        DeviceCase{"line",
                   "Line",
                   BINARY,
                   "Line",
                   RecordKind::binary_sequential,
                   5,
                   false,
                   true,
                   {"open COM1 rw -> 5"},
                   Device::serial_port}),
    case_label);

TEST_F(OpenTest, SerialPortMissingIsNotFound) {
  EXPECT_EQ(open_failure(7, "AUX", {}), Condition::file_not_found);
  EXPECT_EQ(std::string(runtime.open_name.view()), "AUX");
  const Lines expected{"open COM1 rw -> not_found", "open COM1 r -> not_found", "open COM1 w -> not_found"};
  EXPECT_EQ(file_calls(system), expected);
}

// --- The same file on another unit, and reopening --------------------------------

TEST_F(OpenTest, FileConnectedToAnotherUnitFails) {
  system.add_file("Grid.94", "g");
  ASSERT_EQ(open_failure(11, "Grid.94", OLD), std::nullopt);
  UnitRecord* first = unit(11);
  system.clear_log();
  for (const char* name : {"Grid.94", "GRID.94", "grid.94", "  gRID.94 "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open_failure(21, name, NEW), Condition::file_connected);
    EXPECT_EQ(unit(21), nullptr);
  }
  EXPECT_EQ(unit(11), first);
  EXPECT_EQ(file_calls(system), Lines{});
  EXPECT_EQ(system.file_text("Grid.94"), "g");
  // Another name is no conflict, and neither is a name that only begins the same.
  EXPECT_EQ(open_failure(21, "Grid.94x", NEW), std::nullopt);
}

TEST_F(OpenTest, NullDeviceMayBeOpenOnSeveralUnits) {
  ASSERT_EQ(open_failure(11, "NUL", {}), std::nullopt);
  EXPECT_EQ(open_failure(12, "nul", {}), std::nullopt);
  EXPECT_EQ(open_failure(13, "Nul.txt", {}), std::nullopt);
  EXPECT_EQ(connected_count(), 3);
}

TEST_F(OpenTest, ConsoleNameMatchesTheConsoleEntryFirst) {
  // The search begins at entry 0, the console's, which is no other unit.
  ASSERT_EQ(open_failure(11, "CON", {}), std::nullopt);
  EXPECT_EQ(open_failure(12, "con", {}), std::nullopt);
  EXPECT_EQ(connected_count(), 2);
  // USER is a name of its own.
  ASSERT_EQ(open_failure(13, "USER", {}), std::nullopt);
  EXPECT_EQ(open_failure(14, "user", {}), Condition::file_connected);
}

TEST_F(OpenTest, ReopenOfTheSameFileKeepsTheConnection) {
  system.add_file("same.dat", "s");
  ASSERT_EQ(open_failure(11, "same.dat", given().access(AccessSetting::direct).record_length(8)),
            std::nullopt);
  UnitRecord* record = unit(11);
  system.clear_log();

  // The same record kind: only the blank setting is taken.
  ASSERT_EQ(open_failure(11, "SAME.DAT",
                         given()
                             .access(AccessSetting::direct)
                             .status(StatusSetting::new_file)
                             .record_length(100)
                             .blank(BlankSetting::zero)),
            std::nullopt);
  EXPECT_EQ(unit(11), record);
  EXPECT_TRUE(record->blank_as_zero);
  EXPECT_EQ(record->record_length, 8);
  EXPECT_EQ(file_calls(system), Lines{});

  // Another record kind: F6209, and the old connection stays.
  for (const OpenSettings& other :
       {OpenSettings{}, OpenSettings(given().form(FormSetting::unformatted)),
        OpenSettings(given().access(AccessSetting::direct).form(FormSetting::formatted).record_length(8))}) {
    EXPECT_EQ(open_failure(11, "same.dat", other), Condition::reopen_other_kind);
    EXPECT_EQ(unit(11), record);
  }
  EXPECT_EQ(file_calls(system), Lines{});
  EXPECT_EQ(system.live_allocations(), baseline + 3);
}

TEST_F(OpenTest, ReopenOnAnotherFileClosesTheOldConnectionFirst) {
  system.add_file("first.dat", "1");
  ASSERT_EQ(open_failure(11, "first.dat", OLD), std::nullopt);
  system.clear_log();
  ASSERT_EQ(open_failure(11, "second.dat", NEW), std::nullopt);
  EXPECT_EQ(unit(11)->stored_name(), "second.dat");
  EXPECT_EQ(connected_count(), 1);
  const Lines expected{"close 5", "open second.dat rw -> not_found", "create second.dat rw -> 5"};
  EXPECT_EQ(file_calls(system), expected);
  EXPECT_EQ(system.file_text("first.dat"), "1");
  EXPECT_EQ(system.live_allocations(), baseline + 3);
}

TEST_F(OpenTest, ReopenOfAScratchUnitDeletesTheScratchFile) {
  ASSERT_EQ(open_failure(11, std::nullopt), std::nullopt);
  ASSERT_TRUE(system.has_file("ZZ004242"));
  system.clear_log();
  ASSERT_EQ(open_failure(11, "named.dat", NEW), std::nullopt);
  EXPECT_FALSE(system.has_file("ZZ004242"));
  const Lines expected{"close 5", "remove ZZ004242 -> ok", "open named.dat rw -> not_found",
                       "create named.dat rw -> 5"};
  EXPECT_EQ(file_calls(system), expected);
}

TEST_F(OpenTest, ReopenWhoseNewOpenFailsLeavesTheUnitUnconnected) {
  system.add_file("first.dat", "1");
  ASSERT_EQ(open_failure(11, "first.dat", OLD), std::nullopt);
  EXPECT_EQ(open_failure(11, "missing.dat", OLD), Condition::file_not_found);
  EXPECT_EQ(unit(11), nullptr);
  EXPECT_EQ(system.live_allocations(), baseline);
  EXPECT_EQ(system.file_text("first.dat"), "1");
}

TEST_F(OpenTest, ConsoleUnitsReachTheConsoleUntilOpened) {
  for (const std::int16_t console_unit : {std::int16_t{0}, std::int16_t{5}, std::int16_t{6}}) {
    SCOPED_TRACE(console_unit);
    // The console connection is their connection: formatted on CON ends there.
    EXPECT_EQ(open_failure(console_unit, "CON", {}), std::nullopt);
    EXPECT_EQ(open_failure(console_unit, "con.out", given().blank(BlankSetting::zero)), std::nullopt);
    EXPECT_EQ(unit(console_unit), nullptr);
    EXPECT_EQ(open_failure(console_unit, "Con", BINARY), Condition::reopen_other_kind);
    EXPECT_EQ(unit(console_unit), nullptr);
  }
  EXPECT_EQ(file_calls(system), Lines{});
  EXPECT_EQ(system.live_allocations(), baseline);

  // Another file takes an entry like any unit.
  ASSERT_EQ(open_failure(6, "listing.txt", NEW), std::nullopt);
  ASSERT_NE(unit(6), nullptr);
  EXPECT_EQ(runtime.units.entry(1).unit, 6);
}

// --- The table -----------------------------------------------------------------------

TEST_F(OpenTest, FreeEntriesHoldTheFreeUnitNumber) {
  for (std::size_t i = 1; i < units::UNIT_TABLE_SIZE; ++i) {
    EXPECT_EQ(runtime.units.entry(i).unit, -32768);
    EXPECT_EQ(runtime.units.entry(i).record, nullptr);
  }
  EXPECT_EQ(runtime.units.find(-32768), nullptr);
}

TEST_F(OpenTest, OpenTakesTheFirstFreeEntryFromOne) {
  for (const std::int16_t u : {std::int16_t{30}, std::int16_t{31}, std::int16_t{32}}) {
    ASSERT_EQ(open_failure(u, std::string("f").append(std::to_string(u)), {}), std::nullopt);
  }
  units::close_unit(runtime, 31);
  EXPECT_EQ(runtime.units.entry(2).unit, -32768);
  ASSERT_EQ(open_failure(-5, "negative units are units too", {}), std::nullopt);
  EXPECT_EQ(runtime.units.entry(1).unit, 30);
  EXPECT_EQ(runtime.units.entry(2).unit, -5);
  EXPECT_EQ(runtime.units.entry(3).unit, 32);
}

struct FullTableCase {
  const char* label;
  std::string name;
  OpenSettings settings;
  bool file_there;
  Lines calls;  // of the failing open
};

class FullTableTable : public OpenTest, public ::testing::WithParamInterface<FullTableCase> {};

TEST_P(FullTableTable, TwentyFirstUnitLeavesNothingBehind) {
  const FullTableCase& c = GetParam();
  for (int u = 1; u <= 20; ++u) {
    ASSERT_EQ(open_failure(static_cast<std::int16_t>(100 + u), "NUL", {}), std::nullopt);
  }
  if (c.file_there) system.add_file(c.name, "there before");
  const std::size_t live = system.live_allocations();
  const std::size_t files = system.file_count();
  system.clear_log();
  const std::optional<std::string_view> name =
      c.name.empty() ? std::nullopt : std::optional<std::string_view>(c.name);
  EXPECT_EQ(open_failure(21, name, c.settings), Condition::unit_table_full);
  EXPECT_EQ(unit(21), nullptr);
  EXPECT_EQ(file_calls(system), c.calls);
  EXPECT_EQ(system.live_allocations(), live);
  EXPECT_EQ(system.file_count(), files);
  if (c.file_there) {
    EXPECT_EQ(system.file_text(c.name), "there before");
  }
}

// Twenty units on NUL hold handles 5 to 24; the next open gets 25.
INSTANTIATE_TEST_SUITE_P(
    Open, FullTableTable,
    ::testing::Values(FullTableCase{"created_file_removed",
                                    "new.dat",
                                    NEW,
                                    false,
                                    {"open new.dat rw -> not_found", "create new.dat rw -> 25", "close 25",
                                     "remove new.dat -> ok"}},
                      FullTableCase{
                          "existing_file_kept", "old.dat", OLD, true, {"open old.dat rw -> 25", "close 25"}},
                      FullTableCase{"unknown_existing_kept",
                                    "old.dat",
                                    {},
                                    true,
                                    {"exists old.dat yes", "open old.dat rw -> 25", "close 25"}},
                      FullTableCase{"scratch_removed",
                                    "",
                                    {},
                                    false,
                                    {"exists ZZ004242 no", "open ZZ004242 rw -> not_found",
                                     "create ZZ004242 rw -> 25", "close 25", "remove ZZ004242 -> ok"}},
                      FullTableCase{"standard_handle_not_closed", "PRN", {}, false, {}}),
    case_label);

// --- APPEND --------------------------------------------------------------------------

struct AppendCase {
  const char* label;
  std::string bytes;
  std::optional<FormSetting> form;
  std::int64_t position;
};

class AppendTable : public OpenTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTable, PositionsAtTheEnd) {
  const AppendCase& c = GetParam();
  system.add_file("log.txt", c.bytes);
  OpenSettings settings = given().access(AccessSetting::append);
  settings.form = c.form;
  ASSERT_EQ(open_failure(11, "log.txt", settings), std::nullopt);
  const UnitRecord* record = unit(11);
  EXPECT_EQ(record->file_position, c.position);
  EXPECT_FALSE(record->writing);
  // The system's position is there too, and the file is unchanged.
  EXPECT_EQ(system.seek(record->handle, 0, platform::Whence::current).position, c.position);
  EXPECT_EQ(system.file_text("log.txt"), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Open, AppendTable,
                         ::testing::Values(AppendCase{"empty", "", std::nullopt, 0},
                                           AppendCase{"plain_text", "ab\r\n", std::nullopt, 4},
                                           AppendCase{"before_ctrl_z", "ab\r\n\x1a", std::nullopt, 4},
                                           AppendCase{"before_ctrl_z_and_zeros",
                                                      std::string("ab\r\n\x1a\0\0\x1a", 8), std::nullopt, 4},
                                           AppendCase{"only_fill", std::string("\x1a\0", 2), std::nullopt, 0},
                                           AppendCase{"inner_ctrl_z_stays",
                                                      "a\x1a"
                                                      "b",
                                                      std::nullopt, 3},
                                           AppendCase{"formatted_given", "xy\x1a", FormSetting::formatted, 2},
                                           AppendCase{"unformatted_keeps_fill", std::string("ab\x1a\0", 4),
                                                      FormSetting::unformatted, 4},
                                           AppendCase{"binary_keeps_fill", "ab\x1a", FormSetting::binary, 3}),
                         case_label);

TEST_F(OpenTest, AppendOnANewFileStartsAtZeroInWritingState) {
  ASSERT_EQ(open_failure(11, "fresh.txt", given().access(AccessSetting::append)), std::nullopt);
  EXPECT_EQ(unit(11)->file_position, 0);
  EXPECT_TRUE(unit(11)->writing);
}

// A seek or read that fails while APPEND looks for the end fails the open:
// connected, the unit would write over the start of the file. Nothing is
// left behind: no unit, no open handle, no file the open made, no memory.
struct AppendFailureCase {
  const char* label;
  std::optional<std::string> bytes;  // none: no file, the open makes it
  SysOp op;
  int skip;  // matching calls let through first
  Condition condition;
  const char* cause;
};

class AppendFailureTable : public OpenTest, public ::testing::WithParamInterface<AppendFailureCase> {};

TEST_P(AppendFailureTable, FailsTheOpenAndLeavesNothingBehind) {
  const AppendFailureCase& c = GetParam();
  if (c.bytes) system.add_file("log.txt", *c.bytes);
  Fault fault{c.op};
  fault.skip = c.skip;
  system.add_fault(fault);
  const auto failure =
      failure_of([&] { units::open_unit(runtime, 11, "log.txt", given().access(AccessSetting::append)); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->condition(), c.condition);
  EXPECT_EQ(failure->cause(), c.cause);
  EXPECT_EQ(unit(11), nullptr);
  EXPECT_EQ(connected_count(), 0);
  EXPECT_EQ(system.has_file("log.txt"), c.bytes.has_value());
  if (c.bytes) {
    EXPECT_EQ(system.file_text("log.txt"), *c.bytes);
  }
  const std::vector<SysCall> opened =
      c.bytes ? system.calls_of(SysOp::open_existing) : system.calls_of(SysOp::create_exclusive);
  ASSERT_FALSE(opened.empty());
  const platform::Handle handle = opened.back().handle;
  ASSERT_GE(handle, 0);
  EXPECT_EQ(system.calls_of(SysOp::close, handle).size(), 1U);
  EXPECT_EQ(system.live_allocations(), baseline);
}

// "ab\r\n\x1a": the seek to the end, then a seek and a read for each of the
// last two bytes (Ctrl-Z is passed over, LF stops the look), then the seek
// back to 4.
INSTANTIATE_TEST_SUITE_P(
    Open, AppendFailureTable,
    ::testing::Values(
        AppendFailureCase{"seek_to_the_end", "ab\r\n\x1a", SysOp::seek, 0, Condition::invalid_request,
                          "open failed: cannot position at the end: simulated error 5"},
        AppendFailureCase{"seek_to_the_last_byte", "ab\r\n\x1a", SysOp::seek, 1, Condition::invalid_request,
                          "open failed: cannot position at the end: simulated error 5"},
        AppendFailureCase{"read_of_the_last_byte", "ab\r\n\x1a", SysOp::read, 0, Condition::read_error,
                          "read error: simulated error 5"},
        AppendFailureCase{"read_of_a_byte_before", "ab\r\n\x1a", SysOp::read, 1, Condition::read_error,
                          "read error: simulated error 5"},
        AppendFailureCase{"seek_back_before_the_fill", "ab\r\n\x1a", SysOp::seek, 3,
                          Condition::invalid_request,
                          "open failed: cannot position at the end: simulated error 5"},
        AppendFailureCase{"new_file_is_removed", std::nullopt, SysOp::seek, 0, Condition::invalid_request,
                          "open failed: cannot position at the end: simulated error 5"}),
    case_label);

}  // namespace
}  // namespace grid2asc::testing
