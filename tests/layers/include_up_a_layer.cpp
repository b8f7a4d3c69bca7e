// Compiled as a source of the layer the test names: the include below runs
// up from units/ to conversion/ and must not be found. The same file seen
// from conversion/ must compile, so the test cannot pass for another reason.
#include "conversion/layouts.h"
#include "units/layout.h"

int main() { return static_cast<int>(grid2asc::conversion::ROW_LAYOUT.size()) - 6; }
