// Loads the program window with the real back-end objects (flowsetup.h) and
// runs the flows under quick/.
#include "flowsetup.h"

QUICK_TEST_MAIN_WITH_SETUP(tst_flowqml, FlowSetup)
