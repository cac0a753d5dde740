// The printer list, switching, the rescue search and printing from a
// configuration, against the simulated spooler.

#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// How long a test waits for the event it needs. Generous: a print renders and
// writes files on a worker thread, which on a loaded machine takes seconds.
constexpr int kEventWaitMs = 60000;

// Runs PrinterManager against a simulated spooler whose installed printers, faults and printed
// documents the tests control and inspect. Each test or data row gets a new spooler from init()
// and builds its own manager on it. Operations that work in the background are watched through
// signal spies, attached before the call and waited for in the event loop; printImageWithDevmode()
// and the folder operations finish before they return and are checked at once. The stored
// documents then show which printer got the sheet and with which settings.
class TestPrinterSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void physicalPrintersOnly();
    void refreshAndSwitch();
    void rescueFindsReadyPrinter();
    void rescueOutcomes_data();
    void rescueOutcomes();
    void rescueKeepsThePrinterFamily_data();
    void rescueKeepsThePrinterFamily();
    void printFromConfiguration_data();
    void printFromConfiguration();
    void sideOperations();

private:
    // Status 0 with the default driver stands for a ready physical printer; a test names just what
    // it wants to differ.
    SimulatedSpooler::Printer printer(const QString &name, quint32 status = 0,
                                      const QString &driver = QStringLiteral("Photo Driver"));

    QTemporaryDir m_dir;
    QString m_sheet;
    // Shared with the manager, so printers and faults can be changed after the manager has been
    // built.
    std::shared_ptr<SimulatedSpooler> m_spooler;
};

void TestPrinterSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No library exists at this path, so a real one on the machine cannot affect the run. It is
    // set here, before the first manager is built.
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
    m_sheet = m_dir.filePath("sheet.png");
    makeTestSheet(300, 450).save(m_sheet);
}

void TestPrinterSearch::init()
{
    // This runs for each data row too, so the printer list and the documents start over; the
    // document counts below depend on that.
    m_spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath("spool"));
}

SimulatedSpooler::Printer TestPrinterSearch::printer(const QString &name, quint32 status,
                                                     const QString &driver)
{
    SimulatedSpooler::Printer p;
    p.name = name;
    p.driver = driver;
    p.status = status;
    return p;
}

void TestPrinterSearch::physicalPrintersOnly()
{
    // The virtual ones are recognised by name or driver and regardless of case: Studio drops out
    // because of its XPS driver, pdf writer because of its name. The rest keep the spooler's
    // order.
    m_spooler->setPrinters({printer("Microsoft Print to PDF"), printer("pdf writer"),
                            printer("DS-RX1", 0, "DNP DS-RX1"),
                            printer("Studio", 0, "XPS Card Printer"), printer("Cloud Printer"),
                            printer("FAX room"), printer("DNP QW-410")});
    PrinterManager manager(m_spooler);
    QCOMPARE(manager.getAvailablePrinters(), QStringList({"DS-RX1", "DNP QW-410"}));
    // A failed enumeration looks the same to the caller as an empty list.
    m_spooler->setEnumerationFails(true);
    QCOMPARE(manager.getAvailablePrinters(), QStringList());
}

void TestPrinterSearch::refreshAndSwitch()
{
    m_spooler->setPrinters({printer("DS-RX1"), printer("DNP QW-410")});
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy lists(&manager, &PrinterManager::printerListReady);
    manager.refreshPrinterListAsync();
    // Asked twice in a row, the manager answers twice; the requests are not merged.
    manager.refreshPrinterListAsync();
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 2, kEventWaitMs);
    QCOMPARE(lists.at(0).at(0).toStringList(), QStringList({"DS-RX1", "DNP QW-410"}));

    QSignalSpy started(&manager, &PrinterManager::printerSwitchStarted);
    QSignalSpy finished(&manager, &PrinterManager::printerSwitchFinished);
    QSignalSpy changed(&config, &PrinterConfig::selectedPrinterChanged);
    manager.switchPrinterAsync("DNP QW-410");
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 0); // arrives after the call has returned
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kEventWaitMs);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Đã chuyển sang: DNP QW-410"));
    QCOMPARE(config.selectedPrinter(), QStringLiteral("DNP QW-410"));
    QCOMPARE(changed.count(), 1);
    // Switching to the printer already selected still reports an end, so a waiting caller is
    // released, but the configuration does not signal again.
    manager.switchPrinterAsync("DNP QW-410");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kEventWaitMs);
    QCOMPARE(changed.count(), 1);
}

void TestPrinterSearch::rescueFindsReadyPrinter()
{
    // Broken and Jammed are turned down for their status bits, Spare has none. DS-RX1, the
    // configured default, is in no flagged family, and neither are these names, so the family rule
    // lets them pass.
    m_spooler->setPrinters({printer("Broken", 0x80), printer("Jammed", 0x2), printer("Spare")});
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy started(&manager, &PrinterManager::autoPrintScanStarted);
    QSignalSpy progress(&manager, &PrinterManager::autoPrintScanProgress);
    QSignalSpy finished(&manager, &PrinterManager::autoPrintScanFinished);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);

    manager.autoFindAndPrint(m_sheet, 2, true, 300);
    QCOMPARE(started.count(), 1);
    // The event loop has not run since the first call, so that search is still open. Had this one
    // been taken instead, the checks below would see 5 copies and no cut.
    manager.autoFindAndPrint(m_sheet, 5, false, 300); // one search at a time
    QCOMPARE(started.count(), 1);
    QVERIFY(printed.wait(kEventWaitMs));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Spare"));
    QCOMPARE(printed.count(), 1);
    QCOMPARE(printed.at(0).at(1).toString(), QStringLiteral("Đã in thành công qua máy: Spare"));
    QStringList texts;
    for (const QList<QVariant> &args : progress)
        texts << args.at(0).toString();
    // One text for each printer checked, in list order, and a last one for the send.
    QCOMPARE(texts, QStringList({"Đang kiểm tra: Broken", "Đang kiểm tra: Jammed",
                                 "Đang kiểm tra: Spare", "Đang gửi lệnh in tới: Spare"}));
    QCOMPARE(config.selectedPrinter(), QStringLiteral("Spare"));
    const QList<QJsonObject> docs = m_spooler->documents();
    QCOMPARE(docs.size(), 2); // copies are sheets here, no conversion
    QCOMPARE(docs.at(1).value("document").toString(), QStringLiteral("AutoScan Print 2"));
    QCOMPARE(docs.at(0).value("cut").toBool(), true);

    // The next print request goes to the printer that was found.
    QSignalSpy next(&manager, &PrinterManager::printFinished);
    manager.printImageWithSettings(m_sheet, 1, "6x4", 100, false, false);
    QVERIFY(next.wait(kEventWaitMs));
    QCOMPARE(m_spooler->documents().last().value("printer").toString(), QStringLiteral("Spare"));
}

void TestPrinterSearch::rescueOutcomes_data()
{
    QTest::addColumn<QList<SimulatedSpooler::Printer>>("printers");
    // Holds "sheet" or "url", a keyword that rescueOutcomes() turns into the path it passes on.
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("message");
    // One text for each printer checked plus one when a print is sent.
    QTest::addColumn<int>("progressTexts");

    SimulatedSpooler::Printer failing;
    failing.name = "First";
    failing.failAt = "draw";
    SimulatedSpooler::Printer second;
    second.name = "Second";
    SimulatedSpooler::Printer offline;
    offline.name = "Offline";
    // The status stays at its default here; the attribute bit alone makes the printer count as
    // offline.
    offline.attributes = 0x400;
    SimulatedSpooler::Printer virtualOnly;
    virtualOnly.name = "Microsoft XPS Document Writer";

    QTest::newRow("none installed") << QList<SimulatedSpooler::Printer>{} << "sheet"
                                    << "Không tìm thấy driver máy in nào được cài đặt." << 0;
    // Virtual printers are dropped before the search, so the outcome equals that of an empty
    // system.
    QTest::newRow("only virtual") << QList<SimulatedSpooler::Printer>{virtualOnly} << "sheet"
                                  << "Không tìm thấy driver máy in nào được cài đặt." << 0;
    QTest::newRow("all offline") << QList<SimulatedSpooler::Printer>{offline, offline} << "sheet"
                                 << "Không thể kết nối với bất kỳ máy in nào." << 2;
    // A copy that is not drawn is a failed print; the next printer is not tried.
    QTest::newRow("first ready fails")
        << QList<SimulatedSpooler::Printer>{failing, second} << "sheet"
        << "Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại." << 2;
    // One check and one send make 2 here as well: the path is found unusable only after a printer
    // has been chosen.
    QTest::newRow("url is not a path")
        << QList<SimulatedSpooler::Printer>{second} << "url"
        << "Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại." << 2;
}

void TestPrinterSearch::rescueOutcomes()
{
    QFETCH(QList<SimulatedSpooler::Printer>, printers);
    QFETCH(QString, image);
    QFETCH(QString, message);
    QFETCH(int, progressTexts);

    m_spooler->setPrinters(printers);
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy progress(&manager, &PrinterManager::autoPrintScanProgress);
    QSignalSpy finished(&manager, &PrinterManager::autoPrintScanFinished);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);
    // autoFindAndPrint() takes a plain path; the text of a file URL is not converted and the print
    // fails.
    const QString path = image == "url" ? QUrl::fromLocalFile(m_sheet).toString() : m_sheet;
    manager.autoFindAndPrint(path, 1, false, 300);
    QVERIFY(printed.wait(kEventWaitMs));
    QCOMPARE(printed.at(0).at(0).toBool(), false);
    QCOMPARE(printed.at(0).at(1).toString(), message);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // On failure the second argument, which otherwise names the printer, is empty.
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(progress.count(), progressTexts);
    QCOMPARE(config.selectedPrinter(), QStringLiteral("DS-RX1"));
    // The search is over: a new one is accepted.
    QSignalSpy started(&manager, &PrinterManager::autoPrintScanStarted);
    manager.autoFindAndPrint(m_sheet, 0, false, 300);
    QCOMPARE(started.count(), 1);
    // Waits for the second search to end as well, so the manager is not destroyed in the middle of
    // it.
    QVERIFY(printed.wait(kEventWaitMs));
}

void TestPrinterSearch::rescueKeepsThePrinterFamily_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen"); // "" when the search fails
    QTest::addColumn<QStringList>("examined");

    // A printer of another family is passed over before it is checked: A-QW410 is ready and first,
    // yet no progress text names it.
    QTest::newRow("RX1 sheet passes a ready QW410")
        << "DS-RX1" << QStringList{"A-QW410", "DS-RX1 spare"} << "DS-RX1 spare"
        << QStringList{"DS-RX1 spare"};
    // Printers are installed but none fits, so the result is the cannot-connect message and not
    // the one for missing drivers.
    QTest::newRow("only another family is ready")
        << "DS-RX1" << QStringList{"A-QW410", "EPSON L8050"} << "" << QStringList{};
    QTest::newRow("QW410 sheet finds a QW-410")
        << "DNP QW410" << QStringList{"DS-RX1", "qw-410 spare"} << "qw-410 spare"
        << QStringList{"qw-410 spare"};
    QTest::newRow("QW410 sheet never goes to an RX1")
        << "DNP QW410" << QStringList{"DS-RX1"} << "" << QStringList{};
    // The 4.10 in the address is not read as QW410, so the name counts like DS-RX1 itself.
    QTest::newRow("digits of an address name no family")
        << "DS-RX1" << QStringList{"DS-RX1 on 192.168.4.10"} << "DS-RX1 on 192.168.4.10"
        << QStringList{"DS-RX1 on 192.168.4.10"};
}

// After a failed print the search only takes a printer of the family the
// sheet was composed for, so the booth never prints a QW410 sheet on an RX1
// (or the reverse) and never switches its printer to another family.
void TestPrinterSearch::rescueKeepsThePrinterFamily()
{
    QFETCH(QString, configured);
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    QFETCH(QStringList, examined);

    QList<SimulatedSpooler::Printer> printers;
    // Status 0 throughout, so readiness does not decide these rows, the family does.
    for (const QString &name : installed)
        printers << printer(name);
    m_spooler->setPrinters(printers);
    PrinterConfig config;
    config.setSelectedPrinter(configured);
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy progress(&manager, &PrinterManager::autoPrintScanProgress);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);
    manager.autoFindAndPrint(m_sheet, 1, true, 300);
    QVERIFY(printed.wait(kEventWaitMs));
    QStringList texts;
    for (const QList<QVariant> &args : progress)
        texts << args.at(0).toString();
    QStringList expectedTexts;
    for (const QString &name : examined)
        expectedTexts << QStringLiteral("Đang kiểm tra: ") + name;
    if (!chosen.isEmpty())
        expectedTexts << QStringLiteral("Đang gửi lệnh in tới: ") + chosen;
    QCOMPARE(texts, expectedTexts);
    if (chosen.isEmpty()) {
        QCOMPARE(printed.at(0).at(0).toBool(), false);
        QCOMPARE(printed.at(0).at(1).toString(),
                 QStringLiteral("Không thể kết nối với bất kỳ máy in nào."));
        // A search that finds nothing must leave both the selection and the queue untouched.
        QCOMPARE(config.selectedPrinter(), configured);
        QVERIFY(m_spooler->documents().isEmpty());
    } else {
        QCOMPARE(printed.at(0).at(1).toString(),
                 QStringLiteral("Đã in thành công qua máy: %1").arg(chosen));
        QCOMPARE(config.selectedPrinter(), chosen);
        QCOMPARE(m_spooler->documents().size(), 1);
        QCOMPARE(m_spooler->documents().at(0).value("printer").toString(), chosen);
    }
}

void TestPrinterSearch::printFromConfiguration_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("orientation");

    // With cut on, the driver record asks for portrait and without it for landscape; on the
    // inverted DS-RX1 driver the portrait setting means a landscape page.
    QTest::newRow("cut: portrait setting") << true << 3 << "portrait";
    QTest::newRow("no cut: landscape setting") << false << 1 << "landscape";
}

void TestPrinterSearch::printFromConfiguration()
{
    QFETCH(bool, cut);
    QFETCH(int, copies);
    QFETCH(QString, orientation);

    m_spooler->setPrinters({printer("DS-RX1")});
    PrinterConfig config;
    config.setCutMode(cut);
    config.setPrintCopies(copies);
    PrinterManager manager(m_spooler);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);
    // The configuration is passed in and not attached to the manager. The call prints before it
    // returns, so the spy is read at once.
    QVERIFY(manager.printImageWithDevmode(m_sheet, &config));
    QCOMPARE(printed.count(), 1);
    QCOMPARE(printed.at(0).at(1).toString(), QStringLiteral("Printed %1 copies").arg(copies));
    const QList<QJsonObject> docs = m_spooler->documents();
    QCOMPARE(docs.size(), copies);
    // Copies are separate documents here, numbered from 1, and each carries the same orientation
    // and cut setting.
    for (int i = 0; i < copies; ++i) {
        QCOMPARE(docs.at(i).value("document").toString(),
                 QStringLiteral("DNP Print - Copy %1").arg(i + 1));
        QCOMPARE(docs.at(i).value("orientation").toString(), orientation);
        QCOMPARE(docs.at(i).value("cut").toBool(), cut);
    }

    printed.clear();
    QVERIFY(!manager.printImageWithDevmode(m_sheet, nullptr));
    QCOMPARE(printed.at(0).at(1).toString(), QStringLiteral("Invalid printer configuration"));
    // A file URL is refused here too, and the message repeats the text as it was given.
    QVERIFY(!manager.printImageWithDevmode(QUrl::fromLocalFile(m_sheet).toString(), &config));
    QCOMPARE(printed.at(1).at(1).toString(), QStringLiteral("Print failed: Image file not found: ")
                                                 + QUrl::fromLocalFile(m_sheet).toString());
}

void TestPrinterSearch::sideOperations()
{
    PrinterManager manager(m_spooler);
    QSignalSpy printed(&manager, &PrinterManager::printFinished);

    // Rotated copies: beside an event's Final folder, or in the collage's own folder.
    QDir().mkpath(m_dir.filePath("Event/Final"));
    const QString collage = m_dir.filePath("Event/Final/collage.jpg");
    QVERIFY(makeTestSheet(30, 20).save(collage));
    // The picture is given as a path and the collage as a URL. The collage lies in Final, so the
    // copy goes to printout next to Final, not inside it.
    const QString url = manager.rotateAndSaveImage(m_sheet, 90,
                                                   QUrl::fromLocalFile(collage).toString());
    QVERIFY(url.startsWith("file:"));
    const QString rotated = QUrl(url).toLocalFile();
    QCOMPARE(QFileInfo(rotated).absolutePath(), m_dir.filePath("Event/printout"));
    QCOMPARE(QImage(rotated).size(), QSize(450, 300));
    QCOMPARE(manager.rotateAndSaveImage(m_dir.filePath("missing.png"), 90), QString());

    // Copies into the working folder's "printout".
    QDir::setCurrent(m_dir.path());
    // The target is relative to the process's current folder, set just above, so this printout
    // folder is not the one under Event.
    QVERIFY(manager.saveToPrintoutFolder(m_sheet, 2));
    QCOMPARE(printed.last().at(1).toString(), QStringLiteral("Saved 2 copies to printout folder"));
    QCOMPARE(QDir(m_dir.filePath("printout")).entryList({"print_*.png"}, QDir::Files).size(), 2);
    QVERIFY(!manager.saveToPrintoutFolder(QUrl::fromLocalFile(m_sheet).toString(), 1));
    QVERIFY(printed.last().at(1).toString().startsWith("Save failed: Source image not found: "));

    // The test print goes through the selected back-end: a queue the
    // spooler does not know fails once, with the name; a known one gets the
    // page in the spool folder and only a success.
    PrinterConfig config;
    config.setSelectedPrinter("No Such Queue");
    manager.setPrinterConfig(&config);
    m_spooler->clearDocuments();
    printed.clear();
    manager.printImage(m_sheet, 1, "6x8");
    QTRY_COMPARE_WITH_TIMEOUT(printed.count(), 1, kEventWaitMs);
    QCOMPARE(printed.last().at(0).toBool(), false);
    QCOMPARE(printed.last().at(1).toString(),
             QStringLiteral("Máy in 'No Such Queue' không sẵn sàng (offline)"));
    QVERIFY(m_spooler->documents().isEmpty());

    // One document that the spooler prints as many times as asked, on the
    // chosen paper, the card fitted into the page undistorted.
    m_spooler->setPrinters({printer("DS-RX1")});
    // The manager holds on to the configuration, so changing it takes effect without attaching it
    // again.
    config.setSelectedPrinter("DS-RX1");
    config.setCutMode(true);
    config.setResolution("300dpi");
    struct Case
    {
        int copies;
        QString pageSize;
        QSize page;
    };
    // At 300 dpi 4x6 is 1200 by 1800 pixels and 6x8 is 1800 by 2400. The third name ends in a
    // blank, so it is not recognised and gets the 4x6 page.
    const QList<Case> cases = {{2, "4x6", QSize(1200, 1800)},
                               {3, "6x8", QSize(1800, 2400)},
                               {1, "6x8 ", QSize(1200, 1800)}};
    for (const Case &c : cases) {
        m_spooler->clearDocuments();
        printed.clear();
        // printImage() accepts a file URL, unlike autoFindAndPrint() and printImageWithDevmode().
        manager.printImage(QUrl::fromLocalFile(m_sheet).toString(), c.copies, c.pageSize);
        QTRY_COMPARE_WITH_TIMEOUT(printed.count(), 1, kEventWaitMs);
        QCOMPARE(printed.last().at(0).toBool(), true);
        QCOMPARE(printed.last().at(1).toString(), QStringLiteral("Sent to Printer"));
        QCOMPARE(m_spooler->documents().size(), 1);
        const QJsonObject doc = m_spooler->documents().at(0);
        QCOMPARE(doc.value("printer").toString(), QStringLiteral("DS-RX1"));
        QCOMPARE(doc.value("cut").toBool(), true);
        QCOMPARE(doc.value("copies").toInt(), c.copies);
        const QJsonObject size = doc.value("pageSize").toObject();
        QCOMPARE(QSize(size.value("width").toInt(), size.value("height").toInt()), c.page);
        const QString page = doc.value("page").toString();
        QVERIFY2(page.startsWith(m_spooler->outputDir()) && !QImage(page).isNull(),
                 qPrintable(page));
        // the sheet's aspect survives: the drawn rectangle has the picture's
        const QJsonObject drawn = doc.value("destination").toObject();
        const QSize picture = QImage(m_sheet).size();
        // For the 300 by 450 sheet the ratio is 0.667; filling the height of an 1800 by 2400 page,
        // it would be 1600 wide. The tolerance leaves room for rounding to whole pixels.
        QVERIFY(qAbs(drawn.value("width").toDouble() / drawn.value("height").toDouble()
                     - double(picture.width()) / picture.height())
                < 0.01);
    }

    // The refusal comes after the command has returned, with its identity.
    printed.clear();
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const int refused = manager.printImage(m_dir.filePath("missing.png"), 1, "6x8");
    QVERIFY(refused > 0);
    // Nothing has been reported yet although the file is missing: the id must reach the caller
    // first, or it could not match the outcome to its request.
    QCOMPARE(printed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(printed.count(), 1, kEventWaitMs);
    QVERIFY(printed.last().at(1).toString().startsWith("Image file not found: "));
    QCOMPARE(outcomes.last().at(0).toInt(), refused);

    // Without a widget application there is no file dialog to show.
    QCOMPARE(manager.browseForImage(), QString());
}

// QTEST_MAIN chooses the application class by the Qt modules enabled for the build; with Widgets
// enabled it would be a QApplication, and the browseForImage() check above would lose its premise.
QTEST_MAIN(TestPrinterSearch)
#include "tst_printersearch.moc"
