// Starts the real program offscreen from a temporary copy of its folder with a
// temporary HOME, then reads what it wrote.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void startsAndLogs_data();
    void startsAndLogs();

private:
    static QString runProgram(const QTemporaryDir &folder, const QByteArray &keyJson,
                              const QByteArray &rhiBackend);
};

static const char *kSecret = "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY12";

QString tst_Startup::runProgram(const QTemporaryDir &folder, const QByteArray &keyJson,
                                const QByteArray &rhiBackend)
{
    const QString source = qEnvironmentVariable("BOOTH_PROGRAM");
    const QString program = folder.filePath("quorlenta");
    if (!QFile::copy(source, program))
        return QString();
    if (!keyJson.isNull()) {
        QFile key(folder.filePath("key.json"));
        key.open(QIODevice::WriteOnly);
        key.write(keyJson);
    }
    QDir(folder.path()).mkpath("home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder.filePath("home"));
    env.insert("XDG_DATA_HOME", folder.filePath("home/.local/share"));
    env.insert("XDG_CONFIG_HOME", folder.filePath("home/.config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (rhiBackend.isNull())
        env.remove("QSG_RHI_BACKEND");
    else
        env.insert("QSG_RHI_BACKEND", QString::fromUtf8(rhiBackend));
    // The program under test must never reach a real device or service.
    env.insert("BOOTH_HTTP_BRIDGE_PORT", "0");

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return QString();
    const QString appLog = folder.filePath("logs/app.log");
    QString content;
    for (int i = 0; i < 200; ++i) {
        QTest::qWait(100);
        QFile log(appLog);
        if (log.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(log.readAll());
        if (content.contains("Root object created") || process.state() == QProcess::NotRunning)
            break;
    }
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
    return content;
}

void tst_Startup::startsAndLogs_data()
{
    QTest::addColumn<QByteArray>("keyJson");
    QTest::addColumn<QByteArray>("rhiBackend");
    QTest::addColumn<QString>("expectedBackend");
    const QByteArray key = QByteArray(R"({"aws_s3_settings": {"bucket_name": "b", "region": "r",
        "access_key_id": "AKIAABCDEFGHIJKLMNOP", "secret_access_key": ")") + kSecret
        + R"("}, "machine_settings": {"password": "a,b"}})";
    QTest::newRow("with key.json, probe") << key << QByteArray() << "software";
    QTest::newRow("no key.json, forced backend") << QByteArray() << QByteArray("opengl") << "opengl";
    QTest::newRow("broken key.json, empty backend") << QByteArray("{nope") << QByteArray("")
                                                    << "software";
}

void tst_Startup::startsAndLogs()
{
    QFETCH(QByteArray, keyJson);
    QFETCH(QByteArray, rhiBackend);
    QFETCH(QString, expectedBackend);
    QTemporaryDir folder;
    const QString log = runProgram(folder, keyJson, rhiBackend);
    QVERIFY2(!log.isEmpty(), "the program wrote no logs/app.log");

    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.first().startsWith("=== App Backend Log - "));
    const QRegularExpression format(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[(DEBUG|INFO |WARN |ERROR|FATAL)\\] ");
    for (const QString &line : lines.mid(1)) {
        if (line.startsWith("=== "))
            continue;
        QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    }
    const int banner = log.indexOf("Quorlenta Starting...");
    QVERIFY(banner > 0);
    QVERIFY(log.indexOf("[SYS] Global QThreadPool max threads:") > banner);
    for (const char *tag : {"[SYS] OS:", "[SYS] Kernel:", "[SYS] CPU arch:", "[SYS] Qt version:"})
        QVERIFY2(log.contains(tag), tag);
    QVERIFY(log.contains(QStringLiteral("[SYS] RHI backend env: \"%1\"").arg(expectedBackend)));
    QVERIFY(log.contains("Startup: Entering app event loop..."));
    QVERIFY(log.contains("Root object created"));
    QVERIFY(!log.contains(kSecret));
    QVERIFY(!log.contains("AKIAABCDEFGHIJKLMNOP"));
    if (keyJson.isEmpty() || keyJson.startsWith("{nope"))
        QVERIFY(log.contains("Failed to load key.json. Some features may not work."));
    QVERIFY(QFile::exists(folder.filePath("logs/qml.log")));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
