#include "faultpoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace FaultPoint {

void reach(const char *name)
{
    static const QByteArray armed = qgetenv("BOOTH_FAULT_POINT");
    if (armed.isEmpty() || armed != name)
        return;
    // Written unbuffered so the test can tell this stop from a crash.
    std::fprintf(stderr, "fault point reached: %s\n", name);
    std::_Exit(kExitCode);
}

} // namespace FaultPoint
