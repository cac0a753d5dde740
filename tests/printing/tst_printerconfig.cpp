// PrinterConfig: setter validation and signals, and its row in the
// printer_settings table, kept across a restart.

#include "databasemanager.h"
#include "printerconfig.h"
#include "printerfamily.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Checks how PrinterConfig guards its values and how they travel to and from the database. One
// DatabaseManager is opened for the whole run, and the table is emptied before each test and data
// row, because a PrinterConfig loads the global row as soon as it is given its database. Rows are
// keyed by event id, with -1 for the global settings. Instances without a database show the
// setters, defaults and family rule; those with one save or load a row and report the outcome
// through settingsSaved and settingsLoaded.
class TestPrinterConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void setters_data();
    void setters();
    void resetOnFreshInstanceIsSilent();
    void familyRule_data();
    void familyRule();
    void toStringShowsValues();
    void withoutDatabase();
    void survivesRestart();
    void saveTwiceKeepsOneRow();
    void perEventRowsAndMissingRow();
    void loadTakesStoredValuesAsTheyAre();

private:
    DatabaseManager *openedDatabase() { return m_database.get(); }
    int rowCount(int eventId);

    // Declared before m_database so that it is destroyed after it: the database file lies in this
    // folder.
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
};

void TestPrinterConfig::initTestCase()
{
    // The real database: it opens the default connection and creates the
    // printer_settings table the configuration writes to.
    m_database = std::make_unique<DatabaseManager>();
    QVERIFY(m_database->initialize(m_dir.filePath("photobooth.db")));
}

void TestPrinterConfig::init()
{
    // Without a connection name the query uses the default connection, which initTestCase() has
    // opened through the manager.
    QSqlQuery query;
    QVERIFY(query.exec("DELETE FROM printer_settings"));
}

void TestPrinterConfig::cleanupTestCase()
{
    m_database.reset();
}

int TestPrinterConfig::rowCount(int eventId)
{
    QSqlQuery query;
    query.prepare("SELECT COUNT(*) FROM printer_settings WHERE event_id = ?");
    query.addBindValue(eventId);
    // Returns -1 when the query fails, so a broken query cannot pass for an empty table.
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The start value is set before counting begins, then the input is set; stored is both the value
// the property must have afterwards and the one its signal must carry.
void TestPrinterConfig::setters_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("signalCount");

    const QString copies = QStringLiteral("printCopies");
    // Copies are clamped to 1..10, so out-of-range input is corrected, not refused.
    QTest::newRow("copies 0 -> 1") << copies << QVariant(3) << QVariant(0) << QVariant(1) << 1;
    QTest::newRow("copies -5 -> 1") << copies << QVariant(3) << QVariant(-5) << QVariant(1) << 1;
    QTest::newRow("copies 25 -> 10") << copies << QVariant(1) << QVariant(25) << QVariant(10) << 1;
    QTest::newRow("copies unchanged") << copies << QVariant(3) << QVariant(3) << QVariant(3) << 0;
    // The comparison comes after the clamping: -2 becomes 1, which is already the value, so there
    // is no signal.
    QTest::newRow("clamped to same") << copies << QVariant(1) << QVariant(-2) << QVariant(1) << 0;
    QTest::newRow("mode lower case")
        << "printMode" << QVariant("Color") << QVariant("color") << QVariant("Color") << 0;
    // Text that is no known mode falls back to Color even when another mode was set.
    QTest::newRow("mode bad from BW")
        << "printMode" << QVariant("BlackWhite") << QVariant("") << QVariant("Color") << 1;
    QTest::newRow("mode BW") << "printMode" << QVariant("Color") << QVariant("BlackWhite")
                             << QVariant("BlackWhite") << 1;
    QTest::newRow("resolution 300")
        << "resolution" << QVariant("600dpi") << QVariant("300dpi") << QVariant("300dpi") << 1;
    // Resolution works the other way: text that does not match a known value exactly, capitals
    // included, leaves the current one in place.
    QTest::newRow("resolution capitals refused")
        << "resolution" << QVariant("300dpi") << QVariant("600DPI") << QVariant("300dpi") << 0;
    QTest::newRow("resolution other refused")
        << "resolution" << QVariant("600dpi") << QVariant("1200dpi") << QVariant("600dpi") << 0;
    QTest::newRow("printer empty accepted")
        << "selectedPrinter" << QVariant("DS-RX1") << QVariant("") << QVariant("") << 1;
    QTest::newRow("cut off") << "cutMode" << QVariant(true) << QVariant(false) << QVariant(false)
                             << 1;
}

void TestPrinterConfig::setters()
{
    QFETCH(QString, property);
    QFETCH(QVariant, start);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    QFETCH(int, signalCount);

    PrinterConfig config;
    const QByteArray name = property.toLatin1();
    // setProperty() returns true for a declared property even if the setter then clamps or refuses
    // the value, so this catches a misspelled name or a wrong type, not a refusal.
    QVERIFY(config.setProperty(name, start));
    const QMetaProperty meta =
        config.metaObject()->property(config.metaObject()->indexOfProperty(name));
    // Created after the start value was set, so that change is not counted. The notify signal is
    // looked up through the property, which lets one test body serve all rows.
    QSignalSpy spy(&config, meta.notifySignal());
    QVERIFY(config.setProperty(name, input));
    QCOMPARE(config.property(name), stored);
    QCOMPARE(spy.count(), signalCount);
    if (signalCount)
        QCOMPARE(spy.at(0).at(0), stored);
}

void TestPrinterConfig::resetOnFreshInstanceIsSilent()
{
    PrinterConfig config;
    QSignalSpy printer(&config, &PrinterConfig::selectedPrinterChanged);
    QSignalSpy resolution(&config, &PrinterConfig::resolutionChanged);
    QSignalSpy cut(&config, &PrinterConfig::cutModeChanged);
    config.resetToDefaults();
    QCOMPARE(printer.count() + resolution.count() + cut.count(), 0);

    config.setResolution("300dpi");
    config.setCutMode(false);
    config.resetToDefaults();
    // Two each: one for leaving the default and one for the reset going back to it, which also
    // shows that cut is on by default.
    QCOMPARE(resolution.count(), 2);
    QCOMPARE(cut.count(), 2);
    QCOMPARE(config.resolution(), QStringLiteral("600dpi"));
}

// A name belongs to a family when the letters QW or L stand before 410 or 8050 with nothing, a
// space or a hyphen between them, in either case.
void TestPrinterConfig::familyRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<bool>("l8050");
    QTest::newRow("QW410") << "DS-QW410" << true << false;
    QTest::newRow("QW-410") << "QW-410 #2" << true << false;
    QTest::newRow("lower case qw410") << "qw410" << true << false;
    // The underscore before qw ends the word ahead of it, unlike the X in XL8050 below, which
    // makes the L part of a longer word.
    QTest::newRow("spaces and underscores") << "ds_qw 410" << true << false;
    QTest::newRow("space between letters and digits") << "qw 410" << true << false;
    QTest::newRow("maker before the model") << "DNP QW-410 (USB)" << true << false;
    QTest::newRow("mixed case, hyphen") << "Qw-410" << true << false;
    QTest::newRow("punctuation inside the number") << "QW-4.10" << false << false;
    QTest::newRow("RX1") << "DS-RX1" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("L-8050") << "l-8050" << false << true;
    QTest::newRow("L 8050 after the maker") << "EPSON L 8050 Series" << false << true;
    QTest::newRow("both families") << "QW410/L8050" << true << true;
    // Digits alone never name a family, whatever surrounds them.
    QTest::newRow("address holding 4.10") << "DS-RX1 on 192.168.4.10" << false << false;
    QTest::newRow("driver version 4.1.0") << "RX1 driver v4.1.0" << false << false;
    QTest::newRow("address holding 80.50") << "DS-RX1 10.0.80.50" << false << false;
    QTest::newRow("bare number 410") << "Printer 410" << false << false;
    QTest::newRow("410 inside a model number") << "XP-4105" << false << false;
    QTest::newRow("longer number after QW") << "QW4100" << false << false;
    QTest::newRow("8050 inside a word") << "XL8050" << false << false;
}

// One rule for every caller: the namespace, the configuration's published
// flag for the selected printer and its invokable test for any name agree.
void TestPrinterConfig::familyRule()
{
    QFETCH(QString, name);
    QFETCH(bool, qw410);
    QFETCH(bool, l8050);
    QCOMPARE(PrinterFamily::isQw410(name), qw410);
    QCOMPARE(PrinterFamily::isL8050(name), l8050);
    const PrinterFamily::Families families = PrinterFamily::of(name);
    QCOMPARE(families.testFlag(PrinterFamily::Qw410), qw410);
    QCOMPARE(families.testFlag(PrinterFamily::L8050), l8050);
    QCOMPARE(!families, !qw410 && !l8050);
    PrinterConfig config;
    // Asked while DS-RX1 is still selected, so the answer must come from the argument.
    QCOMPARE(config.isQw410Printer(name), qw410);
    config.setSelectedPrinter(name);
    QCOMPARE(config.qw410Family(), qw410);
    QCOMPARE(config.property("qw410Family").toBool(), qw410);
}

void TestPrinterConfig::toStringShowsValues()
{
    PrinterConfig config;
    // This also pins the defaults of a fresh instance, since nothing has been set.
    QCOMPARE(config.toString(),
             QStringLiteral("PrinterConfig{printer=DS-RX1, copies=1, mode=Color, "
                            "resolution=600dpi, cutMode=ON}"));
}

void TestPrinterConfig::withoutDatabase()
{
    PrinterConfig config;
    QSignalSpy saved(&config, &PrinterConfig::settingsSaved);
    QSignalSpy loaded(&config, &PrinterConfig::settingsLoaded);
    config.saveGlobal();
    config.loadGlobal();
    // Both signals arrive before the calls return, so they can be read without waiting.
    QCOMPARE(saved.at(0).at(0).toBool(), false);
    QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Database manager not available"));
    QCOMPARE(loaded.at(0).at(1).toString(), QStringLiteral("Database manager not available"));
    // The database is open in this process, so a row would show that the configuration had written
    // around its missing manager.
    QCOMPARE(rowCount(-1), 0);
}

void TestPrinterConfig::survivesRestart()
{
    {
        PrinterConfig config;
        config.setDatabaseManager(openedDatabase());
        // None of these values is a default, so a match after the restart cannot come from the
        // constructor.
        config.setSelectedPrinter("DNP QW-410");
        config.setPrintCopies(4);
        config.setPrintMode("BlackWhite");
        config.setResolution("300dpi");
        config.setCutMode(false);
        QSignalSpy saved(&config, &PrinterConfig::settingsSaved);
        config.saveGlobal();
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Printer settings saved (Global)"));
    }
    // The next start: a fresh instance reads the saved row as soon as it has
    // its database, before anything else reads it, and emits no change signal.
    PrinterConfig restarted;
    // Attached before the database is handed over, because that call does the loading.
    QSignalSpy printer(&restarted, &PrinterConfig::selectedPrinterChanged);
    restarted.setDatabaseManager(openedDatabase());
    QCOMPARE(restarted.selectedPrinter(), QStringLiteral("DNP QW-410"));
    QCOMPARE(restarted.printCopies(), 4);
    QCOMPARE(restarted.printMode(), QStringLiteral("BlackWhite"));
    QCOMPARE(restarted.resolution(), QStringLiteral("300dpi"));
    QCOMPARE(restarted.cutMode(), false);
    QCOMPARE(printer.count(), 0);
}

void TestPrinterConfig::saveTwiceKeepsOneRow()
{
    PrinterConfig config;
    config.setDatabaseManager(openedDatabase());
    config.saveGlobal();
    // A second save for the same event id replaces the row: the count stays 1 and the later name
    // wins.
    config.setSelectedPrinter("Second");
    config.saveGlobal();
    QCOMPARE(rowCount(-1), 1);
    PrinterConfig other;
    other.setDatabaseManager(openedDatabase());
    QCOMPARE(other.selectedPrinter(), QStringLiteral("Second"));
}

void TestPrinterConfig::perEventRowsAndMissingRow()
{
    PrinterConfig config;
    config.setDatabaseManager(openedDatabase());
    QSignalSpy saved(&config, &PrinterConfig::settingsSaved);
    QSignalSpy loaded(&config, &PrinterConfig::settingsLoaded);
    config.setPrintCopies(7);
    config.saveToDatabase(12);
    QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Printer settings saved (12)"));
    config.setPrintCopies(2);
    // Only event 12 has a row. A missing global row still reports success and leaves the values
    // alone: copies stay at 2.
    config.loadGlobal();
    QCOMPARE(loaded.last().at(0).toBool(), true);
    QCOMPARE(loaded.last().at(1).toString(),
             QStringLiteral("No saved settings found, using defaults (Global)"));
    QCOMPARE(config.printCopies(), 2);
    config.loadFromDatabase(12);
    QCOMPARE(loaded.last().at(1).toString(), QStringLiteral("Printer settings loaded (12)"));
    QCOMPARE(config.printCopies(), 7);
}

void TestPrinterConfig::loadTakesStoredValuesAsTheyAre()
{
    QSqlQuery query;
    // Written with SQL because the setters would turn 0 into 1 and Sepia into Color and refuse
    // 150dpi; loading does not pass through those checks.
    QVERIFY(query.exec("INSERT INTO printer_settings (event_id, printer_name, print_copies, "
                       "print_mode, resolution, cut_mode) VALUES (-1, 'X', 0, 'Sepia', "
                       "'150dpi', 2)"));
    PrinterConfig config;
    config.setDatabaseManager(openedDatabase());
    QCOMPARE(config.printCopies(), 0);
    QCOMPARE(config.printMode(), QStringLiteral("Sepia"));
    QCOMPARE(config.resolution(), QStringLiteral("150dpi"));
    QCOMPARE(config.cutMode(), false); // only 1 means on
}

QTEST_GUILESS_MAIN(TestPrinterConfig)
#include "tst_printerconfig.moc"
