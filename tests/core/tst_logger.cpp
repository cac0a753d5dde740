#include "corelog.h"
#include "logcategory.h"
#include "logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class tst_Logger : public QObject
{
    Q_OBJECT
private slots:
    void redact_data();
    void redact();
    void lineFormatAndRouting();
    void categorisedLine_data();
    void categorisedLine();
    void rotationAtStart_data();
    void rotationAtStart();
    void rotationAfterWrite();
    void unwritableLogs();
    void fullDiskThenSpaceAgain();
    void lostLineCountedAcrossRotation();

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
    QTest::newRow("access key id") << "key AKIAABCDEFGHIJKLMNOP end"
                                   << "ABCDEFGHIJKLMNOP"
                                   << "AKIA[REDACTED]";
    QTest::newRow("short access key untouched") << "AKIAABCDEFGHIJKLMNO"
                                                << "[REDACTED]"
                                                << "AKIAABCDEFGHIJKLMNO";
    QTest::newRow("lower case access key untouched") << "AKIAabcdefghijklmnop"
                                                     << "[REDACTED]"
                                                     << "AKIAabcdefghijklmnop";
    QTest::newRow("json secret 40") << "{\"secret_access_key\": \"" + QString(40, 'A') + "\"}"
                                    << QString(40, 'A') << "[REDACTED]";
    QTest::newRow("json secret any length") << "{\"secret_access_key\":\"abc/def+ghi\"}"
                                            << "abc/def"
                                            << "[REDACTED]";
    QTest::newRow("password colon") << "password: hunter2"
                                    << "hunter2"
                                    << "password: [REDACTED]";
    QTest::newRow("password equals") << "login password=hunter2 ok"
                                     << "hunter2"
                                     << "[REDACTED] ok";
    QTest::newRow("password with comma") << "password: a,b"
                                         << "b"
                                         << "[REDACTED]";
    QTest::newRow("password then next field") << "password=x, user=bob"
                                              << "=x"
                                              << "user=bob";
    QTest::newRow("json password with comma and blank")
        << "{\"password\": \"se,cr et\", \"user\": \"bob\"}"
        << "cr et"
        << "\"user\": \"bob\"";
    QTest::newRow("escaped json password") << "body {\\\"password\\\":\\\"x, y\\\"}"
                                           << " y"
                                           << "[REDACTED]";
    QTest::newRow("debug stream quoted") << "Password: \"open sesame\""
                                         << "sesame"
                                         << "[REDACTED]";
    QTest::newRow("password changed for user") << "Password changed for user: alice"
                                               << "alice"
                                               << "[REDACTED]";
    QTest::newRow("plain text untouched") << "nothing secret here"
                                          << "[REDACTED]"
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
    const QRegularExpression format(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[(DEBUG|INFO |WARN |ERROR|FATAL)\\] .*$"));
    for (const QString &line : appLines.mid(1))
        QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QVERIFY(appLines.at(1).endsWith("[DEBUG] \"hello\" 42")
            || appLines.at(1).endsWith("[DEBUG] hello 42"));
    QVERIFY(appLines.at(2).endsWith("[WARN ] careful"));

    const QString qml = QString::fromUtf8(readAll(temp.filePath("qml.log")));
    QVERIFY(qml.startsWith("=== QML Log - "));
    QVERIFY(qml.contains("[DEBUG] from the page"));
    QVERIFY(qml.contains("[INFO ] qml folder any case"));
    QVERIFY(!appLines.join('\n').contains("from the page"));
}

namespace {

// Two subsystems may print the same tag: two category objects, one name.
BOOTH_LOGGING_CATEGORY(printerManager, "PrinterManager")
BOOTH_LOGGING_CATEGORY(webSync, "WebSync")
BOOTH_LOGGING_CATEGORY(lut3d, "LUT3D")
BOOTH_LOGGING_CATEGORY(userAuth, "UserAuth")
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(otherEventManager, "EventManager")
// Categories of Qt and of the UI documents, which carry no tag.
Q_LOGGING_CATEGORY(qtOwn, "qt.test.logger")
Q_LOGGING_CATEGORY(jsOwn, "js")

using CategoryFunction = const QLoggingCategory &(*)();
const CategoryFunction categories[] = {printerManager,    webSync,  lut3d,
                                       CoreLog::watchdog, userAuth, eventManager,
                                       otherEventManager, qtOwn,    jsOwn};

// One line through a category, as the program's calls write it.
void logThrough(const QLoggingCategory &category, QtMsgType level, const QByteArray &text,
                const QString &value, bool quote)
{
    const char *head = text.constData();
    switch (level) {
    case QtDebugMsg:
        if (quote)
            qCDebug(category) << head << value;
        else
            qCDebug(category).noquote() << head << value;
        break;
    case QtInfoMsg:
        if (quote)
            qCInfo(category) << head << value;
        else
            qCInfo(category).noquote() << head << value;
        break;
    case QtWarningMsg:
        if (quote)
            qCWarning(category) << head << value;
        else
            qCWarning(category).noquote() << head << value;
        break;
    default:
        if (quote)
            qCCritical(category) << head << value;
        else
            qCCritical(category).noquote() << head << value;
        break;
    }
}

// The line after its time stamp ("HH:mm:ss.zzz ").
QString withoutTime(const QString &line)
{
    return line.mid(13);
}

} // namespace

void tst_Logger::categorisedLine_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("tag"); // as typed before the categories; empty for none
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("quote");
    QTest::addColumn<QString>("expected");
    QTest::newRow("debug") << 0 << int(QtDebugMsg) << QByteArray("[PrinterManager]")
                           << QByteArray("Printer ready:") << "DS-RX1" << true
                           << "[DEBUG] [PrinterManager] Printer ready: \"DS-RX1\"";
    QTest::newRow("info, no quotes")
        << 1 << int(QtInfoMsg) << QByteArray("[WebSync]") << QByteArray("no machine token:")
        << "copies off" << false << "[INFO ] [WebSync] no machine token: copies off";
    QTest::newRow("warning") << 2 << int(QtWarningMsg) << QByteArray("[LUT3D]")
                             << QByteArray("Cannot open:") << "/tmp/a b.cube" << true
                             << "[WARN ] [LUT3D] Cannot open: \"/tmp/a b.cube\"";
    QTest::newRow("critical, a subsystem's category")
        << 3 << int(QtCriticalMsg) << QByteArray("[Watchdog]") << QByteArray("Triggering restart:")
        << "no pong" << false << "[ERROR] [Watchdog] Triggering restart: no pong";
    QTest::newRow("secret after the tag is masked")
        << 4 << int(QtDebugMsg) << QByteArray("[UserAuth]") << QByteArray("password:") << "hunter2"
        << false << "[DEBUG] [UserAuth] password: [REDACTED]";
    QTest::newRow("same tag, first category")
        << 5 << int(QtDebugMsg) << QByteArray("[EventManager]") << QByteArray("Saved to") << "x.jpg"
        << false << "[DEBUG] [EventManager] Saved to x.jpg";
    QTest::newRow("same tag, second category")
        << 6 << int(QtDebugMsg) << QByteArray("[EventManager]") << QByteArray("Saved to") << "x.jpg"
        << false << "[DEBUG] [EventManager] Saved to x.jpg";
    QTest::newRow("Qt's category prints bare")
        << 7 << int(QtWarningMsg) << QByteArray() << QByteArray("no device:") << "vulkan" << false
        << "[WARN ] no device: vulkan";
    QTest::newRow("script category prints bare")
        << 8 << int(QtWarningMsg) << QByteArray() << QByteArray("TypeError:") << "x" << false
        << "[WARN ] TypeError: x";
}

void tst_Logger::categorisedLine()
{
    QFETCH(int, category);
    QFETCH(int, level);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, text);
    QFETCH(QString, value);
    QFETCH(bool, quote);
    QFETCH(QString, expected);
    const auto type = QtMsgType(level);

    QTemporaryDir temp;
    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    qInstallMessageHandler(Logger::messageHandler);
    // The same line with its tag typed into the text, as it was written
    // before the categories, and through the category.
    logThrough(*QLoggingCategory::defaultCategory(), type, tag.isEmpty() ? text : tag + ' ' + text,
               value, quote);
    logThrough(categories[category](), type, text, value, quote);
    qInstallMessageHandler(nullptr);
    logger.close();

    const QStringList lines =
        QString::fromUtf8(readAll(temp.filePath("app.log"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(withoutTime(lines.at(1)), expected);
    QCOMPARE(withoutTime(lines.at(2)), expected);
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
        QVERIFY(
            file.write(QByteArray(Logger::kMaxAppLogBytes + 1 - afterHeader - probe.size(), 'p'))
            > 0);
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

void tst_Logger::fullDiskThenSpaceAgain()
{
    // The file-size limit stands in for a full disk: writes past it fail (or are cut
    // short) exactly like writes to a full file system, and raising it again is the
    // space coming back.
    QTemporaryDir temp;
    const QString app = temp.filePath("app.log");
    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    logger.write(QtWarningMsg, "before the disk filled", true);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Room for part of the next line only.
    const rlimit full{rlim_t(QFileInfo(app).size() + 22), previous.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    for (int i = 0; i < 50; ++i)
        logger.write(QtWarningMsg, QStringLiteral("lost %1").arg(i), true);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);
    for (int i = 0; i < 50; ++i)
        logger.write(QtWarningMsg, QStringLiteral("after %1").arg(i), true);
    logger.close();

    const QStringList lines = QString::fromUtf8(readAll(app)).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression format(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[(DEBUG|INFO |WARN |ERROR|FATAL)\\] .*$"));
    for (const QString &line : lines.mid(1))
        QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.at(1).endsWith("[WARN ] before the disk filled"));
    // The cut line, then one line with the number lost, then every later line.
    const QStringList marks = lines.filter("log lines were dropped");
    QVERIFY2(marks.size() == 1, qPrintable(lines.mid(0, 6).join('\n')));
    QVERIFY2(marks.first().endsWith(
                 "[WARN ] Logger: 50 log lines were dropped: the log could not be written "
                 "(disk full or not writable)"),
             qPrintable(marks.first()));
    const int mark = int(lines.indexOf(marks.first()));
    QCOMPARE(mark, 3);
    for (int i = 0; i < 50; ++i)
        QVERIFY(lines.value(mark + 1 + i).endsWith(QStringLiteral("[WARN ] after %1").arg(i)));
    QVERIFY(lines.filter(QRegularExpression("\\] lost \\d+$")).isEmpty());
}

void tst_Logger::lostLineCountedAcrossRotation()
{
    // A line cut short by a full disk takes app.log past its size limit: the log is rotated
    // right then, and the new file still says that a line was lost.
    QTemporaryDir temp;
    const QString app = temp.filePath("app.log");
    Logger &logger = Logger::instance();
    logger.initializeIn(temp.path());
    {
        QFile file(app);
        QVERIFY(file.open(QIODevice::Append));
        const qint64 pad = Logger::kMaxAppLogBytes - 10 - file.size();
        QCOMPARE(file.write(QByteArray(pad, 'p')), pad);
    }
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Room for 15 bytes of the next line: over the size limit, and the line cut short.
    const rlimit full{rlim_t(Logger::kMaxAppLogBytes + 5), previous.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    logger.write(QtWarningMsg, "cut short by the full disk", true);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);
    logger.write(QtWarningMsg, "after the space came back", true);
    logger.close();

    QVERIFY(QFileInfo(app + ".1").size() > Logger::kMaxAppLogBytes);
    QVERIFY(!readAll(app + ".1").contains("cut short by the full disk"));
    const QStringList lines = QString::fromUtf8(readAll(app)).split('\n', Qt::SkipEmptyParts);
    const QStringList marks = lines.filter("log lines were dropped");
    QVERIFY2(marks.size() == 1, qPrintable(lines.join('\n')));
    QVERIFY2(marks.first().endsWith("[WARN ] Logger: 1 log lines were dropped: the log could not "
                                    "be written (disk full or not writable)"),
             qPrintable(marks.first()));
    QVERIFY(lines.last().endsWith("[WARN ] after the space came back"));
}

QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
