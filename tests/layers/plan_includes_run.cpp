// Compiled as a source of the batch's plan floor: the include below runs
// from plan/ into run/ and must not be found. The same file seen from the
// batch's top, which stands on every floor, must compile.
#include "batch/plan/output_plan.h"
#include "batch/run/temp_file_sink.h"

int main() { return grid2asc::batch::PLAN_ERRORS_SHOWN == 20 ? 0 : 1; }
