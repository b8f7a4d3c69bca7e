// Compiled as a source of the batch's tell floor: the include below runs
// from tell/ into run/ and must not be found. The same file seen from the
// batch's top, which stands on every floor, must compile.
#include "batch/run/convert_file.h"
#include "batch/tell/run_summary.h"

int main() { return grid2asc::batch::FAILED_NAMES_SHOWN == 20 ? 0 : 1; }
