#include "apppaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class tst_AppPaths : public QObject
{
    Q_OBJECT
private slots:
    void sanitize_data();
    void sanitize();
    void derivedLocations();
    void ensureDirectory();
    void fileUrls_data();
    void fileUrls();
};

void tst_AppPaths::sanitize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks") << "My Event"
                            << "My_Event";
    QTest::newRow("outer blanks become underscores") << " x "
                                                     << "_x_";
    QTest::newRow("forbidden characters") << "a<b>c:d"
                                          << "abcd";
    QTest::newRow("all nine forbidden") << "a<>:\"/\\|?*b"
                                        << "ab";
    QTest::newRow("outer dots") << "..hidden.."
                                << "hidden";
    QTest::newRow("tabs trimmed") << "\tparty\n"
                                  << "party";
    QTest::newRow("empty") << ""
                           << "Unnamed_Event";
    QTest::newRow("only forbidden") << "<>?"
                                    << "Unnamed_Event";
    QTest::newRow("only dots") << "...."
                               << "Unnamed_Event";
    QTest::newRow("reserved lower case") << "con"
                                         << "Event_con";
    QTest::newRow("reserved before dot") << "Com1.txt"
                                         << "Event_Com1.txt";
    QTest::newRow("CONSOLE not reserved") << "CONSOLE"
                                          << "CONSOLE";
    QTest::newRow("LPT10 not reserved") << "LPT10"
                                        << "LPT10";
    QTest::newRow("long name cut") << QString(150, 'a') << QString(100, 'a');
    QTest::newRow("prefix then cut") << QStringLiteral("nul.") + QString(97, 'b')
                                     << (QStringLiteral("Event_nul.") + QString(97, 'b')).left(100);
    QTest::newRow("session id") << "session_20261217_101010_AB12"
                                << "session_20261217_101010_AB12";
    QTest::newRow("path traversal") << "../../etc"
                                    << "etc";
}

void tst_AppPaths::sanitize()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(AppPaths::sanitizeEventName(input), expected);
}

void tst_AppPaths::derivedLocations()
{
    AppPaths &paths = AppPaths::instance();
    QCOMPARE(paths.databasePath(), paths.appDir() + "/data/photobooth.db");
    QCOMPARE(paths.configPath(), paths.appDir() + "/key.json");
    QCOMPARE(paths.logsDir(), paths.appDir() + "/logs");
    QVERIFY(paths.eventsBaseDir().endsWith("/Viroridizi/Events"));
    QCOMPARE(paths.originalsDir("My Party"), paths.eventsBaseDir() + "/My_Party/Originals");
    QCOMPARE(paths.finalDir("a?b"), paths.eventsBaseDir() + "/ab/Final");
    QCOMPARE(paths.layoutsDir("x"), paths.eventsBaseDir() + "/x/Layouts");
    QCOMPARE(paths.backgroundsDir("x"), paths.eventsBaseDir() + "/x/Backgrounds");
    QCOMPARE(paths.printoutDir("x"), paths.eventsBaseDir() + "/x/printout");
    QVERIFY(AppPaths::sessionRecordingDir("s 1").endsWith("/session_recordings/s_1"));
    QVERIFY(AppPaths::sessionTimelapseDir("../x").endsWith("/session_timelapse/x"));
    // Start-up creates the data and events folders.
    QVERIFY(QDir(paths.eventsBaseDir()).exists());
}

void tst_AppPaths::ensureDirectory()
{
    QTemporaryDir temp;
    const QString nested = temp.filePath("a/b/c");
    QString error;
    QVERIFY(AppPaths::ensureDirectory(nested, &error));
    QVERIFY(QDir(nested).exists());
    QVERIFY(error.isEmpty());
    QVERIFY(AppPaths::ensureDirectory(nested, &error));

    // A path below a regular file can never be created.
    QFile blocker(temp.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = temp.filePath("file/sub");
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QStringLiteral("\"Failed to create directory: %1\"").arg(impossible)));
    QVERIFY(!AppPaths::ensureDirectory(impossible, &error));
    QCOMPARE(error, QStringLiteral("Failed to create directory: %1").arg(impossible));
}

void tst_AppPaths::fileUrls_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("local");
    QTest::newRow("file url") << "file:///home/x.png"
                              << "/home/x.png";
    QTest::newRow("plain path") << "/home/x.png"
                                << "/home/x.png";
    QTest::newRow("encoded blank") << "file:///home/a%20b.png"
                                   << "/home/a b.png";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_AppPaths::fileUrls()
{
    QFETCH(QString, input);
    QFETCH(QString, local);
    QCOMPARE(AppPaths::toLocalPath(input), local);
    if (!local.isEmpty())
        QCOMPARE(AppPaths::toLocalPath(AppPaths::toFileUrl(local)), local);
    QCOMPARE(AppPaths::toFileUrl("/home/x.png"), QStringLiteral("file:///home/x.png"));
}

QTEST_GUILESS_MAIN(tst_AppPaths)
#include "tst_apppaths.moc"
