// The cached app-settings store: hits, defaults, write-through, failures,
// secrets kept out of the log, and reads from a worker thread.
#include "appsettingkeys.h"
#include "databasemanager.h"
#include "settingswriter.h"
#include "storagetestutil.h"

#include <QAtomicInt>
#include <QHash>

#include <memory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace storagetest;

namespace {
QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}
} // namespace

class tst_AppSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsHitsAndDefaults();
    void tableDefaults_data();
    void tableDefaults();
    void tableReadOfUnknownKeyOrUnreadableStore();
    void firstWriteLoadsStoredRows();
    void rewriteKeepsOneRow();
    void failedWriteKeepsEarlierValue();
    void readsComeFromCacheNotTable();
    void writeLogsKeyButNeverValue();
    void workerReadsWhileGuiWrites();
    void queuedWritesReportAfterCommitInOrder();
    void queuedWriteFailureKeepsEarlierValue();
    void noReportWhileTheCommitWaits();
    void refusedWriteInABatchFailsAlone();
    void queuedWritesFinishedWhenTheWriterStops();

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseManager *m_db = nullptr;
    int m_counter = 0;
};

void tst_AppSettings::init()
{
    m_path = m_dir.filePath(QStringLiteral("s%1.db").arg(++m_counter));
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
}

void tst_AppSettings::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

void tst_AppSettings::readsHitsAndDefaults()
{
    QVERIFY(m_db->setAppSetting("empty", ""));
    QCOMPARE(m_db->getAppSetting("empty", "fallback"), QString(""));
    QCOMPARE(m_db->getAppSetting("never", "a"), QString("a"));
    QCOMPARE(m_db->getAppSetting("never", "b"), QString("b"));
    QVERIFY(m_db->getAppSetting("never").isEmpty());
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM app_settings WHERE key = 'never'").toInt(), 0);
}

void tst_AppSettings::tableDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // null = no stored row
    QTest::addColumn<QString>("expected");
    QTest::newRow("flag off") << "cash_payment_enabled" << QString() << "false";
    QTest::newRow("flag on") << "bank_transfer_enabled" << QString() << "true";
    QTest::newRow("stored wins") << "cash_payment_enabled"
                                 << "true"
                                 << "true";
    QTest::newRow("stored empty") << "voucher_shifts"
                                  << ""
                                  << "";
    QTest::newRow("integer") << "video_resolution" << QString() << "1920";
    QTest::newRow("family") << "cate_template_Cưới" << QString() << "false";
    QTest::newRow("cloud family") << "cloud_synced_idle_screen_image" << QString() << "";
    QTest::newRow("deployment pin")
        << "admin_pin" << QString() << AppSettingKeys::deploymentAdminPin();
    QTest::newRow("stored pin") << "staff_lock_pin"
                                << ""
                                << "";
}

// The one-argument read answers the table's default for a key not stored.
void tst_AppSettings::tableDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    if (!stored.isNull())
        QVERIFY(m_db->setAppSetting(key, stored));
    bool ok = false;
    QCOMPARE(m_db->getAppSetting(key, &ok), expected);
    QVERIFY(ok);
    QCOMPARE(m_db->getAppSetting(key), expected);
}

void tst_AppSettings::tableReadOfUnknownKeyOrUnreadableStore()
{
    // A key outside the table is a reader's fault: warned about; it has no
    // default but "", and a stored row still answers.
    QVERIFY(m_db->setAppSetting("paymentenabled", "x"));
    QTest::ignoreMessage(QtWarningMsg, "getAppSetting: unknown setting key paymentenabled");
    QCOMPARE(m_db->getAppSetting(QStringLiteral("paymentenabled")), QString("x"));

    DatabaseManager unreadable(QStringLiteral("unreadable"));
    const QString path = m_dir.filePath(QStringLiteral("unreadable.db"));
    QVERIFY(unreadable.initialize(path));
    {
        RawConnection raw(path);
        QVERIFY(execAll(raw.db(), {"DROP TABLE app_settings"}));
    }
    // The default still answers, but the caller learns it stands for nothing.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("failed to read app_settings"));
    bool ok = true;
    QCOMPARE(unreadable.getAppSetting(QStringLiteral("admin_pin"), &ok),
             AppSettingKeys::deploymentAdminPin());
    QVERIFY(!ok);
}

void tst_AppSettings::firstWriteLoadsStoredRows()
{
    delete m_db;
    {
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"INSERT INTO app_settings VALUES ('stored', 'old', 'x')",
                                   "INSERT INTO app_settings VALUES ('nullvalue', NULL, 'x')"}));
    }
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
    QVERIFY(m_db->setAppSetting("fresh", "new")); // the first use is a write
    QCOMPARE(m_db->getAppSetting("fresh", "d"), QString("new"));
    QCOMPARE(m_db->getAppSetting("stored", "d"), QString("old"));
    QCOMPARE(m_db->getAppSetting("nullvalue", "d"), QString(""));
}

void tst_AppSettings::rewriteKeepsOneRow()
{
    QVERIFY(m_db->setAppSetting("k", "1"));
    QVERIFY(m_db->setAppSetting("k", "2"));
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("2"));
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM app_settings WHERE key = 'k'").toInt(), 1);
    QCOMPARE(scalar(raw.db(), "SELECT value FROM app_settings WHERE key = 'k'").toString(),
             QString("2"));
}

void tst_AppSettings::failedWriteKeepsEarlierValue()
{
    QVERIFY(m_db->setAppSetting("k", "kept"));
    {
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"DROP TABLE app_settings"}));
    }
    QVERIFY(!m_db->setAppSetting("k", "lost"));
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("kept"));
}

void tst_AppSettings::readsComeFromCacheNotTable()
{
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("d")); // loads the cache
    {
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"INSERT INTO app_settings VALUES ('k', 'behind', 'x')"}));
    }
    // A row written behind the store's back stays invisible until the next start.
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("d"));
}

void tst_AppSettings::writeLogsKeyButNeverValue()
{
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool ok = m_db->setAppSetting("admin_pin", "975310");
    qInstallMessageHandler(previous);
    QVERIFY(ok);
    const QString log = g_messages.join('\n');
    QVERIFY(log.contains("Setting saved:"));
    QVERIFY(log.contains("admin_pin"));
    QVERIFY(!log.contains("975310"));
}

namespace {
class Reader : public QThread
{
public:
    Reader(DatabaseManager *db, QAtomicInt *stop)
        : m_db(db)
        , m_stop(stop)
    {
    }
    QStringList bad;
    int reads = 0;

protected:
    void run() override
    {
        while (!m_stop->loadAcquire() || reads < 1000) {
            const QString value = m_db->getAppSetting("counter", "none");
            if (value != "none" && !value.startsWith("value-"))
                bad << value;
            if (m_db->getAppSetting("fixed", "x") != "stable")
                bad << "fixed";
            ++reads;
        }
    }

private:
    DatabaseManager *m_db;
    QAtomicInt *m_stop;
};
} // namespace

void tst_AppSettings::workerReadsWhileGuiWrites()
{
    QVERIFY(m_db->setAppSetting("fixed", "stable")); // loads the cache on this thread
    QAtomicInt stop(0);
    Reader reader(m_db, &stop);
    reader.start();
    for (int i = 0; i < 300; ++i)
        QVERIFY(m_db->setAppSetting("counter", QStringLiteral("value-%1").arg(i)));
    stop.storeRelease(1);
    QVERIFY(reader.wait(30000));
    QVERIFY2(reader.bad.isEmpty(), qPrintable(reader.bad.join(',')));
    QCOMPARE(m_db->getAppSetting("counter", "none"), QString("value-299"));
}

// Writes queued without waiting are on disk when reported, reported in the order made, and
// mixed with waiting writes of the same key the last one made wins in the table and the cache.
void tst_AppSettings::queuedWritesReportAfterCommitInOrder()
{
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("d")); // loads the cache
    RawConnection raw(m_path);
    QList<int> reported;
    QStringList notOnDisk;
    QObject context;
    constexpr int kWrites = 200;
    for (int i = 0; i < kWrites; ++i) {
        const QString key = QStringLiteral("q%1").arg(i);
        const QString value = QStringLiteral("v%1").arg(i);
        m_db->setAppSettingAsync(key, value, &context, [&, i, key, value](bool ok) {
            if (!ok)
                notOnDisk << key + " failed";
            else if (scalar(raw.db(), "SELECT value FROM app_settings WHERE key = '" + key + "'")
                         .toString()
                     != value)
                notOnDisk << key;
            reported << i;
        });
        if (i % 50 == 0)
            QVERIFY(m_db->setAppSetting("k", value)); // a waiting write among them
        m_db->setAppSettingAsync("k", value + "q", &context, [](bool) {});
    }
    QVERIFY(m_db->setAppSetting("k", "last"));
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), kWrites, 30000);
    QVERIFY2(notOnDisk.isEmpty(), qPrintable(notOnDisk.join(',')));
    for (int i = 0; i < kWrites; ++i)
        QCOMPARE(reported.at(i), i);
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("last"));
    QCOMPARE(scalar(raw.db(), "SELECT value FROM app_settings WHERE key = 'k'").toString(),
             QString("last"));
    QCOMPARE(m_db->getAppSetting("q199", "d"), QString("v199"));

    // A report whose context is gone is dropped, not delivered to a dead object.
    bool called = false;
    {
        QObject gone;
        m_db->setAppSettingAsync("gone", "x", &gone, [&](bool) { called = true; });
    }
    QVERIFY(m_db->setAppSetting("after", "y")); // the queued write is done by now
    QCoreApplication::processEvents();
    QVERIFY(!called);
    QCOMPARE(m_db->getAppSetting("gone", "d"), QString("x"));
}

void tst_AppSettings::queuedWriteFailureKeepsEarlierValue()
{
    QVERIFY(m_db->setAppSetting("k", "kept"));
    {
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"DROP TABLE app_settings"}));
    }
    QObject context;
    QList<bool> results;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Failed to set setting:.*k"));
    m_db->setAppSettingAsync("k", "lost", &context, [&](bool ok) { results << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
    QCOMPARE(results.first(), false);
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("kept"));
}

// While another connection holds the file's write lock, a queued write cannot be committed and
// is not reported; once the lock is gone it is committed, then reported.
void tst_AppSettings::noReportWhileTheCommitWaits()
{
    QVERIFY(m_db->setAppSetting("k", "before"));
    RawConnection raw(m_path);
    QVERIFY(execAll(raw.db(), {"BEGIN IMMEDIATE"}));
    QObject context;
    QList<bool> results;
    m_db->setAppSettingAsync("k", "after", &context, [&](bool ok) { results << ok; });
    // Long enough for an early report to arrive; a slow machine only makes the check weaker.
    QTest::qWait(300);
    QVERIFY(results.isEmpty());
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("before"));
    QVERIFY(execAll(raw.db(), {"COMMIT"}));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
    QVERIFY(results.first());
    QCOMPARE(scalar(raw.db(), "SELECT value FROM app_settings WHERE key = 'k'").toString(),
             QString("after"));
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("after"));
}

// Writes committed together in one transaction: the one the database refuses fails alone, the
// others are stored and reported done.
void tst_AppSettings::refusedWriteInABatchFailsAlone()
{
    {
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"CREATE TRIGGER refuse_bad BEFORE INSERT ON app_settings "
                                   "WHEN NEW.key = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); "
                                   "END"}));
    }
    QObject receiver;
    SettingsWriter writer(m_path, QStringLiteral("batch_writer"), &receiver, {});
    QHash<QString, bool> results;
    // Queued before the writer runs, so that it takes them as one batch.
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("b")})
        writer.enqueue(key, "v-" + key, &receiver,
                       [&results, key](bool ok) { results.insert(key, ok); });
    QVERIFY(writer.start());
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 30000);
    QCOMPARE(results.value("a"), true);
    QCOMPARE(results.value("bad"), false);
    QCOMPARE(results.value("b"), true);
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT value FROM app_settings WHERE key = 'a'").toString(),
             QString("v-a"));
    QCOMPARE(scalar(raw.db(), "SELECT value FROM app_settings WHERE key = 'b'").toString(),
             QString("v-b"));
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM app_settings WHERE key = 'bad'").toInt(), 0);
}

// Writes still queued when the writer is stopped are committed before it ends.
void tst_AppSettings::queuedWritesFinishedWhenTheWriterStops()
{
    QObject receiver;
    QAtomicInt gateEntered = 0;
    QAtomicInt stopping = 0;
    // The writer is held inside its first commit's report until the stop has begun, so the
    // later writes are still queued when it is told to stop.
    auto writer = std::make_unique<SettingsWriter>(m_path, QStringLiteral("stopping_writer"),
                                                   &receiver,
                                                   [&](const QString &key, const QString &) {
                                                       if (key != QLatin1String("gate"))
                                                           return;
                                                       gateEntered.storeRelease(1);
                                                       while (!stopping.loadAcquire())
                                                           QThread::yieldCurrentThread();
                                                       // The destructor marks the stop right after the flag; this gives it the time.
                                                       QThread::msleep(100);
                                                   });
    QVERIFY(writer->start());
    writer->enqueue("gate", "g", &receiver, {});
    QTRY_VERIFY_WITH_TIMEOUT(gateEntered.loadAcquire() == 1, 30000);
    constexpr int kQueued = 20;
    for (int i = 0; i < kQueued; ++i)
        writer->enqueue(QStringLiteral("after%1").arg(i), "v", &receiver, {});
    stopping.storeRelease(1);
    writer.reset();
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM app_settings WHERE key LIKE 'after%'").toInt(),
             kQueued);
}

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
