// The cached app-settings store: hits, defaults, write-through, failures,
// secrets kept out of the log, and reads from a worker thread.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QAtomicInt>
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
    void firstWriteLoadsStoredRows();
    void rewriteKeepsOneRow();
    void failedWriteKeepsEarlierValue();
    void readsComeFromCacheNotTable();
    void writeLogsKeyButNeverValue();
    void workerReadsWhileGuiWrites();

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
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM app_settings WHERE key = 'never'").toInt(),
             0);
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
    QVERIFY(m_db->setAppSetting("fresh", "new"));  // the first use is a write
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
    QCOMPARE(m_db->getAppSetting("k", "d"), QString("d"));  // loads the cache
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
    Reader(DatabaseManager *db, QAtomicInt *stop) : m_db(db), m_stop(stop) {}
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
    QVERIFY(m_db->setAppSetting("fixed", "stable"));  // loads the cache on this thread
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

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
