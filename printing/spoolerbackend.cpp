/*
 * Chooses the spooler back-end from the environment at run time and works out device facts from a
 * driver's page layout. Which back-ends can be chosen depends on the platform and build flags.
 */
#include "spoolerbackend.h"

#include "devmode.h"

#include "simulatedspooler.h"
#include "windowsspooler.h"
#include "printinglog.h"
#ifdef BOOTH_HAVE_CUPS
#include "cupsspooler.h"
#endif

#include <QDebug>

std::shared_ptr<SpoolerBackend> SpoolerBackend::createDefault()
{
    QString choice = qEnvironmentVariable("BOOTH_PRINT_BACKEND").trimmed().toLower();
    if (choice.isEmpty()) {
#ifdef Q_OS_WIN
        choice = QStringLiteral("windows");
#else
        choice = QStringLiteral("cups");
#endif
    }
#ifdef Q_OS_WIN
    if (choice == QLatin1String("windows"))
        return std::make_shared<WindowsSpooler>();
#endif
#ifdef BOOTH_HAVE_CUPS
    if (choice == QLatin1String("cups"))
        return std::make_shared<CupsSpooler>();
#endif
    // A known name that is not built in also ends here, so asking for "cups" without CUPS support
    // gives a warning and simulated printing.
    if (choice != QLatin1String("simulated"))
        qCWarning(PrintingLog::printerManager)
            << "Print back-end" << choice << "is not available here, using the simulated spooler";
    return SimulatedSpooler::fromEnvironment();
}

SpoolerDeviceCaps capsOfDriverPage(const DriverPage &page)
{
    SpoolerDeviceCaps caps;
    caps.physicalWidth = page.canvas.width();
    caps.physicalHeight = page.canvas.height();
    caps.physicalOffsetX = page.offset.x();
    caps.physicalOffsetY = page.offset.y();
    caps.logPixelsX = page.dpi;
    caps.logPixelsY = page.dpi;
    // The margin is taken off both sides: 3600 pixels with an offset of 50 leave 3500, which at
    // 600 dpi is 148 mm. The dpi must not be zero.
    caps.horzRes = caps.physicalWidth - 2 * caps.physicalOffsetX;
    caps.vertRes = caps.physicalHeight - 2 * caps.physicalOffsetY;
    caps.horzSizeMm = qRound(caps.horzRes * 25.4 / page.dpi);
    caps.vertSizeMm = qRound(caps.vertRes * 25.4 / page.dpi);
    return caps;
}
