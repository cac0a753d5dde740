#include "logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_Logger : public QObject
{
    Q_OBJECT
private slots:
    void redact_data();
    void redact();
    void lineFormatAndRouting();
    void rotationAtStart_data();
    void rotationAtStart();
    void rotationAfterWrite();
    void unwritableLogs();

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void fill(const QString &path, qint64 size, char c = 'x')
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(size, c)) == size);
    }
};

void tst_Logger::redact_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("mustNotContain");
    QTest::addColumn<QString>("mustContain");
    QTest::newRow("access key id") << "key AKIAABCDEFGHIJKLMNOP end" << "ABCDEFGHIJKLMNOP"
                                   << "AKIA[REDACTED]";
    QTest::newRow("short access key untouched") << "AKIAABCDEFGHIJKLMNO" << "[REDACTED]"
                                                << "AKIAABCDEFGHIJKLMNO";
    QTest::newRow("lower case access key untouched")
        << "AKIAabcdefghijklmnop" << "[REDACTED]" << "AKIAabcdefghijklmnop";
    QTest::newRow("json secret 40")
        << "{\"secret_access_key\": \"" + QString(40, 'A') + "\"}" << QString(40, 'A')
        << "[REDACTED]";
    QTest::newRow("json secret any length")
        << "{\"secret_access_key\":\"abc/def+ghi\"}" << "abc/def" << "[REDACTED]";
    QTest::newRow("password colon") << "password: hunter2" << "hunter2" << "password: [REDACTED]";
    QTest::newRow("password equals") << "login password=hunter2 ok" << "hunter2" << "[REDACTED] ok";
    QTest::newRow("password with comma") << "password: a,b" << "b" << "[REDACTED]";
    QTest::newRow("password then next field") << "password=x, user=bob" << "=x" << "user=bob";
    QTest::newRow("json password with comma and blank")
        << "{\"password\": \"se,cr et\", \"user\": \"bob\"}" << "cr et" << "\"user\": \"bob\"";
    QTest::newRow("escaped json password")
        << "body {\\\"password\\\":\\\"x, y\\\"}" << " y" << "[REDACTED]";
    QTest::newRow("debug stream quoted")
        << "Password: \"open sesame\"" << "sesame" << "[REDACTED]";
    QTest::newRow("password changed for user") << "Password changed for user: alice" << "alice"
                                               << "[REDACTED]";
    QTest::newRow("plain text untouched") << "nothing secret here" << "[REDACTED]"
                                          << "nothing secret here";
}

void tst_Logger::redact()
{
    QFETCH(QString, input);
    QFETCH(QString, mustNotContain);
    QFETCH(QString, mustContain);
    const QString masked = Logger::redact(input);
    QVERIFY2(!masked.contains(mustNotContain), qPrintable(masked));
    QVERIFY2(masked.contains(mustContain), qPrintable(masked));
}

void tst_Logger::lineFormatAndRouting()
{
    QTemporaryDir temp;
    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    qInstallMessageHandler(Logger::messageHandler);
    qDebug() << "hello" << 42;
    qWarning() << "careful";
    QMessageLogger("qrc:/pages/Idle.qml", 12, nullptr).debug("from the page");
    QMessageLogger("/src/QML/thing.cpp", 3, nullptr).info("qml folder any case");
    qInstallMessageHandler(nullptr);
    logger.close();

    const QStringList appLines =
        QString::fromUtf8(readAll(temp.filePath("app.log"))).split('\n', Qt::SkipEmptyParts);
    QVERIFY(appLines.size() >= 3);
    QVERIFY(appLines.first().startsWith("=== App Backend Log - "));
    const QRegularExpression format(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[(DEBUG|INFO |WARN |ERROR|FATAL)\\] .*$"));
    for (const QString &line : appLines.mid(1))
        QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QVERIFY(appLines.at(1).endsWith("[DEBUG] \"hello\" 42") || appLines.at(1).endsWith("[DEBUG] hello 42"));
    QVERIFY(appLines.at(2).endsWith("[WARN ] careful"));

    const QString qml = QString::fromUtf8(readAll(temp.filePath("qml.log")));
    QVERIFY(qml.startsWith("=== QML Log - "));
    QVERIFY(qml.contains("[DEBUG] from the page"));
    QVERIFY(qml.contains("[INFO ] qml folder any case"));
    QVERIFY(!appLines.join('\n').contains("from the page"));
}

void tst_Logger::rotationAtStart_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("at limit stays") << Logger::kMaxAppLogBytes << false;
    QTest::newRow("one byte more rotates") << Logger::kMaxAppLogBytes + 1 << true;
}

void tst_Logger::rotationAtStart()
{
    QFETCH(qint64, size);
    QFETCH(bool, rotated);
    QTemporaryDir temp;
    fill(temp.filePath("app.log"), size);
    Logger::instance().initializeIn(temp.path());
    Logger::instance().close();
    QCOMPARE(QFile::exists(temp.filePath("app.log.1")), rotated);
    if (rotated) {
        QCOMPARE(QFileInfo(temp.filePath("app.log.1")).size(), size);
        QVERIFY(readAll(temp.filePath("app.log")).startsWith("=== App Backend Log - "));
    } else {
        QVERIFY(QFileInfo(temp.filePath("app.log")).size() > size);
    }
}

void tst_Logger::rotationAfterWrite()
{
    QTemporaryDir temp;
    const QString app = temp.filePath("app.log");
    fill(app + ".1", 10, '1');
    fill(app + ".2", 20, '2');
    fill(app + ".3", 30, '3');

    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    const qint64 afterHeader = QFileInfo(app).size();
    // Pad the file so that the next line crosses the limit exactly.
    {
        QFile file(app);
        QVERIFY(file.open(QIODevice::Append));
        const QString probe = QStringLiteral("00:00:00.000 [DEBUG] last line\n");
        QVERIFY(file.write(QByteArray(Logger::kMaxAppLogBytes + 1 - afterHeader - probe.size(), 'p')) > 0);
    }
    logger.write(QtDebugMsg, "last line", true);
    logger.write(QtDebugMsg, "first of new file", true);
    logger.close();

    QVERIFY(readAll(app + ".1").endsWith("last line\n"));
    QCOMPARE(QFileInfo(app + ".1").size(), Logger::kMaxAppLogBytes + 1);
    QCOMPARE(readAll(app + ".2"), QByteArray(10, '1'));
    QCOMPARE(readAll(app + ".3"), QByteArray(20, '2'));
    const QByteArray fresh = readAll(app);
    QVERIFY(fresh.startsWith("=== App Backend Log (rotated) - "));
    QVERIFY(fresh.contains("first of new file"));
}

void tst_Logger::unwritableLogs()
{
    QTemporaryDir temp;
    // app.log as a directory and a logs folder below a file: nothing opens,
    // nothing crashes, writes are dropped.
    QVERIFY(QDir(temp.path()).mkpath("app.log"));
    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    logger.write(QtWarningMsg, "still running", true);
    QVERIFY(QFileInfo(temp.filePath("app.log")).isDir());

    QFile blocker(temp.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    logger.initializeIn(temp.filePath("file/logs"));
    logger.write(QtWarningMsg, "still running", true);
    logger.write(QtWarningMsg, "qml", false);
    logger.close();
}

QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
