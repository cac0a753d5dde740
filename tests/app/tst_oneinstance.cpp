// The real program, started offscreen from a temporary copy of its folder, twice on the same data
// folder: the second start says that the folder is in use and exits, leaving the running one and
// its log alone; once the first is gone (killed included), the folder can be used again.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *kInUse = "Another instance of the program is already running on the data folder";

class tst_OneInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartOnSameFolderExits();

private:
    // Starts the program from the shared folder with the shared HOME.
    void start(QProcess &process);
    QString appLog() const;
    bool waitForLogCount(const QString &text, int count, QProcess &process, int timeoutMs);

    QTemporaryDir m_folder;
};

void tst_OneInstance::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QFile::copy(qEnvironmentVariable("BOOTH_PROGRAM"), m_folder.filePath("quorlenta")));
    QVERIFY(QDir(m_folder.path()).mkpath("home"));
}

void tst_OneInstance::start(QProcess &process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_folder.filePath("home"));
    env.insert("XDG_DATA_HOME", m_folder.filePath("home/.local/share"));
    env.insert("XDG_CONFIG_HOME", m_folder.filePath("home/.config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BOOTH_PRINT_BACKEND", "simulated");
    env.insert("BOOTH_HTTP_BRIDGE_PORT", "0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_folder.path());
    process.start(m_folder.filePath("quorlenta"), {});
}

QString tst_OneInstance::appLog() const
{
    QFile file(m_folder.filePath("logs/app.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool tst_OneInstance::waitForLogCount(const QString &text, int count, QProcess &process,
                                      int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (appLog().count(text) >= count)
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

void tst_OneInstance::secondStartOnSameFolderExits()
{
    const QString up = QStringLiteral("Root object created");
    QProcess first;
    start(first);
    QVERIFY(first.waitForStarted(60000));
    // A start takes seconds alone and over a minute on a loaded machine.
    QVERIFY2(waitForLogCount(up, 1, first, 180000), qPrintable(appLog()));

    QProcess second;
    start(second);
    QVERIFY(second.waitForStarted(60000));
    const bool ended = second.waitForFinished(120000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    QVERIFY2(ended, "a second start on the same data folder kept running");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(said.contains(kInUse), qPrintable(said));
    QVERIFY2(said.contains(QString::number(first.processId())), qPrintable(said));
    // The running program's log has the refusal, and still has its own start (not rotated away).
    const QString log = appLog();
    QVERIFY2(log.contains(kInUse), qPrintable(log));
    QVERIFY(log.contains(up));
    QCOMPARE(log.count(up), 1);
    QCOMPARE(first.state(), QProcess::Running);

    // A killed program holds nothing: the next start on the folder comes up.
    first.kill();
    QVERIFY(first.waitForFinished(60000));
    QProcess third;
    start(third);
    QVERIFY(third.waitForStarted(60000));
    QVERIFY2(waitForLogCount(up, 2, third, 180000), qPrintable(appLog()));
    QCOMPARE(third.state(), QProcess::Running);
    third.terminate();
    if (!third.waitForFinished(60000)) {
        third.kill();
        third.waitForFinished(5000);
        QFAIL("the program did not end after the termination request");
    }
    QCOMPARE(third.exitCode(), 0);
}

} // namespace

QTEST_GUILESS_MAIN(tst_OneInstance)
#include "tst_oneinstance.moc"
