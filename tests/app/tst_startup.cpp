// Starts the real program offscreen from a temporary copy of its folder with a
// temporary HOME, then reads what it wrote.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void startsAndLogs_data();
    void startsAndLogs();
    void laterStartKeepsChoices();
    void screenshotUnderX();

private:
    struct Run
    {
        QString log;
        int exitCode = -100;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    };
    // Starts the program, waits for its window, lets the deferred start-up
    // steps run, then asks it to close its window (SIGTERM) and waits for the exit.
    static Run runProgram(const QTemporaryDir &folder, const QByteArray &keyJson,
                          const QByteArray &rhiBackend,
                          const QProcessEnvironment &extraEnv = QProcessEnvironment(),
                          const std::function<void()> &whileRunning = {});
    static QString storedSetting(const QTemporaryDir &folder, const QString &key);
    static void storeSetting(const QTemporaryDir &folder, const QString &key, const QString &value);
};

static const char *kSecret = "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY12";
static const char *kToken = "tok-startup-7f3a9c";

tst_Startup::Run tst_Startup::runProgram(const QTemporaryDir &folder, const QByteArray &keyJson,
                                         const QByteArray &rhiBackend,
                                         const QProcessEnvironment &extraEnv,
                                         const std::function<void()> &whileRunning)
{
    Run run;
    const QString source = qEnvironmentVariable("BOOTH_PROGRAM");
    const QString program = folder.filePath("quorlenta");
    if (!QFile::exists(program) && !QFile::copy(source, program))
        return run;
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
    for (const QString &name : extraEnv.keys())
        env.insert(name, extraEnv.value(name));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return run;
    const QString appLog = folder.filePath("logs/app.log");
    QString content;
    // app.log is appended to across starts: wait for this start's line.
    const auto windowsCreated = [&] { return content.count("Root object created"); };
    {
        QFile log(appLog);
        if (log.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(log.readAll());
    }
    const int before = windowsCreated();
    for (int i = 0; i < 200; ++i) {
        QTest::qWait(100);
        QFile log(appLog);
        if (log.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(log.readAll());
        if (windowsCreated() > before || process.state() == QProcess::NotRunning)
            break;
    }
    if (process.state() == QProcess::Running) {
        // The deferred steps start 500 ms after the window exists.
        QTest::qWait(1000);
        if (whileRunning)
            whileRunning();
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
    }
    QFile log(appLog);
    if (log.open(QIODevice::ReadOnly))
        content = QString::fromUtf8(log.readAll());
    run.log = content;
    return run;
}

QString tst_Startup::storedSetting(const QTemporaryDir &folder, const QString &key)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(folder.filePath("data/photobooth.db"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare("SELECT value FROM app_settings WHERE key = ?");
            query.addBindValue(key);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("inspect");
    return value;
}

void tst_Startup::storeSetting(const QTemporaryDir &folder, const QString &key,
                               const QString &value)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(folder.filePath("data/photobooth.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        query.prepare("INSERT OR REPLACE INTO app_settings (key, value, updated_at) "
                      "VALUES (?, ?, '2026-01-01T00:00:00')");
        query.addBindValue(key);
        query.addBindValue(value);
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase("inspect");
}

void tst_Startup::startsAndLogs_data()
{
    QTest::addColumn<QByteArray>("keyJson");
    QTest::addColumn<QByteArray>("rhiBackend");
    QTest::addColumn<QString>("expectedBackend");
    const QByteArray key = QByteArray(R"({"aws_s3_settings": {"bucket_name": "b", "region": "r",
        "access_key_id": "AKIAABCDEFGHIJKLMNOP", "secret_access_key": ")")
                           + kSecret + R"("}, "machine_settings": {"password": "a,b"},
        "license_server": {"base_url": "http://127.0.0.1:9", "machine_token": ")"
                           + kToken + R"("}})";
    QTest::newRow("with key.json, probe") << key << QByteArray() << "software";
    QTest::newRow("no key.json, forced backend")
        << QByteArray() << QByteArray("opengl") << "opengl";
    QTest::newRow("broken key.json, empty backend")
        << QByteArray("{nope") << QByteArray("") << "software";
}

void tst_Startup::startsAndLogs()
{
    QFETCH(QByteArray, keyJson);
    QFETCH(QByteArray, rhiBackend);
    QFETCH(QString, expectedBackend);
    QTemporaryDir folder;
    const Run run = runProgram(folder, keyJson, rhiBackend);
    const QString &log = run.log;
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
    // Qt is never handed a back-end name it does not know (the window itself
    // is checked under X, where OpenGL would be available: screenshotUnderX).
    QVERIFY(!log.contains("for QSG_RHI_BACKEND, falling back"));
    QVERIFY(log.contains("Startup: Entering app event loop..."));
    QVERIFY(log.contains("Root object created"));
    QVERIFY(!log.contains(kSecret));
    QVERIFY(!log.contains("AKIAABCDEFGHIJKLMNOP"));
    // The web-service token is stored, never logged; without one a single
    // line says the copies are off.
    QVERIFY(!log.contains(kToken));
    if (keyJson.contains("machine_token")) {
        QVERIFY(log.contains("[WebSync] machine token from key.json stored"));
        QVERIFY(!log.contains("[WebSync] no machine token"));
    } else {
        QCOMPARE(log.count("[WebSync] no machine token: event, revenue and voucher copies to "
                           "the web service are off"),
                 1);
    }
    if (keyJson.isEmpty() || keyJson.startsWith("{nope"))
        QVERIFY(log.contains("Failed to load key.json. Some features may not work."));
    QVERIFY(QFile::exists(folder.filePath("logs/qml.log")));
    // The camera library's own log sits beside it, not in the working directory.
    QVERIFY(QFile::exists(folder.filePath("logs/camera.log")));
    QVERIFY(!QFile::exists(folder.filePath("app.log")));

    // The root document and everything it loads compiled and ran cleanly.
    QVERIFY2(!log.contains("QML Warning:"), qPrintable(log));
    QVERIFY(log.contains("Database initialized successfully at:"));
    QVERIFY(log.contains("Startup: EventManager connected to"));
    // No validator port stored: no connection attempt.
    QVERIFY(!log.contains("BillAcceptor: auto-connected on"));
    QVERIFY(!log.contains("BillAcceptor: failed to auto-connect on"));
    // The default admin PIN is announced, never written out.
    QVERIFY(log.contains("The default admin PIN is in use"));
    QVERIFY(!log.contains("4162"));

    // First start: the detected ratio of the (800 x 600 offscreen) screen is stored.
    QCOMPARE(storedSetting(folder, "screen_aspect_ratio"), QStringLiteral("4:3"));

    // Closing the window ends the program normally, after the whole shut-down.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(log.contains("Shutdown: event loop ended with 0"));
}

void tst_Startup::laterStartKeepsChoices()
{
    QTemporaryDir folder;
    QVERIFY(!runProgram(folder, QByteArray(), QByteArray()).log.isEmpty());
    storeSetting(folder, "screen_aspect_ratio", "16:10");
    storeSetting(folder, "admin_pin", "9876");
    storeSetting(folder, "bill_acceptor_port", folder.filePath("no-such-port"));
    // A live-view choice that a former version kept only in the platform store
    // is taken over into the app settings, and the platform copy goes.
    const QString platformFile = folder.filePath("home/.config/Quorlenta/Quorlenta.conf");
    QSettings(platformFile, QSettings::IniFormat).setValue("live_view_target_fps", 15);
    const Run second = runProgram(folder, QByteArray(), QByteArray());
    QCOMPARE(storedSetting(folder, "screen_aspect_ratio"), QStringLiteral("16:10"));
    QCOMPARE(storedSetting(folder, "live_view_target_fps"), QStringLiteral("15"));
    QVERIFY(!QSettings(platformFile, QSettings::IniFormat).contains("live_view_target_fps"));
    // The log is appended to: look at the second run only.
    const QString log = second.log.mid(second.log.lastIndexOf("Quorlenta Starting..."));
    QVERIFY(!log.contains("The default admin PIN is in use"));
    QVERIFY(log.contains("BillAcceptor: failed to auto-connect on"));
    QCOMPARE(second.exitStatus, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 0);

    // A stored "auto" is replaced by the detected preset at the next start.
    storeSetting(folder, "screen_aspect_ratio", "auto");
    QCOMPARE(runProgram(folder, QByteArray(), QByteArray()).exitCode, 0);
    QCOMPARE(storedSetting(folder, "screen_aspect_ratio"), QStringLiteral("4:3"));
}

// The real program on a 2560 x 1080 X screen: the first start stores "21:9",
// and a screenshot of the screen is kept under the build folder.
void tst_Startup::screenshotUnderX()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString importTool = QStandardPaths::findExecutable("import");
    if (xvfb.isEmpty() || importTool.isEmpty())
        QSKIP("Xvfb or ImageMagick's import is not installed");

    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "2560x1080x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted(5000));
    QString display;
    for (int i = 0; i < 100 && display.isEmpty(); ++i) {
        server.waitForReadyRead(100);
        display = QString::fromUtf8(server.readAllStandardOutput()).trimmed();
    }
    if (display.isEmpty()) {
        server.kill();
        server.waitForFinished();
        QSKIP("Xvfb did not start");
    }
    display.prepend(':');

    QTemporaryDir folder;
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    const QString shots = QStringLiteral(BOOTH_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    const QString shot = shots + "/startup-2560x1080.png";
    QFile::remove(shot);
    // The window (2100 x 900 for 21:9, centred) shows the theme background
    // once it has been drawn; under load that can take a moment.
    const auto windowDrawn = [&shot] {
        const QImage image(shot);
        return !image.isNull() && image.pixelColor(1280, 140) != QColor(Qt::black);
    };
    const Run run = runProgram(folder, QByteArray(), QByteArray(), env, [&] {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QTest::qWait(500);
            QProcess::execute(importTool, {"-display", display, "-window", "root", shot});
            if (windowDrawn())
                break;
        }
    });
    server.terminate();
    server.waitForFinished(5000);

    QVERIFY2(run.log.contains("Root object created"), qPrintable(run.log));
    // The probe's "software" reaches the window as Qt Quick's software
    // adaptation, not as OpenGL on a CPU rasteriser.
    QVERIFY2(run.log.contains("[SYS] Scene graph graphics API: \"software\""), qPrintable(run.log));
    QVERIFY(!run.log.contains("for QSG_RHI_BACKEND, falling back"));
    QCOMPARE(storedSetting(folder, "screen_aspect_ratio"), QStringLiteral("21:9"));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    const QImage image(shot);
    QVERIFY2(!image.isNull(), qPrintable(shot));
    QCOMPARE(image.size(), QSize(2560, 1080));
    QVERIFY2(windowDrawn(), qPrintable(image.pixelColor(1280, 140).name()));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
