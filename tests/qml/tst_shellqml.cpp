// Runs the window shell's QML tests with "eventManager" published as start-up
// publishes it, backed by a real database on a temporary file.
#include "qmltestenvironment.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tst_shellqml, QmlTestEnvironment)
