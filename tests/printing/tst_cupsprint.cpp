// A sheet through the real CUPS back-end: the private cupsd that
// scripts/services/cupsd.sh starts, with its cups-pdf queue. The PDF that comes
// out must have the page size and orientation of the driver's page. Skips when
// that cupsd is not running.

#include "cupsspooler.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cups/cups.h>

#include <algorithm>

class TestCupsPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfPageSize_data();
    void pdfPageSize();
    void printJobThroughCups();
    void testPrintThroughTheBackEnd();
    void testPrintCopiesAndPaper();
    void unfinishedJobIsAFailure_data();
    void unfinishedJobIsAFailure();
    void queueDeletedWhileItsJobRuns();
    void givenUpJobIsCancelled_data();
    void givenUpJobIsCancelled();

private:
    QStringList pdfs() const;
    int newestJob() const;
    QString waitForJobPdf(int job) const;
    QString pageSize(const QString &pdf) const;
    QByteArray lastJobOption(const QByteArray &name) const;
    int lastJobInteger(const QByteArray &name) const;
    int jobCount() const;

    QTemporaryDir m_dir;
    QString m_queue;
    QString m_home;
    QString m_outDir;
    std::shared_ptr<CupsSpooler> m_spooler;
};

// How long a test waits for a print or a PDF. Generous: cupsd, its filters and
// Ghostscript take tens of seconds on a loaded machine.
constexpr int kEventWaitMs = 120000;

static QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

void TestCupsPrint::initTestCase()
{
    // The build folder names the daemon's own folder, which lies where the
    // filters' user can reach it.
    const QString handle = QStringLiteral(BOOTH_BINARY_DIR "/cupsd");
    const QString socket = readLine(handle + "/socket");
    m_queue = readLine(handle + "/queue");
    m_home = readLine(handle + "/home");
    m_outDir = m_home + "/pdf-out";
    if (socket.isEmpty() || m_queue.isEmpty() || m_home.isEmpty() || !QFile::exists(socket))
        QSKIP("The test cupsd is not running (scripts/services/cupsd.sh start)");
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo is not installed");
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
    m_spooler = std::make_shared<CupsSpooler>();
    if (!m_spooler->openPrinter(m_queue))
        QSKIP("The test cupsd does not answer or has no cups-pdf queue");
}

QStringList TestCupsPrint::pdfs() const
{
    return QDir(m_outDir).entryList({"*.pdf"}, QDir::Files, QDir::Name);
}

// The newest job on the queue: the one the test has just sent, as the tests
// send one job at a time.
int TestCupsPrint::newestJob() const
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, m_queue.toUtf8().constData(), 0,
                                   CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

// The PDF of one job. cups-pdf ends each file name with the job's id; any
// other new file (a job an earlier test left in the queue, finishing late)
// is not this job's page.
QString TestCupsPrint::waitForJobPdf(int job) const
{
    if (job <= 0)
        return QString();
    const QString suffix = QStringLiteral("-job_%1.pdf").arg(job);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kEventWaitMs) {
        for (const QString &name : pdfs()) {
            if (!name.endsWith(suffix))
                continue;
            // cups-pdf writes the file in steps: wait until it reads as a PDF.
            const QString path = QDir(m_outDir).filePath(name);
            while (timer.elapsed() < kEventWaitMs && pageSize(path).isEmpty())
                QTest::qWait(200);
            return path;
        }
        QTest::qWait(200);
    }
    return QString();
}

QString TestCupsPrint::pageSize(const QString &pdf) const
{
    QProcess info;
    info.start("pdfinfo", {pdf});
    if (!info.waitForFinished(kEventWaitMs))
        return QString();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(out);
    if (!match.hasMatch())
        return QString();
    return QStringLiteral("%1x%2")
        .arg(qRound(match.captured(1).toDouble()))
        .arg(qRound(match.captured(2).toDouble()));
}

// The value of a text option in the newest job's control file (IPP encoding:
// name, 16-bit value length, value), as cupsd stored it for the job.
QByteArray TestCupsPrint::lastJobOption(const QByteArray &name) const
{
    const QDir spool(m_home + QStringLiteral("/spool"));
    const QStringList controls = spool.entryList({"c0*"}, QDir::Files, QDir::Name);
    if (controls.isEmpty())
        return QByteArray();
    QFile file(spool.filePath(controls.last()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray data = file.readAll();
    const int at = data.indexOf(name);
    if (at < 0 || at + name.size() + 2 > data.size())
        return QByteArray();
    const int start = at + name.size();
    const int length = (uchar(data.at(start)) << 8) | uchar(data.at(start + 1));
    return data.mid(start + 2, length);
}

void TestCupsPrint::pdfPageSize_data()
{
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("points");

    // A photo driver queue of the inverted kind: 4x6 inches portrait for a
    // portrait cut sheet, 6x4 landscape for a landscape sheet.
    QTest::newRow("portrait cut sheet") << QSize(1200, 1800) << true << "288x432";
    QTest::newRow("landscape sheet") << QSize(1800, 1200) << false << "432x288";
}

void TestCupsPrint::pdfPageSize()
{
    QFETCH(QSize, sheet);
    QFETCH(bool, cut);
    QFETCH(QString, points);

    const QString path =
        m_dir.filePath(QStringLiteral("sheet_%1.png").arg(QTest::currentDataTag()));
    QVERIFY(makeTestSheet(sheet.width(), sheet.height()).save(path));
    PrinterManager manager(m_spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    QVERIFY(manager.printPreparedSheet(path, 1, cut, false, 0, 300, m_queue));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Print job sent: 1 copies"));
    const QString pdf = waitForJobPdf(newestJob());
    QVERIFY2(!pdf.isEmpty(), "cups-pdf wrote no PDF");
    QCOMPARE(pageSize(pdf), points);
    // The driver's cut switch travelled with the job.
    QCOMPARE(lastJobOption("ExCut2inch"), QByteArray(cut ? "1" : "0"));
}

void TestCupsPrint::printJobThroughCups()
{
    const QString path = m_dir.filePath("job.png");
    QVERIFY(makeTestSheet(1200, 1800).save(path));
    PrinterConfig config;
    config.setSelectedPrinter(m_queue);
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    manager.printImageWithSettings(path, 2, "6x4", 300, true, false);
    QVERIFY(spy.wait(kEventWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Print job sent: 1 copies"));
    QVERIFY(!waitForJobPdf(newestJob()).isEmpty());

    // A stopped queue is offline: the job reports it and prints nothing.
    if (QProcess::execute("cupsdisable", {m_queue}) == 0) {
        spy.clear();
        manager.printImageWithSettings(path, 1, "6x4", 300, false, false);
        QVERIFY(spy.wait(kEventWaitMs));
        QProcess::execute("cupsenable", {m_queue});
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(0).at(1).toString(),
                 QStringLiteral("Máy in '%1' không sẵn sàng (offline)").arg(m_queue));
    }

    // A queue CUPS does not know is reported as not ready, never as printed.
    config.setSelectedPrinter(QStringLiteral("no-such-queue"));
    spy.clear();
    manager.printImageWithSettings(path, 1, "6x4", 300, false, false);
    QVERIFY(spy.wait(kEventWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

void TestCupsPrint::testPrintThroughTheBackEnd()
{
    const QString path = m_dir.filePath("test.png");
    QVERIFY(makeTestSheet(600, 900).save(path));
    PrinterConfig config;
    config.setSelectedPrinter(m_queue);
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    manager.printImage(path, 1, "4x6");
    QVERIFY(spy.wait(kEventWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    const QString pdf = waitForJobPdf(newestJob());
    QVERIFY2(!pdf.isEmpty(), "cups-pdf wrote no PDF");
    QCOMPARE(pageSize(pdf), QStringLiteral("288x432"));
}

// An integer attribute of the newest job's control file (name length, name,
// value length 4, big-endian value); -1 when it is not there.
int TestCupsPrint::lastJobInteger(const QByteArray &name) const
{
    const QDir spool(m_home + QStringLiteral("/spool"));
    const QStringList controls = spool.entryList({"c0*"}, QDir::Files, QDir::Name);
    if (controls.isEmpty())
        return -1;
    QFile file(spool.filePath(controls.last()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    QByteArray key;
    key.append(char(name.size() >> 8)).append(char(name.size() & 0xff)).append(name);
    const int at = data.indexOf(key);
    const int start = at + key.size();
    if (at < 0 || start + 6 > data.size() || data.at(start) != 0 || data.at(start + 1) != 4)
        return -1;
    return (uchar(data.at(start + 2)) << 24) | (uchar(data.at(start + 3)) << 16)
           | (uchar(data.at(start + 4)) << 8) | uchar(data.at(start + 5));
}

int TestCupsPrint::jobCount() const
{
    return QDir(m_home + QStringLiteral("/spool")).entryList({"c0*"}, QDir::Files).size();
}

// The test print keeps the operator's paper and copy count: one job that
// CUPS prints three times, on a 6 x 8 inch page.
void TestCupsPrint::testPrintCopiesAndPaper()
{
    const QString path = m_dir.filePath("card.png");
    QVERIFY(makeTestSheet(1200, 1600).save(path));
    const int jobsBefore = jobCount();
    PrinterConfig config;
    config.setSelectedPrinter(m_queue);
    config.setResolution("300dpi");
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    manager.printImage(path, 3, "6x8");
    QVERIFY(spy.wait(kEventWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(jobCount(), jobsBefore + 1);
    QCOMPARE(lastJobInteger("copies"), 3);
    QCOMPARE(lastJobOption("media"), QByteArray("Custom.6x8in"));
    const QString pdf = waitForJobPdf(newestJob());
    QVERIFY2(!pdf.isEmpty(), "cups-pdf wrote no PDF");
    QCOMPARE(pageSize(pdf), QStringLiteral("432x576"));
}

void TestCupsPrint::unfinishedJobIsAFailure_data()
{
    QTest::addColumn<bool>("stopQueue");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("reason");
    // CUPS accepts the job, then the queue stops before it prints.
    QTest::newRow("queue stops") << true << 60000 << QStringLiteral("the queue stopped");
    // The job is not done when the time limit runs out.
    QTest::newRow("time limit") << false << 0 << QStringLiteral("still");
}

// A job CUPS accepted but did not complete is reported as a failed print, the
// way a failed page is on the other back-ends; nothing claims it printed.
void TestCupsPrint::unfinishedJobIsAFailure()
{
    QFETCH(bool, stopQueue);
    QFETCH(int, timeoutMs);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("unfinished.png"));
    QVERIFY(makeTestSheet(1200, 1800).save(path));
    auto spooler = std::make_shared<CupsSpooler>();
    spooler->setJobTimeoutMs(timeoutMs);
    PrinterManager manager(spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("did not print:.*") + reason));
    if (stopQueue)
        QCOMPARE(QProcess::execute("cupsdisable", {m_queue}), 0);
    const bool printed = manager.printPreparedSheet(path, 1, true, false, 0, 300, m_queue);
    // The job must not print later, into another test's wait.
    QProcess::execute("cancel", {"-a", m_queue});
    if (stopQueue)
        QProcess::execute("cupsenable", {m_queue});
    QVERIFY(!printed);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY2(spy.at(0).at(1).toString().startsWith(QStringLiteral("Print failed: EndDoc failed")),
             qPrintable(spy.at(0).at(1).toString()));
}

// Deleting a queue purges its jobs: a job that vanished with its queue never
// printed and must not be reported as a print.
void TestCupsPrint::queueDeletedWhileItsJobRuns()
{
    // A queue whose device is a loopback port nobody reads from: its job
    // stays "processing" until the queue goes.
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost));
    const QString queue = QStringLiteral("booth-gone-%1").arg(device.serverPort());
    QCOMPARE(QProcess::execute("lpadmin",
                               {"-p", queue, "-v",
                                QStringLiteral("socket://127.0.0.1:%1").arg(device.serverPort()),
                                "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "-E"}),
             0);
    auto removeQueue = qScopeGuard([&] { QProcess::execute("lpadmin", {"-x", queue}); });
    const QString path = m_dir.filePath(QStringLiteral("gone.png"));
    QVERIFY(makeTestSheet(1200, 1800).save(path));
    PrinterManager manager(m_spooler);
    QSignalSpy spy(&manager, &PrinterManager::printFinished);
    // The server may still answer for the job (canceled) or no longer know it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "did not print: CUPS job \\d+ (canceled|vanished)")));
    QFuture<bool> printed = QtConcurrent::run([&] {
        return manager.printPreparedSheet(path, 1, true, false, 0, 300, queue);
    });
    auto jobIsProcessing = [&] {
        QProcess list;
        list.start("lpstat", {"-l", "-o", queue});
        list.waitForFinished(20000);
        return QString::fromUtf8(list.readAllStandardOutput()).contains(queue + "-");
    };
    QTRY_VERIFY_WITH_TIMEOUT(jobIsProcessing() || printed.isFinished(), 60000);
    QVERIFY2(!printed.isFinished(), "the job ended before its queue was deleted");
    QCOMPARE(QProcess::execute("lpadmin", {"-x", queue}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(printed.isFinished(), 60000);
    QVERIFY(!printed.result());
    // reported from the print thread, so it arrives queued
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kEventWaitMs);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY2(spy.at(0).at(1).toString().startsWith(QStringLiteral("Print failed: EndDoc failed")),
             qPrintable(spy.at(0).at(1).toString()));
}

void TestCupsPrint::givenUpJobIsCancelled_data()
{
    QTest::addColumn<bool>("disableQueue");
    QTest::addColumn<int>("timeoutMs");
    // The job is at the device when its queue is disabled; it would print
    // once the queue is enabled again.
    QTest::newRow("queue disabled while its job runs") << true << kEventWaitMs;
    // The device refuses the connection: the back-end fails and waits for its
    // retry; the booth gives up on the job at its time limit.
    QTest::newRow("device failing, the job waits for a retry") << false << 3000;
}

// A job the booth gives up on is cancelled at the server before the failure
// is reported, so it never prints later beside the reprint the failure leads
// to: it ends "canceled", also once its queue is enabled again.
void TestCupsPrint::givenUpJobIsCancelled()
{
    QFETCH(bool, disableQueue);
    QFETCH(int, timeoutMs);
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost));
    const quint16 port = device.serverPort();
    // With the port closed, every connection of the back-end is refused.
    if (!disableQueue)
        device.close();
    const QString queue = QStringLiteral("booth-giveup-%1").arg(port);
    QCOMPARE(QProcess::execute("lpadmin", {"-p", queue, "-v",
                                           QStringLiteral("socket://127.0.0.1:%1").arg(port), "-P",
                                           "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "-E"}),
             0);
    auto removeQueue = qScopeGuard([&] {
        QProcess::execute("cancel", {"-a", queue});
        QProcess::execute("lpadmin", {"-x", queue});
    });
    const QString path = m_dir.filePath(QStringLiteral("giveup.png"));
    QVERIFY(makeTestSheet(1200, 1800).save(path));
    auto spooler = std::make_shared<CupsSpooler>();
    spooler->setJobTimeoutMs(timeoutMs);
    PrinterManager manager(spooler);
    QFuture<bool> printed = QtConcurrent::run([&] {
        return manager.printPreparedSheet(path, 1, true, false, 0, 300, queue);
    });
    auto jobOf = [&](ipp_jstate_t *state) {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0,
                                       CUPS_WHICHJOBS_ALL);
        int id = 0;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id > id) {
                id = jobs[i].id;
                *state = jobs[i].state;
            }
        }
        cupsFreeJobs(count, jobs);
        return id;
    };
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QTRY_VERIFY_WITH_TIMEOUT((jobOf(&state) > 0 && state == IPP_JSTATE_PROCESSING)
                                 || printed.isFinished(),
                             kEventWaitMs);
    if (disableQueue) {
        QVERIFY2(!printed.isFinished(), "the job ended before its queue was disabled");
        QCOMPARE(QProcess::execute("cupsdisable", {queue}), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(printed.isFinished(), kEventWaitMs);
    QVERIFY(!printed.result());
    const int job = jobOf(&state);
    QVERIFY(job > 0);
    QCOMPARE(int(state), int(IPP_JSTATE_CANCELED));
    if (disableQueue) {
        QCOMPARE(QProcess::execute("cupsenable", {queue}), 0);
        QCOMPARE(jobOf(&state), job);
        QCOMPARE(int(state), int(IPP_JSTATE_CANCELED));
    }
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
