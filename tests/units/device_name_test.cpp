// Which names stand for devices: the part before the last ".", 3 or 4
// characters, one of the device names regardless of letter case.
#include "units/device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "units/unit_table.h"

namespace grid2asc::testing {
namespace {

using units::DeviceKind;
using units::find_device_name;

struct DeviceNameCase {
  const char* label;
  std::string name;
  std::optional<DeviceKind> kind;  // none: an ordinary file name
  std::size_t kept = 0;            // characters kept: the name without its extension
};

class DeviceNameTable : public ::testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceNameTable, RecognisesTheNamesOfTheDeviceTable) {
  const DeviceNameCase& c = GetParam();
  const std::optional<units::DeviceName> found = find_device_name(c.name);
  ASSERT_EQ(found.has_value(), c.kind.has_value());
  if (found) {
    EXPECT_EQ(found->kind, *c.kind);
    EXPECT_EQ(found->name_length, c.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Device, DeviceNameTable,
    ::testing::Values(
        // Every name of the table, in any letter case.
        DeviceNameCase{"con", "con", DeviceKind::console, 3},
        DeviceNameCase{"CON", "CON", DeviceKind::console, 3},
        DeviceNameCase{"Con_dat", "Con.dat", DeviceKind::console, 3},
        DeviceNameCase{"user", "uSeR.txt", DeviceKind::console, 4},
        DeviceNameCase{"prn_94", "PRN.94", DeviceKind::printer, 3},
        DeviceNameCase{"lpt1", "Lpt1.lst", DeviceKind::printer, 4},
        DeviceNameCase{"err", "err", DeviceKind::standard_error, 3},
        DeviceNameCase{"nul", "NUL.any", DeviceKind::null_device, 3},
        DeviceNameCase{"com1", "com1", DeviceKind::serial_port, 4},
        DeviceNameCase{"aux", "Aux.x", DeviceKind::serial_port, 3},
        DeviceNameCase{"line", "LINE", DeviceKind::serial_port, 4},
        // An empty extension still ends at the dot.
        DeviceNameCase{"trailing_dot", "CON.", DeviceKind::console, 3},
        DeviceNameCase{"long_extension", "prn.a long extension", DeviceKind::printer, 3},
        // Four characters, but not in the table.
        DeviceNameCase{"cons_dat", "CONS.DAT", std::nullopt}, DeviceNameCase{"lpt2", "LPT2", std::nullopt},
        DeviceNameCase{"com2", "com2.x", std::nullopt},
        // Too short or too long.
        DeviceNameCase{"co", "CO", std::nullopt}, DeviceNameCase{"auxil", "AUXIL", std::nullopt},
        DeviceNameCase{"empty", "", std::nullopt}, DeviceNameCase{"dot_only", ".", std::nullopt},
        // Only the part before the last "." counts.
        DeviceNameCase{"device_as_extension", "A.CON", std::nullopt},
        DeviceNameCase{"extension_only", ".CON", std::nullopt},
        DeviceNameCase{"two_dots", "CON.A.B", std::nullopt},
        DeviceNameCase{"two_dots_short", "A.B.CON", std::nullopt},
        // Every other byte must match: blanks, paths and look-alikes are files.
        DeviceNameCase{"inner_blank", "CO N", std::nullopt},
        DeviceNameCase{"trailing_blank_in_part", "CON .txt", std::nullopt},
        DeviceNameCase{"in_a_directory", "d/con", std::nullopt},
        DeviceNameCase{"zero_for_o", "C0N", std::nullopt},
        DeviceNameCase{"with_a_byte_0", std::string("CO\0", 3), std::nullopt}),
    [](const ::testing::TestParamInfo<DeviceNameCase>& tested) { return std::string(tested.param.label); });

TEST(DeviceHandle, StandardHandlesForDevicesNotOpenedThroughTheSystem) {
  EXPECT_EQ(units::device_handle(DeviceKind::console), 1);
  EXPECT_EQ(units::device_handle(DeviceKind::printer), 4);
  EXPECT_EQ(units::device_handle(DeviceKind::standard_error), 2);
  EXPECT_EQ(units::device_handle(DeviceKind::null_device), -1);
  EXPECT_EQ(units::device_handle(DeviceKind::serial_port), -1);
}

TEST(SameName, ComparesRegardlessOfLetterCaseOnly) {
  struct NameCase {
    const char* a;
    const char* b;
    bool same;
  };
  for (const NameCase c :
       {NameCase{"KOLBANDE.94", "kolbande.94", true}, NameCase{"KOLBasc.94", "KOLBASC.94", true},
        NameCase{"a b", "A B", true}, NameCase{"a", "a ", false}, NameCase{"[", "{", false},
        NameCase{"@", "`", false}, NameCase{"", "", true}, NameCase{"ab", "abc", false}}) {
    EXPECT_EQ(units::same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace grid2asc::testing
