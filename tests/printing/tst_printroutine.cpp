// The spooler print routine and the print jobs against the simulated spooler:
// page size and orientation per printer family, rotation, margin bands, cut
// word, copies and sheets, print records and every failure reported as one.

#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Drives the real PrinterManager against a SimulatedSpooler, which records each finished document
// as a JSON object with its settings and a page image. A test writes or builds a coloured test
// sheet, prints it, then compares the manager's signals, the recorded documents and the files left
// on disk with the expected values. printPreparedSheet has reported by the time it returns, so its
// tests attach their signal spy first; printImageWithSettings reports later through the event
// loop, so its tests call first and then wait. The temporary folder is shared by the whole run,
// while the spooler is replaced before each test row.
class TestPrintRoutine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void familyPages_data();
    void familyPages();
    void marginBands_data();
    void marginBands();
    void sheetsFromPhotos_data();
    void sheetsFromPhotos();
    void jobReturnsAtOnceAndReportsOnGuiThread();
    void missingImageFailsAtOnce();
    void readiness_data();
    void readiness();
    void failuresAreReported_data();
    void failuresAreReported();
    void printRecords();
    void pagesGoBeforeRecord();
    void handedOverSheetPrintsBeforeItsFiles_data();
    void handedOverSheetPrintsBeforeItsFiles();
    void unclaimedSheetFilesAreWritten();
    void driverWithoutCutWordStillPrints();
    void userRotation();

private:
    QString writeSheet(const QString &relativePath, int width, int height);
    QList<QJsonObject> waitForPrint(PrinterManager &manager, bool *success, QString *message);

    // Shared by all tests and rows of the run, so files from earlier rows are still there. Tests
    // that count records in a folder therefore need a folder of their own, such as one built from
    // the data tag or the failure name.
    QTemporaryDir m_dir;
    // Replaced by init() before every test function and data row. It is shared with the managers
    // built on it, and stays readable here after a manager is gone.
    std::shared_ptr<SimulatedSpooler> m_spooler;
};

// Runs once before everything else. The library path lies in a folder of the temporary directory
// that is not created, so the directory has to be valid before the variable is built from it. The
// variable is process-wide and stays set for all the tests.
void TestPrintRoutine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No status library: these tests are about the spooler side only.
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
}

// Qt Test calls this before every test function and again for every data row, so documents and
// injected faults don't carry over. The three printers cover the three families in the tables;
// tests that need a faulty or unknown printer replace the list with setPrinters.
void TestPrintRoutine::init()
{
    m_spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath("spool"));
    SimulatedSpooler::Printer rx1{"DS-RX1", "DS-RX1 Driver"};
    SimulatedSpooler::Printer qw{"DNP QW-410", "QW410 Driver"};
    SimulatedSpooler::Printer epson{"EPSON L8050 Series", "EPSON Driver"};
    m_spooler->setPrinters({rx1, qw, epson});
}

// Returns the absolute path below the temporary directory. The folders are made first because
// QImage::save does not create them. The sheet's colours are what the later pixel checks rely on:
// red marker near the top left, green top edge, magenta at the left, white at the right and
// bottom.
QString TestPrintRoutine::writeSheet(const QString &relativePath, int width, int height)
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeTestSheet(width, height).save(path, "PNG");
    return path;
}

// Waits for the next printFinished and returns the documents recorded by then. The spy is attached
// only here, after the print was requested, which works because printImageWithSettings reports
// through the event loop; a signal emitted before this call would be missed, so don't use it after
// printPreparedSheet.
QList<QJsonObject> TestPrintRoutine::waitForPrint(PrinterManager &manager, bool *success,
                                                  QString *message)
{
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    // On a timeout of 20 seconds success and message keep the values the caller gave them, so
    // callers must preset them to something their later checks reject.
    if (!spy.wait(20000))
        return {};
    *success = spy.at(0).at(0).toBool();
    *message = spy.at(0).at(1).toString();
    return m_spooler->documents();
}

// Each row gives a sheet and what should reach the spooler: the page size in pixels, whether the
// picture was turned on the way, and the orientation asked of the driver. The orientation is a
// separate column because it does not follow from the page shape in every family.
void TestPrintRoutine::familyPages_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("page");
    QTest::addColumn<bool>("turned"); // the picture arrives turned 90° clockwise
    QTest::addColumn<QString>("setting");

    // RX1/620S drivers are inverted: a portrait sheet asks for "landscape".
    QTest::newRow("RX1 cut sheet") << "DS-RX1" << QSize(1200, 1800) << true << 300
                                   << QSize(1200, 1800) << false << "landscape";
    QTest::newRow("RX1 no-cut landscape") << "DS-RX1" << QSize(1800, 1200) << false << 300
                                          << QSize(1800, 1200) << false << "portrait";
    // The sheet is 10 x 15 cm at 600 dpi (10 / 2.54 * 600 = 2362), while the page is 4 x 6 inches
    // (4 * 600 = 2400 by 3600). The picture therefore has to be scaled to the page, not placed at
    // its own size.
    QTest::newRow("RX1 cut at 600 dpi") << "DS-RX1" << QSize(2362, 3543) << true << 600
                                        << QSize(2400, 3600) << false << "landscape";
    QTest::newRow("QW410 cut (already turned)") << "DNP QW-410" << QSize(1200, 1800) << true << 300
                                                << QSize(1200, 1800) << false << "portrait";
    // This family prints on a portrait page, so 1800 x 1200 becomes 1200 x 1800 by a clockwise
    // turn. The rows before and after it start as portrait and must not be turned.
    QTest::newRow("QW410 no-cut landscape turns") << "DNP QW-410" << QSize(1800, 1200) << false
                                                  << 300 << QSize(1200, 1800) << true << "portrait";
    QTest::newRow("QW410 no-cut portrait") << "DNP QW-410" << QSize(1200, 1800) << false << 300
                                           << QSize(1200, 1800) << false << "portrait";
    // This family turns both shapes, and the driver setting follows the page after the turn: a
    // landscape sheet ends as a portrait page with "portrait", and the portrait sheet of the next
    // row ends as a landscape page with "landscape".
    QTest::newRow("L8050 landscape turns") << "EPSON L8050 Series" << QSize(1800, 1200) << false
                                           << 300 << QSize(1200, 1800) << true << "portrait";
    QTest::newRow("L8050 portrait turns") << "EPSON L8050 Series" << QSize(1200, 1800) << true
                                          << 300 << QSize(1800, 1200) << true << "landscape";
}

// Prints one copy per row and checks the recorded job field by field, then finds out from the red
// marker whether the picture itself was turned. Size alone would not show a turn in the wrong
// direction, since both directions give the same width and height.
void TestPrintRoutine::familyPages()
{
    QFETCH(QString, printer);
    QFETCH(QSize, sheet);
    QFETCH(bool, cut);
    QFETCH(int, dpi);
    QFETCH(QSize, page);
    QFETCH(bool, turned);
    QFETCH(QString, setting);

    const QString path = writeSheet(QStringLiteral("family/%1.png").arg(QTest::currentDataTag()),
                                    sheet.width(), sheet.height());
    PrinterManager manager(m_spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    QVERIFY(manager.printPreparedSheet(path, 1, cut, false, 0, dpi, printer));
    // No waiting here: printPreparedSheet does its work and emits the signal before it returns, so
    // the count must already be 1.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Print job sent: 1 copies"));

    const QList<QJsonObject> docs = m_spooler->documents();
    QCOMPARE(docs.size(), 1);
    const QJsonObject job = docs.first();
    QCOMPARE(job.value("printer").toString(), printer);
    QCOMPARE(job.value("document").toString(), QStringLiteral("APP Print - Copy 1"));
    QCOMPARE(job.value("cut").toBool(), cut);
    QCOMPARE(job.value("orientation").toString(), setting);
    QCOMPARE(job.value("quality").toInt(), dpi);
    const QImage png(job.value("page").toString());
    QCOMPARE(png.size(), page);

    // The red marker: top-left on the sheet, top-right once turned clockwise.
    const QPoint topLeft(png.width() / 5, png.height() / 5);
    const QPoint topRight(png.width() * 4 / 5, png.height() / 5);
    // Take a 1200 x 1800 page: the marker is looked for at (240, 360) when unturned and at (960,
    // 360) when turned. The other corner must not be red, so a page filled with red or a picture
    // turned the wrong way does not pass.
    QVERIFY(near(png.pixelColor(turned ? topRight : topLeft), Qt::red));
    QVERIFY(!near(png.pixelColor(turned ? topLeft : topRight), Qt::red));
}

// The expected widths are the millimetres converted to pixels and rounded to the nearest: 1.8 /
// 25.4 * 300 = 21.3 gives 21, 3 / 25.4 * 300 = 35.4 gives 35, and 1.8 mm at 600 dpi is 42.5 and
// gives 43. The top band has no column because its fill has the colour the sheet already shows at
// its top edge.
void TestPrintRoutine::marginBands_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("left"); // columns of edge colour at the left
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");

    // Portrait: 3 mm kept-edge band at the top, 1.8 mm at left and right.
    QTest::newRow("portrait 300 dpi") << "DS-RX1" << QSize(1200, 1800) << 300 << 21 << 21 << 0;
    // Landscape: 1.8 mm at top and bottom, 3 mm at the right.
    QTest::newRow("landscape 300 dpi") << "DS-RX1" << QSize(1800, 1200) << 300 << 0 << 35 << 21;
    QTest::newRow("portrait 600 dpi") << "DS-RX1" << QSize(2400, 3600) << 600 << 43 << 43 << 0;
    QTest::newRow("QW410 gets none") << "DNP QW-410" << QSize(1200, 1800) << 300 << 0 << 0 << 0;
}

// Looks for each band from both sides: one pixel in the middle of the band must be green, and one
// a few pixels further in must already show the picture. A band that is missing or clearly too
// wide fails one of the two.
void TestPrintRoutine::marginBands()
{
    QFETCH(QString, printer);
    QFETCH(QSize, sheet);
    QFETCH(int, dpi);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, bottom);

    const QString path = writeSheet(QStringLiteral("bands/%1.png").arg(QTest::currentDataTag()),
                                    sheet.width(), sheet.height());
    PrinterManager manager(m_spooler);
    QVERIFY(manager.printPreparedSheet(path, 1, false, false, 0, dpi, printer));
    const QImage png(m_spooler->documents().first().value("page").toString());
    // The bands lie within the page and do not enlarge it, so the page still has the size of the
    // sheet.
    QCOMPARE(png.size(), sheet);
    const int midY = png.height() / 2;
    // Bands are filled with the sheet's edge colour (its green top edge).
    if (left > 0) {
        // With left = 21 the band covers columns 0 to 20: column 10 is tested inside it and column
        // 24 beyond it. The gap of three columns keeps the second test clear of blending at the
        // border.
        QVERIFY(near(png.pixelColor(left / 2, midY), Qt::green));
        QVERIFY(near(png.pixelColor(left + 3, midY), Qt::magenta));
    } else {
        QVERIFY(near(png.pixelColor(2, midY), Qt::magenta));
    }
    if (right > 0) {
        // For a page 1800 wide and right = 35 the band starts at column 1765. The test reads
        // column 1800 - 17 - 1 = 1782 inside the band and column 1800 - 35 - 4 = 1761 in the
        // picture.
        QVERIFY(near(png.pixelColor(png.width() - right / 2 - 1, midY), Qt::green));
        QVERIFY(near(png.pixelColor(png.width() - right - 4, midY), Qt::white));
    } else {
        QVERIFY(near(png.pixelColor(png.width() - 2, midY), Qt::white));
    }
    if (bottom > 0)
        QVERIFY(near(png.pixelColor(png.width() / 2, png.height() - bottom / 2 - 1), Qt::green));
    else
        QVERIFY(near(png.pixelColor(png.width() / 2, png.height() - 2), Qt::white));
}

// With cutting on, a sheet holds as many photos as it has strips and a started sheet counts in
// full: 3 photos on two strips need 2 sheets, 4 photos on three strips also need 2. Without
// cutting, one sheet is printed per copy.
void TestPrintRoutine::sheetsFromPhotos_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("sheets");

    QTest::newRow("two strips: 3 photos") << "DS-RX1" << true << 3 << 2;
    QTest::newRow("two strips: 2 photos") << "DS-RX1" << true << 2 << 1;
    QTest::newRow("three strips: 4 photos") << "DNP QW-410" << true << 4 << 2;
    QTest::newRow("three strips: 3 photos") << "DNP QW-410" << true << 3 << 1;
    QTest::newRow("no cut: copies") << "DS-RX1" << false << 3 << 3;
    QTest::newRow("no photos") << "DS-RX1" << true << 0 << 0;
}

// Checks the count twice, first from the static sheetsFor and then from the documents a whole job
// produces, so the job can't use another rule than the function. The row without photos still has
// to report success, with 0 copies and no document.
void TestPrintRoutine::sheetsFromPhotos()
{
    QFETCH(QString, printer);
    QFETCH(bool, cut);
    QFETCH(int, photos);
    QFETCH(int, sheets);

    QCOMPARE(PrinterManager::sheetsFor(photos, cut, PrinterFamily::of(printer)), sheets);
    const QString path = writeSheet("sheets/sheet.png", 600, 900);
    // The manager is given a pointer to this object. It is declared before the manager so that it
    // is destroyed after it; keep that order.
    PrinterConfig config;
    config.setSelectedPrinter(printer);
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    // The image is passed as a file URL here, while other tests pass a plain path. The job has to
    // accept both forms.
    manager.printImageWithSettings(QUrl::fromLocalFile(path).toString(), photos, "6x4", 150, cut,
                                   false);
    bool success = false;
    QString message;
    const QList<QJsonObject> docs = waitForPrint(manager, &success, &message);
    QVERIFY(success);
    QCOMPARE(message, QStringLiteral("Print job sent: %1 copies").arg(sheets));
    QCOMPARE(docs.size(), sheets);
    // Documents are listed in printing order and their names count from 1, so document i must be
    // named copy i + 1. The cut setting has to be on each sheet of the job, not just on the first.
    for (int i = 0; i < docs.size(); ++i) {
        QCOMPARE(docs.at(i).value("document").toString(),
                 QStringLiteral("APP Print - Copy %1").arg(i + 1));
        QCOMPARE(docs.at(i).value("cut").toBool(), cut);
    }
}

// Queues two jobs back to back and shows that the calls don't block, that the outcome is emitted
// on the calling thread, that the event loop keeps turning meanwhile and that the jobs keep their
// order. The large 600 dpi sheet gives the work some length.
void TestPrintRoutine::jobReturnsAtOnceAndReportsOnGuiThread()
{
    const QString path = writeSheet("async/sheet.png", 2362, 3543);
    PrinterManager manager(m_spooler);
    QThread *reportedOn = nullptr;
    // The direct connection is what makes this check mean something: the lambda then runs on
    // whichever thread emits the signal. A queued or automatic connection would bring it to the
    // GUI thread first and hide a signal emitted elsewhere.
    connect(
        &manager, &PrinterManager::printFinished, this,
        [&reportedOn] { reportedOn = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    manager.printImageWithSettings(path, 4, "6x4", 600, true, false);
    manager.printImageWithSettings(path, 1, "6x4", 600, false, false);
    // Both calls returned before anything was printed; the GUI thread is free.
    QCOMPARE(spy.count(), 0);
    int ticks = 0;
    QTimer ticker;
    // QTRY_COMPARE runs the event loop while it waits, so the 5 ms timer can fire as long as
    // nothing blocks this thread. If the printing ran here in one piece, the ticks would stay at
    // 0.
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 30000);
    QCOMPARE(reportedOn, QThread::currentThread());
    QVERIFY(ticks > 0);
    // The two jobs ran one after the other, in order: 2 sheets, then 1.
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Print job sent: 2 copies"));
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("Print job sent: 1 copies"));
    // Four photos with cutting give 2 sheets and the single uncut copy gives 1, so the spooler
    // holds 3 documents.
    QCOMPARE(m_spooler->documents().size(), 3);
}

// A job whose image does not exist still gets an identity and an outcome. The outcome must arrive
// after the call has returned, because a caller can't match a job number it does not have yet.
void TestPrintRoutine::missingImageFailsAtOnce()
{
    PrinterManager manager(m_spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const QString missing = m_dir.filePath("nothing/here.jpg");
    const int first = manager.printImageWithSettings(QUrl::fromLocalFile(missing).toString(), 1,
                                                     "6x4", 300, true, false);
    // Refused without any print work, and told once the caller has the identity.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    // The image was given as a file URL, but the message shows the plain local path.
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Image file not found: ") + missing);
    // The first argument of printJobFinished is the number the call returned. The later job must
    // have a greater number, which the test checks further down, so two failed requests for the
    // same file stay distinguishable.
    QCOMPARE(outcomes.at(0).at(0).toInt(), first);
    const int second = manager.printImageWithSettingsAndRotation(missing, 1, "6x4", 300, true,
                                                                 false, 90);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(outcomes.at(1).at(0).toInt(), second);
    QVERIFY(second > first);
    QCOMPARE(m_spooler->documents().size(), 0);
}

// The status and attribute bits are given together with ways in which reading them can fail. Only
// the last column says whether the job may print.
void TestPrintRoutine::readiness_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<bool>("sizeZero");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("prints");

    QTest::newRow("ready") << 0u << 0u << false << false << true << true;
    QTest::newRow("paper out counts as ready") << 0x10u << 0u << false << false << true << true;
    QTest::newRow("offline") << 0x80u << 0u << false << false << true << false;
    QTest::newRow("error") << 0x2u << 0u << false << false << true << false;
    QTest::newRow("work offline") << 0u << 0x400u << false << false << true << false;
    // The offline bit is set here and the job must print all the same: when the spooler gives no
    // size for the status, the bit is not taken into account. The next row differs, since there a
    // size is given but the read fails, and that counts as not ready.
    QTest::newRow("no status size") << 0x80u << 0u << true << false << true << true;
    QTest::newRow("status unreadable") << 0u << 0u << false << true << true << false;
    QTest::newRow("not installed") << 0u << 0u << false << false << false << false;
}

// Replaces the printers with one that has the state of the row, or with none, and selects it by
// name. A printer that isn't ready must give the same message whatever the cause, and no document
// may have been recorded.
void TestPrintRoutine::readiness()
{
    QFETCH(quint32, status);
    QFETCH(quint32, attributes);
    QFETCH(bool, sizeZero);
    QFETCH(bool, readFails);
    QFETCH(bool, installed);
    QFETCH(bool, prints);

    SimulatedSpooler::Printer printer{"Booth Printer", "Driver"};
    printer.status = status;
    printer.attributes = attributes;
    printer.stateSizeZero = sizeZero;
    printer.stateReadFails = readFails;
    m_spooler->setPrinters(installed ? QList<SimulatedSpooler::Printer>{printer}
                                     : QList<SimulatedSpooler::Printer>{});
    PrinterConfig config;
    config.setSelectedPrinter("Booth Printer");
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    manager.printImageWithSettings(writeSheet("ready/sheet.png", 300, 450), 1, "6x4", 100, false,
                                   false);
    bool success = false;
    QString message;
    const QList<QJsonObject> docs = waitForPrint(manager, &success, &message);
    QCOMPARE(success, prints);
    QCOMPARE(docs.size(), prints ? 1 : 0);
    if (!prints)
        QCOMPARE(message, QStringLiteral("Máy in 'Booth Printer' không sẵn sàng (offline)"));
}

// All rows ask for 3 copies with the fault set to copy 2. Steps done before the first document
// give a message without a copy number and 0 documents; steps inside a copy name "copy 2 of 3".
// The document count shows where it stopped: 1 when the second document was not completed, 2 when
// it was ended with a blank page. Copy 3 is not printed in any row.
void TestPrintRoutine::failuresAreReported_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("documents");

    QTest::newRow("open") << "open"
                          << "Print failed: Failed to open printer" << 0;
    QTest::newRow("record size") << "recordSize"
                                 << "Print failed: Failed to get DEVMODE size: -1" << 0;
    QTest::newRow("record fetch") << "fetchRecord"
                                  << "Print failed: Failed to get DEVMODE: -1" << 0;
    QTest::newRow("device") << "createDevice"
                            << "Print failed: Failed to create printer device context" << 0;
    QTest::newRow("start document")
        << "startDoc"
        << "Print failed: Failed to start print document (copy 2 of 3)" << 1;
    QTest::newRow("start page") << "startPage"
                                << "Print failed: Failed to start print page (copy 2 of 3)" << 1;
    // A failed drawing still ends the page and the document (a blank sheet).
    QTest::newRow("draw") << "draw"
                          << "Print failed: StretchDIBits failed (blank print) (copy 2 of 3)" << 2;
    QTest::newRow("end page") << "endPage"
                              << "Print failed: EndPage failed (copy 2 of 3)" << 1;
    QTest::newRow("end document") << "endDoc"
                                  << "Print failed: EndDoc failed (copy 2 of 3)" << 1;
}

// Checks the direct route in full: return value, a single signal, its text, the completed
// documents and the record. It then sends the same fault through printImageWithDevmode and checks
// that this fails with one signal too.
void TestPrintRoutine::failuresAreReported()
{
    QFETCH(QString, failAt);
    QFETCH(QString, message);
    QFETCH(int, documents);

    SimulatedSpooler::Printer printer{"DS-RX1", "Driver"};
    printer.failAt = failAt;
    printer.failAtCopy = 2;
    m_spooler->setPrinters({printer});
    // The folder carries the failure's name, so the check below for exactly one record does not
    // see the records of other rows. The "3copies" in that record's name is the number asked for,
    // not the number printed before the fault.
    const QString path = writeSheet("fail_" + failAt + "/sheet.png", 300, 450);
    PrinterManager manager(m_spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    QVERIFY(!manager.printPreparedSheet(path, 3, true, false, 0, 100, "DS-RX1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(0).at(1).toString(), message);
    const QList<QJsonObject> docs = m_spooler->documents();
    QCOMPARE(docs.size(), documents);
    if (failAt == "draw")
        QCOMPARE(docs.last().value("drawn").toBool(), false);
    // A failed job leaves its record too, even when no printer was reached.
    QCOMPARE(QDir(m_dir.filePath("fail_" + failAt + "/printout"))
                 .entryList({"print_CUT_*_3copies.jpg"}, QDir::Files)
                 .size(),
             1);

    // The same failures through printing from a configuration.
    m_spooler->clearDocuments();
    PrinterConfig config;
    // The fault is set to copy 2, so the configuration has to ask for more than one copy for the
    // later steps to reach it. The spy is cleared so that the count of 1 belongs to this second
    // call alone.
    config.setPrintCopies(3);
    spy.clear();
    QVERIFY(!manager.printImageWithDevmode(path, &config));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

// A sheet in a folder "Final" has its records in "printout" beside that folder, not inside it. Two
// files are expected from one job: the job's copy of the sheet, ending in "sheets", and the print
// routine's record, ending in "copies". Three photos on two strips make both counts 2.
void TestPrintRoutine::printRecords()
{
    const QString final = writeSheet("Events/Party/Final/collage.png", 300, 450);
    PrinterManager manager(m_spooler);
    manager.printImageWithSettings(final, 3, "6x4", 100, true, false);
    bool success = false;
    QString message;
    waitForPrint(manager, &success, &message);
    QVERIFY(success);
    const QDir printout(m_dir.filePath("Events/Party/printout"));
    QCOMPARE(printout.entryList({"print_CUT_*_2sheets.jpg"}, QDir::Files).size(), 1);
    QCOMPARE(printout.entryList({"print_CUT_*_2copies.jpg"}, QDir::Files).size(), 1);
    // The routine's record is the prepared sheet in true colours.
    const QImage record(
        printout.filePath(printout.entryList({"print_CUT_*_2copies.jpg"}, QDir::Files).first()));
    // Red is a telling colour here: with the red and blue channels swapped it would come out blue.
    // The record is a JPEG, so the colour is compared with a tolerance.
    QVERIFY(near(record.pixelColor(record.width() / 5, record.height() / 5), Qt::red));

    // A folder named "final" in lower case: the job keeps its copy inside it.
    const QString lower = writeSheet("Events/Other/final/collage.png", 300, 450);
    // The folder name is matched with its case: "final" is treated as an ordinary folder, and
    // "printout" is created inside it. Without cutting the name starts with "print_NOCUT".
    manager.printImageWithSettings(lower, 1, "6x4", 100, false, false);
    waitForPrint(manager, &success, &message);
    QCOMPARE(QDir(m_dir.filePath("Events/Other/final/printout"))
                 .entryList({"print_NOCUT_*_1copies.jpg"}, QDir::Files)
                 .size(),
             1);
}

namespace {
// The simulated spooler, noting at the end of each document how many print records the watched
// folder holds by then.
class RecordWatchingSpooler : public SpoolerBackend
{
public:
    // Wraps another backend and forwards the calls to it, so the job prints as usual while the
    // disk is looked at from inside the print. The watched file is optional; with an empty name
    // fileAtDocumentEnd stays empty.
    RecordWatchingSpooler(std::shared_ptr<SpoolerBackend> inner, const QString &watched,
                          const QString &watchedFile = QString())
        : m_inner(std::move(inner))
        , m_watched(watched)
        , m_watchedFile(watchedFile)
    {
    }
    // One entry per document that reaches its end call, in printing order. The list has no lock,
    // so read it after the outcome was reported and not while a job is running.
    QList<int> recordsAtDocumentEnd;
    QList<bool> fileAtDocumentEnd; // whether watchedFile existed, when one is named

    QString name() const override { return m_inner->name(); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override
    {
        return m_inner->enumeratePrinters(printers);
    }
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override
    {
        auto printer = m_inner->openPrinter(printerName);
        // A null printer is passed on as null, so a failed opening still looks like one to the
        // print routine instead of becoming a wrapper around nothing.
        return printer ? std::make_unique<Printer>(std::move(printer), this) : nullptr;
    }

private:
    class Device : public SpoolerDevice
    {
    public:
        Device(std::unique_ptr<SpoolerDevice> inner, RecordWatchingSpooler *owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
        {
        }
        SpoolerDeviceCaps caps() const override { return m_inner->caps(); }
        int startDoc(const QString &name) override { return m_inner->startDoc(name); }
        int startPage() override { return m_inner->startPage(); }
        int stretchImage(const QImage &bitmap, const QRect &destination) override
        {
            return m_inner->stretchImage(bitmap, destination);
        }
        int endPage() override { return m_inner->endPage(); }
        int endDoc() override
        {
            // The entry is made before the call is forwarded, so it describes the disk while the
            // document is still open. It is also made when the inner endDoc then fails, which is
            // why a job failing at the second document still has two entries.
            m_owner->recordsAtDocumentEnd
                << QDir(m_owner->m_watched).entryList({"print_*.jpg"}, QDir::Files).size();
            if (!m_owner->m_watchedFile.isEmpty())
                m_owner->fileAtDocumentEnd << QFileInfo::exists(m_owner->m_watchedFile);
            return m_inner->endDoc();
        }

    private:
        std::unique_ptr<SpoolerDevice> m_inner;
        // Not owned. The spooler has to outlive the devices opened through it, which the tests
        // ensure by keeping their shared pointer until the manager is gone.
        RecordWatchingSpooler *m_owner;
    };
    using Printer = ForwardingSpoolerPrinter<Device, RecordWatchingSpooler>;

    std::shared_ptr<SpoolerBackend> m_inner;
    QString m_watched;
    QString m_watchedFile;
};
} // namespace

// The guest waits for the page, not for the record: every copy is with the spooler before the
// record is written, and the record is still the sheet as printed.
void TestPrintRoutine::pagesGoBeforeRecord()
{
    const QString sheet = writeSheet("Events/Order/Final/collage.png", 600, 900);
    const QString printout = m_dir.filePath("Events/Order/printout");
    auto watching = std::make_shared<RecordWatchingSpooler>(m_spooler, printout);
    PrinterManager manager(watching);
    QVERIFY(manager.printPreparedSheet(sheet, 2, true, false, 0, 100, "DS-RX1"));
    QCOMPARE(watching->recordsAtDocumentEnd, QList<int>({0, 0}));
    const QStringList records = QDir(printout).entryList({"print_CUT_*_2copies.jpg"}, QDir::Files);
    QCOMPARE(records.size(), 1);
    const QImage record(QDir(printout).filePath(records.first()));
    QCOMPARE(record.size(), QSize(600, 900));
    QVERIFY(near(record.pixelColor(record.width() / 5, record.height() / 5), Qt::red));
}

// A sheet made in memory prints from its pixels: its own file (and the copies made on the way
// to it) and the job's copy of it are written once the pages are with the spooler, or the job
// failed, and always before the outcome is reported (a failed print's search reads the file).
void TestPrintRoutine::handedOverSheetPrintsBeforeItsFiles_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QList<bool>>("fileAtDocumentEnd");

    QTest::newRow("pages sent") << QString() << true << QList<bool>({false, false});
    QTest::newRow("second page fails") << "endDoc" << false << QList<bool>({false, false});
    QTest::newRow("printer cannot be opened") << "open" << false << QList<bool>();
}

void TestPrintRoutine::handedOverSheetPrintsBeforeItsFiles()
{
    QFETCH(QString, failAt);
    QFETCH(bool, success);
    QFETCH(QList<bool>, fileAtDocumentEnd);

    SimulatedSpooler::Printer printer{"DS-RX1", "DS-RX1 Driver"};
    printer.failAt = failAt;
    printer.failAtCopy = 2;
    if (failAt == QLatin1String("open"))
        printer.failAtCopy = 1;
    m_spooler->setPrinters({printer});
    const QString base = m_dir.filePath(QStringLiteral("handover/%1").arg(QTest::currentDataTag()));
    const QString sheetPath = base + "/Final/collage_cut_1.jpg";
    // The writer below calls QImage::save, which doesn't create folders, so the target folder has
    // to be there beforehand.
    QVERIFY(QDir().mkpath(base + "/Final"));
    const QString printout = base + "/printout";
    auto watching = std::make_shared<RecordWatchingSpooler>(m_spooler, printout, sheetPath);
    const QImage sheet = makeTestSheet(600, 900);
    // Atomic because the writer may be called from another thread than this one.
    QAtomicInt writes = 0;
    bool fileAtReport = false;
    {
        PrinterManager manager(watching);
        // Connected directly so that the file is looked for at the moment of the report. A later
        // check would also pass if the file were written just after the signal.
        connect(
            &manager, &PrinterManager::printFinished, this,
            [&] { fileAtReport = QFileInfo::exists(sheetPath); }, Qt::DirectConnection);
        // The writer captures by reference, and the manager may still call it while being
        // destroyed. The path, the sheet and the counter are therefore declared outside this block
        // and must stay so, to outlive the manager.
        manager.handOverSheet(sheetPath, sheet, [&] {
            writes.fetchAndAddOrdered(1);
            sheet.save(sheetPath, "JPG", 100);
        });
        manager.printImageWithSettings(sheetPath, 4, "6x4", 100, true, false);
        // Preset to the opposite of the expected result, so a timeout in waitForPrint, which
        // leaves it untouched, fails the comparison.
        bool ok = !success;
        QString message;
        waitForPrint(manager, &ok, &message);
        QCOMPARE(ok, success);
        QCOMPARE(watching->fileAtDocumentEnd, fileAtDocumentEnd);
        QCOMPARE(watching->recordsAtDocumentEnd, QList<int>(fileAtDocumentEnd.size(), 0));
        QVERIFY(fileAtReport);
        QCOMPARE(writes.loadAcquire(), 1);
    }
    // Written once, also when the manager goes.
    QCOMPARE(writes.loadAcquire(), 1);
    const QStringList copies = QDir(printout).entryList({"print_CUT_*_2sheets.jpg"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    // Equal sizes show that the job's copy matches the file the writer made, rather than being
    // encoded again with other settings.
    QCOMPARE(QFileInfo(QDir(printout).filePath(copies.first())).size(),
             QFileInfo(sheetPath).size());
    if (success) {
        // The page is the sheet handed over, not a file read back.
        const QImage page(m_spooler->documents().first().value("page").toString());
        QVERIFY(near(page.pixelColor(page.width() / 5, page.height() / 5), Qt::red));
    }
}

// A picture handed over that no print takes, or still unwritten when the manager goes, has
// its files written all the same.
void TestPrintRoutine::unclaimedSheetFilesAreWritten()
{
    const QString unclaimed = m_dir.filePath("unclaimed/a.jpg");
    const QString atExit = m_dir.filePath("unclaimed/b.jpg");
    QVERIFY(QDir().mkpath(m_dir.filePath("unclaimed")));
    const QImage sheet = makeTestSheet(60, 90);
    {
        PrinterManager manager(m_spooler);
        // The lambda captures by value, so it holds its own path and image for as long as the
        // manager keeps it. The format argument decides how the file is encoded; the .jpg ending
        // of the name does not.
        manager.handOverSheet(unclaimed, sheet, [=] { sheet.save(unclaimed, "PNG"); });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(unclaimed), 60000);
        manager.handOverSheet(atExit, sheet, [=] { sheet.save(atExit, "PNG"); });
        // The file must not exist yet, or the check after the block would not prove that the
        // destructor wrote it. That check follows without waiting, so the destructor has to finish
        // the write before it returns.
        QVERIFY(!QFileInfo::exists(atExit));
    }
    QVERIFY(QFileInfo::exists(atExit));
    QCOMPARE(QImage(atExit).size(), QSize(60, 90));
}

// Asks for a cut on a driver without the expected signature. The print has to succeed, and the
// recorded cut word is -1; a missing key would read as 0 from toInt, so the value really has to be
// in the record.
void TestPrintRoutine::driverWithoutCutWordStillPrints()
{
    SimulatedSpooler::Printer printer{"Office Photo", "Driver"};
    printer.driverSignature = false;
    m_spooler->setPrinters({printer});
    PrinterManager manager(m_spooler);
    QVERIFY(manager.printPreparedSheet(writeSheet("nocutword/s.png", 300, 450), 1, true, false, 0,
                                       100, "Office Photo"));
    QCOMPARE(m_spooler->documents().first().value("ExCut2inch").toInt(), -1);
}

// The user's angle is applied before the family's own rule. A 450 x 300 sheet turned by 90 degrees
// is already portrait, so the marker must have moved just once, from top left to top right; a
// second turn would make the page landscape again.
void TestPrintRoutine::userRotation()
{
    const QString path = writeSheet("rotate/sheet.png", 450, 300);
    PrinterManager manager(m_spooler);
    QVERIFY(manager.printPreparedSheet(path, 1, false, false, 90, 0, "DNP QW-410"));
    // Turned to portrait by the user: the QW410 rule then leaves it as it is.
    const QImage png(m_spooler->documents().first().value("page").toString());
    QVERIFY(png.height() > png.width());
    QVERIFY(near(png.pixelColor(png.width() * 4 / 5, png.height() / 5), Qt::red));
    // A quarter-less angle keeps an opaque, white-cornered sheet.
    m_spooler->clearDocuments();
    QVERIFY(manager.printPreparedSheet(path, 1, false, false, 30, 0, "DNP QW-410"));
    QCOMPARE(m_spooler->documents().size(), 1);
}

QTEST_MAIN(TestPrintRoutine)
#include "tst_printroutine.moc"
