// The run's output on a device: a typed name such as PRN.x.y makes the
// output name PRN.ASC, a device name, and the grid goes out as console
// records on the printer's handle (4), or on standard output for CON.x.y
// (only device names of three letters can come out of the ASC rule).
// Those records are the run's output: every failing write of theirs ends
// the run with its report, a short write is completed, and the console's
// own dialogue keeps its own rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_grid.h"

namespace grid2asc::testing {
namespace {

using platform::SysError;

const TestGrid GRID{.ident_rest = " grid of the device output tests", .label = "DEVICES"};

struct DeviceRun {
  int status = -1;
  std::string report;
  std::string device_bytes;  // all that reached the device's handle
  std::string stdout_bytes;
};

// 20 rows of 6 values: a few dozen records on the device.
DeviceRun run_on_device(const std::string& typed, const std::vector<Fault>& faults, platform::Handle device) {
  MemoryPlatform system;
  prepare_run(system, typed, GRID.description(6, 20), typed + "\r\n");
  for (const Fault& fault : faults) system.add_fault(fault);
  DeviceRun run;
  run.status = run_grid2asc(system);
  run.report = system.stderr_text();
  // The bytes each write really moved.
  for (const SysCall& call : system.calls_of(SysOp::write, device))
    run.device_bytes += call.data.substr(0, call.result);
  run.stdout_bytes = system.stdout_text();
  return run;
}

Fault device_write(platform::Handle device, int skip, SysError error, int code = 0,
                   std::size_t transfer = 0) {
  return Fault{
      .op = SysOp::write, .skip = skip, .error = error, .code = code, .handle = device, .transfer = transfer};
}

std::string report(const char* number, const char* name, const char* cause) {
  return std::string("\r\nrun-time error ") + number + ": WRITE(" + name + ")\r\n- " + cause + "\r\n";
}

struct DeviceCase {
  const char* title;
  const char* typed;
  platform::Handle device;
  const char* name;  // the unit's stored name
  // Writes on the device let through before the failing one; the console's
  // own writes (prompts and echoes, five of them) come first on standard
  // output.
  int skip;
  SysError error;
  int code;
  std::string report;
};

class DeviceOutput : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceOutput, EveryFailingWriteIsReported) {
  const DeviceCase& c = GetParam();
  const DeviceRun whole = run_on_device(c.typed, {}, c.device);
  ASSERT_EQ(whole.status, 0) << whole.report;

  const DeviceRun run = run_on_device(c.typed, {device_write(c.device, c.skip, c.error, c.code)}, c.device);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report, c.report);
  // What went out is a prefix of the whole, but for the line end that the
  // process end may write after the report.
  std::string got = run.device_bytes;
  if (got.ends_with("\r\n")) got.resize(got.size() - 2);
  EXPECT_LT(got.size(), whole.device_bytes.size());
  EXPECT_EQ(got, whole.device_bytes.substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Run, DeviceOutput,
    ::testing::Values(
        DeviceCase{"printer_refused", "PRN.x.y", platform::PRINTER_HANDLE, "PRN", 0, SysError::access_denied,
                   0, report("F6421", "PRN", "write refused: permission denied")},
        DeviceCase{"printer_not_there", "PRN.x.y", platform::PRINTER_HANDLE, "PRN", 0, SysError::invalid, 9,
                   report("F6421", "PRN", "write failed: simulated error 9")},
        DeviceCase{"printer_full_later", "prn.x.y", platform::PRINTER_HANDLE, "prn", 7, SysError::device_full,
                   0, report("F6422", "prn", "no space left on device")},
        // A line-end sequence is part of the output too: the second write on
        // the device is the one in front of the header's second line.
        DeviceCase{"printer_line_end_fails", "PRN.x.y", platform::PRINTER_HANDLE, "PRN", 1, SysError::other,
                   0, report("F6421", "PRN", "write failed: simulated error 5")},
        // The console as a named unit: its records go out on standard
        // output after the console's own five writes.
        DeviceCase{"console_unit_fails", "CON.x.y", platform::STDOUT_HANDLE, "CON", 8, SysError::other, 0,
                   report("F6421", "CON", "write failed: simulated error 5")},
        DeviceCase{"console_unit_line_end_fails", "con.x.y", platform::STDOUT_HANDLE, "con", 7,
                   SysError::other, 0, report("F6421", "con", "write failed: simulated error 5")}),
    [](const auto& tested) { return std::string(tested.param.title); });

// Short writes on the device are completed: the device gets every byte.
TEST(DeviceOutputShortWrites, AreCompleted) {
  const DeviceRun whole = run_on_device("PRN.x.y", {}, platform::PRINTER_HANDLE);
  ASSERT_EQ(whole.status, 0);
  std::vector<Fault> faults;
  for (int skip = 0; skip < 20; skip += 3)
    faults.push_back(device_write(platform::PRINTER_HANDLE, skip, SysError::none, 0, 1));
  const DeviceRun run = run_on_device("PRN.x.y", faults, platform::PRINTER_HANDLE);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.device_bytes, whole.device_bytes);
}

// The console's own dialogue keeps its rules: a failing write of a line-end
// sequence there is passed over, also when the output unit is the console.
TEST(DeviceOutputDialogue, LineEndFailuresOfTheDialoguePassUnreported) {
  const DeviceRun whole = run_on_device("CON.x.y", {}, platform::STDOUT_HANDLE);
  ASSERT_EQ(whole.status, 0);
  // The second write on standard output: the line end in front of the
  // second prompt record.
  const DeviceRun run = run_on_device("CON.x.y", {device_write(platform::STDOUT_HANDLE, 1, SysError::other)},
                                      platform::STDOUT_HANDLE);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(run.stdout_bytes.size() + 2, whole.stdout_bytes.size());
}

}  // namespace
}  // namespace grid2asc::testing
