/*
 * Holds the current printer settings in memory and moves them to and from the database, either for
 * one event or for the global scope, event id -1. Edits go through setters that check the value,
 * skip it when nothing changes, and otherwise store it before emitting the change signal. Saving
 * and loading return nothing: their outcome arrives through settingsSaved and settingsLoaded.
 * Edits stay in memory until a save is called, and a load bypasses the setters.
 */
#include "printerconfig.h"

#include "databasemanager.h"
#include "printerfamily.h"
#include "printinglog.h"

#include <QDebug>

#include <exception>

namespace {
QString scopeName(int eventId)
{
    return eventId == -1 ? QStringLiteral("Global") : QString::number(eventId);
}
} // namespace

PrinterConfig::PrinterConfig(QObject *parent)
    : QObject(parent)
{
    qCDebug(PrintingLog::printerConfig) << "Initialized with defaults";
}

void PrinterConfig::setDatabaseManager(DatabaseManager *databaseManager)
{
    // Worked out before the assignment, while the old pointer is still known. Only a change from
    // no manager to a real one loads the global settings; swapping one manager for another keeps
    // the current values. The load runs inside this call, so listeners for settingsLoaded must be
    // connected beforehand.
    const bool first = !m_databaseManager && databaseManager;
    m_databaseManager = databaseManager;
    if (first)
        loadGlobal();
}

bool PrinterConfig::qw410Family() const
{
    // Follows the selected printer, so the answer can also change after a load, which emits no
    // selectedPrinterChanged.
    return PrinterFamily::isQw410(m_selectedPrinter);
}

bool PrinterConfig::isQw410Printer(const QString &printerName) const
{
    return PrinterFamily::isQw410(printerName);
}

void PrinterConfig::setSelectedPrinter(const QString &printer)
{
    if (printer == m_selectedPrinter)
        return;
    m_selectedPrinter = printer;
    qCDebug(PrintingLog::printerConfig) << "Selected printer:" << m_selectedPrinter;
    emit selectedPrinterChanged(m_selectedPrinter);
}

void PrinterConfig::setPrintCopies(int copies)
{
    // Out-of-range counts are pulled to the nearest limit: 0 becomes 1 and 25 becomes 10. The
    // comparison uses the clamped value, so asking for 25 when 10 is already set emits nothing.
    const int clamped = qBound(1, copies, 10);
    if (clamped == m_printCopies)
        return;
    m_printCopies = clamped;
    qCDebug(PrintingLog::printerConfig) << "Print copies:" << m_printCopies;
    emit printCopiesChanged(m_printCopies);
}

void PrinterConfig::setPrintMode(const QString &mode)
{
    QString accepted = mode;
    // The match is case-sensitive. An unknown mode is replaced rather than refused, so "color"
    // while BlackWhite is active switches to Color and emits the change.
    if (mode != QLatin1String("Color") && mode != QLatin1String("BlackWhite")) {
        qCWarning(PrintingLog::printerConfig).noquote()
            << "Invalid print mode:" << mode << ", using Color";
        accepted = QStringLiteral("Color");
    }
    if (accepted == m_printMode)
        return;
    m_printMode = accepted;
    qCDebug(PrintingLog::printerConfig) << "Print mode:" << m_printMode;
    emit printModeChanged(m_printMode);
}

void PrinterConfig::setResolution(const QString &resolution)
{
    const QString rule(41, QLatin1Char('='));
    qDebug().noquote() << rule;
    qCDebug(PrintingLog::printerConfig)
        << "setResolution requested:" << resolution << "current:" << m_resolution;
    // Unlike an unknown print mode, an unknown resolution is refused and the current one stays.
    // Each exit from here on prints the closing rule, to keep the log block framed.
    if (resolution != QLatin1String("300dpi") && resolution != QLatin1String("600dpi")) {
        qCWarning(PrintingLog::printerConfig).noquote()
            << "*** INVALID RESOLUTION:" << resolution << "*** (must be 300dpi or 600dpi)";
        qDebug().noquote() << rule;
        return;
    }
    if (resolution == m_resolution) {
        qCDebug(PrintingLog::printerConfig) << "Resolution unchanged, not emitting signal";
        qDebug().noquote() << rule;
        return;
    }
    qCDebug(PrintingLog::printerConfig)
        << "Resolution changing from" << m_resolution << "to" << resolution;
    m_resolution = resolution;
    qCDebug(PrintingLog::printerConfig) << "Emitting resolutionChanged:" << m_resolution;
    emit resolutionChanged(m_resolution);
    qDebug().noquote() << rule;
}

void PrinterConfig::setCutMode(bool enabled)
{
    if (enabled == m_cutMode)
        return;
    m_cutMode = enabled;
    qCDebug(PrintingLog::printerConfig)
        << "Cut mode:" << (m_cutMode ? "ON (2 images/sheet)" : "OFF (full sheet)");
    emit cutModeChanged(m_cutMode);
}

void PrinterConfig::saveToDatabase(int eventId)
{
    if (!m_databaseManager) {
        emit settingsSaved(false, QStringLiteral("Database manager not available"));
        return;
    }
    try {
        // Filled by position, so the values must keep the field order of PrinterSettingsRecord;
        // mode and resolution are both text, and swapping them would still compile.
        const PrinterSettingsRecord record{eventId,     m_selectedPrinter, m_printCopies,
                                           m_printMode, m_resolution,      m_cutMode};
        QString error;
        if (!m_databaseManager->savePrinterSettings(record, &error)) {
            qCWarning(PrintingLog::printerConfig) << "Save failed:" << error;
            emit settingsSaved(false, error);
            return;
        }
        const QString message =
            QStringLiteral("Printer settings saved (%1)").arg(scopeName(eventId));
        qCDebug(PrintingLog::printerConfig).noquote() << message;
        emit settingsSaved(true, message);
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        qCWarning(PrintingLog::printerConfig) << "Exception during save:" << text;
        emit settingsSaved(false, text);
    }
}

void PrinterConfig::saveToDatabase()
{
    saveToDatabase(-1);
}

void PrinterConfig::loadFromDatabase(int eventId)
{
    if (!m_databaseManager) {
        emit settingsLoaded(false, QStringLiteral("Database manager not available"));
        return;
    }
    try {
        // Loading into a local record first means a failed load leaves the current settings
        // untouched.
        PrinterSettingsRecord record;
        bool found = false;
        QString error;
        if (!m_databaseManager->loadPrinterSettings(eventId, &record, &found, &error)) {
            qCWarning(PrintingLog::printerConfig) << "Load failed:" << error;
            emit settingsLoaded(false, error);
            return;
        }
        // A scope with nothing stored counts as success. The members keep the values they had
        // before the call; nothing is reset here.
        if (!found) {
            const QString message = QStringLiteral("No saved settings found, using defaults (%1)")
                                        .arg(scopeName(eventId));
            qCDebug(PrintingLog::printerConfig).noquote() << message;
            emit settingsLoaded(true, message);
            return;
        }
        // Stored values go straight into the members: a load is not an edit,
        // so it neither validates nor emits the change signals.
        m_selectedPrinter = record.printerName;
        m_printCopies = record.printCopies;
        m_printMode = record.printMode;
        m_resolution = record.resolution;
        m_cutMode = record.cutMode;
        const QString message =
            QStringLiteral("Printer settings loaded (%1)").arg(scopeName(eventId));
        qCDebug(PrintingLog::printerConfig).noquote() << message;
        qDebug() << "  Printer:" << m_selectedPrinter;
        qDebug() << "  Copies:" << m_printCopies;
        qDebug() << "  Mode:" << m_printMode;
        qDebug() << "  Resolution:" << m_resolution;
        qDebug() << "  Cut Mode:" << (m_cutMode ? "ON" : "OFF");
        // Emitted after the last member is set, so a directly connected listener can read the
        // complete new settings. It is also the only signal of a load, so views must refresh from
        // it.
        emit settingsLoaded(true, message);
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        qCWarning(PrintingLog::printerConfig) << "Exception during load:" << text;
        emit settingsLoaded(false, text);
    }
}

void PrinterConfig::loadFromDatabase()
{
    loadFromDatabase(-1);
}

void PrinterConfig::saveGlobal()
{
    saveToDatabase(-1);
}

void PrinterConfig::loadGlobal()
{
    loadFromDatabase(-1);
}

void PrinterConfig::resetToDefaults()
{
    // Going through the setters means a signal is emitted only for settings that differ from the
    // default, up to five in all. Listeners called by the first ones still see old values in the
    // later settings. The database is not touched; a save must follow to make the reset last.
    setSelectedPrinter(QStringLiteral("DS-RX1"));
    setPrintCopies(1);
    setPrintMode(QStringLiteral("Color"));
    setResolution(QStringLiteral("600dpi"));
    setCutMode(true);
    qCDebug(PrintingLog::printerConfig) << "Reset to defaults";
}

QString PrinterConfig::toString() const
{
    // The last three texts go into one arg call, which fills %3 to %5 in a single pass.
    return QStringLiteral(
               "PrinterConfig{printer=%1, copies=%2, mode=%3, resolution=%4, cutMode=%5}")
        .arg(m_selectedPrinter)
        .arg(m_printCopies)
        .arg(m_printMode, m_resolution, m_cutMode ? QStringLiteral("ON") : QStringLiteral("OFF"));
}
