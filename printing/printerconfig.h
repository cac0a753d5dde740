#pragma once

#include <QObject>
#include <QString>

class DatabaseManager;

// The one print configuration the operator chooses: printer, copies, colour
// mode, resolution and cut mode. Stored through the database manager in the
// printer_settings table, one row per event plus the global row (event id -1).
// Lives on the GUI thread.
class PrinterConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedPrinter READ selectedPrinter WRITE setSelectedPrinter NOTIFY
                   selectedPrinterChanged)
    Q_PROPERTY(int printCopies READ printCopies WRITE setPrintCopies NOTIFY printCopiesChanged)
    Q_PROPERTY(QString printMode READ printMode WRITE setPrintMode NOTIFY printModeChanged)
    Q_PROPERTY(QString resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(bool cutMode READ cutMode WRITE setCutMode NOTIFY cutModeChanged)
    // The selected printer's family, from the program's one family rule.
    Q_PROPERTY(bool qw410Family READ qw410Family NOTIFY selectedPrinterChanged)

public:
    explicit PrinterConfig(QObject *parent = nullptr);

    // Gives the configuration the opened database and reads the saved global
    // row, so the operator's choice survives a restart. Called once at
    // start-up, before anything reads the configuration.
    void setDatabaseManager(DatabaseManager *databaseManager);

    QString selectedPrinter() const { return m_selectedPrinter; }
    int printCopies() const { return m_printCopies; }
    QString printMode() const { return m_printMode; }
    QString resolution() const { return m_resolution; }
    bool cutMode() const { return m_cutMode; }
    bool qw410Family() const;

    void setSelectedPrinter(const QString &printer);
    void setPrintCopies(int copies);
    void setPrintMode(const QString &mode);
    void setResolution(const QString &resolution);
    void setCutMode(bool enabled);

    Q_INVOKABLE void saveToDatabase(int eventId);
    Q_INVOKABLE void saveToDatabase();
    Q_INVOKABLE void loadFromDatabase(int eventId);
    Q_INVOKABLE void loadFromDatabase();
    Q_INVOKABLE void saveGlobal();
    Q_INVOKABLE void loadGlobal();
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE QString toString() const;
    // The family rule for any printer name, for pages that show other
    // printers than the selected one.
    Q_INVOKABLE bool isQw410Printer(const QString &printerName) const;

signals:
    void selectedPrinterChanged(const QString &printer);
    void printCopiesChanged(int copies);
    void printModeChanged(const QString &mode);
    void resolutionChanged(const QString &resolution);
    void cutModeChanged(bool enabled);
    void settingsLoaded(bool success, const QString &message);
    void settingsSaved(bool success, const QString &message);

private:
    QString m_selectedPrinter = QStringLiteral("DS-RX1");
    int m_printCopies = 1;
    QString m_printMode = QStringLiteral("Color");
    QString m_resolution = QStringLiteral("600dpi");
    bool m_cutMode = true;
    DatabaseManager *m_databaseManager = nullptr;
};
