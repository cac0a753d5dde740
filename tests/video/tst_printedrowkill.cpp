// The printed-photo row of a result page's print and its file across a kill:
// the page goes to the spooler first and the picture's file follows it, so a
// booth killed at any moment after the page reached the spooler must leave no
// "printed" row naming a file that is not there.

#include "../events/eventtestfixture.h"
#include "apppaths.h"
#include "databasemanager.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "sessionmediaservice.h"
#include "simulatedspooler.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// A sheet the size of a 6x4 page at 600 dpi with noise in it: its JPEG takes
// a while to encode, as a real sheet's does, so the file follows the page late.
QImage makeSheet()
{
    QImage sheet(3600, 2400, QImage::Format_RGB32);
    QRandomGenerator random(54);
    for (int y = 0; y < sheet.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(sheet.scanLine(y));
        for (int x = 0; x < sheet.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return sheet;
}

// Child mode: one booth run that prints a result page's sheet the way the
// page does (picture handed over in memory, print, then the printed row) and
// says "page" once the page is with the spooler, "row" once the row is
// written. PRINTEDROW_CHILD holds the database path, the event id, the
// session id and the sheet path.
int runPrintChild()
{
    const QStringList args = qEnvironmentVariable("PRINTEDROW_CHILD").split('|');
    DatabaseManager db(QStringLiteral("print_child"));
    if (args.size() != 4 || !db.initialize(args.at(0)))
        return 2;
    const int eventId = args.at(1).toInt();
    const QString session = args.at(2);
    const QString sheetPath = args.at(3);
    auto say = [](const char *line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };

    auto spooler = std::make_shared<SimulatedSpooler>(QFileInfo(args.at(0)).absolutePath()
                                                      + QStringLiteral("/spool"));
    spooler->setWriteFiles(false);
    spooler->setPrinters({{QStringLiteral("DS-RX1"), QStringLiteral("DNP DS-RX1")}});
    // Each document stops at its end until this run has said "page".
    spooler->setHoldDocuments(true);
    PrinterConfig config;
    config.setSelectedPrinter(QStringLiteral("DS-RX1"));
    PrinterManager printer(spooler);
    printer.setPrinterConfig(&config);
    SessionMediaService events(&db);
    events.setPrinterManager(&printer);

    const QImage sheet = makeSheet();
    printer.handOverSheet(sheetPath, sheet, [sheet, sheetPath] {
        QSaveFile file(sheetPath);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QImageWriter writer(&file, "jpg");
        writer.setQuality(95);
        if (writer.write(sheet))
            file.commit();
        else
            file.cancelWriting();
    });
    // As the result page does: the print first, then the printed row.
    printer.printImageWithSettings(sheetPath, 1, QStringLiteral("6x4"), 300, false, false);
    events.savePrintedPhoto(eventId, session, sheetPath);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (spooler->heldDocuments() < 1)
            return;
        poll.stop();
        say("page");
        spooler->releaseDocument(true);
    });
    poll.start(1);
    QObject::connect(&printer, &PrinterManager::printJobFinished,
                     [&] { QTimer::singleShot(0, [&] { say("row"); }); });
    return QCoreApplication::exec();
}

} // namespace

class TestPrintedRowKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("BOOTH_PRINTER_STATUS_LIBRARY", "/nonexistent/CyStat64"); }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        const QString folder = AppPaths::instance().eventDir("Print Event");
        QVERIFY(QDir().mkpath(folder + "/Originals") && QDir().mkpath(folder + "/Final"));
        EventData event;
        event.name = QStringLiteral("Print Event");
        event.rawPath = folder + "/Originals";
        event.finalPath = folder + "/Final";
        QVERIFY(m_fixture.db()->createEvent(event) > 0);
        m_eventId = m_fixture.db()->getAllEvents().constFirst().id;
        m_finalPath = folder + "/Final";
    }

    void cleanup() { m_fixture.tearDown(); }

    void rowFollowsItsFile_data()
    {
        QTest::addColumn<int>("killAfterMs"); // after the page reached the spooler; -1: no kill
        QTest::newRow("at once") << 0;
        QTest::newRow("30 ms") << 30;
        QTest::newRow("100 ms") << 100;
        QTest::newRow("300 ms") << 300;
        QTest::newRow("not killed: the row comes") << -1;
    }

    // A kill at several points after the page reached the spooler: after the
    // restart every "printed" row names a complete picture file, and a run
    // that is not killed has its row.
    void rowFollowsItsFile()
    {
        QFETCH(int, killAfterMs);
        const QString session = QStringLiteral("KILL-%1").arg(killAfterMs + 1);
        const QString sheetPath = m_finalPath + "/" + session + "_sheet.jpg";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PRINTEDROW_CHILD",
                           QStringList{m_fixture.tempPath("photobooth.db"),
                                       QString::number(m_eventId), session, sheetPath}
                               .join('|'));
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        const QByteArray until = killAfterMs < 0 ? "row" : "page";
        QByteArray seen;
        while (!seen.split('\n').contains(until)) {
            QVERIFY2(child.waitForReadyRead(60000), seen.constData());
            seen += child.readAllStandardOutput();
        }
        if (killAfterMs > 0)
            QThread::msleep(killAfterMs); // the cut point, not a wait for an event
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        // The restart reads what the booth left.
        QStringList rows;
        for (const PhotoData &row : m_fixture.db()->getPhotos(m_eventId)) {
            if (row.type != QLatin1String("printed") || row.sessionId != session)
                continue;
            rows << row.filePath;
            QImageReader reader(AppPaths::toLocalPath(row.filePath));
            QVERIFY2(!reader.read().isNull(),
                     qPrintable(QStringLiteral("a printed row names a missing or broken file: ")
                                + row.filePath));
        }
        if (killAfterMs < 0)
            QCOMPARE(rows, QStringList{sheetPath});
        QVERIFY(rows.size() <= 1);
    }

    // A print refused before its job ran (here: no print took the picture at
    // all) still gets its row once the picture's files are written, and a
    // picture that is neither there nor coming gets none, at once.
    void rowOfAPictureNoPrintTook()
    {
        auto spooler = std::make_shared<SimulatedSpooler>(m_fixture.tempPath("spool"));
        spooler->setWriteFiles(false);
        PrinterManager printer(spooler);
        SessionMediaService events(m_fixture.db());
        events.setPrinterManager(&printer);
        const QString sheetPath = m_finalPath + "/REFUSED_sheet.jpg";
        const QImage sheet(60, 90, QImage::Format_RGB32);
        printer.handOverSheet(sheetPath, sheet, [sheet, sheetPath] { sheet.save(sheetPath); });
        events.savePrintedPhoto(m_eventId, QStringLiteral("REFUSED"), sheetPath);
        const QString missing = m_finalPath + "/NEVER_sheet.jpg";
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("none is being written; no gallery row"));
        events.savePrintedPhoto(m_eventId, QStringLiteral("NEVER"), missing);
        auto printedRows = [&] {
            QStringList rows;
            for (const PhotoData &row : m_fixture.db()->getPhotos(m_eventId)) {
                if (row.type == QLatin1String("printed"))
                    rows << row.sessionId;
            }
            return rows;
        };
        QTRY_COMPARE_WITH_TIMEOUT(printedRows(), QStringList{QStringLiteral("REFUSED")}, 120000);
        QVERIFY(QFileInfo::exists(sheetPath));
    }

private:
    EventTestFixture m_fixture;
    int m_eventId = 0;
    QString m_finalPath;
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PRINTEDROW_CHILD"))
        return runPrintChild();
    TestPrintedRowKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_printedrowkill.moc"
