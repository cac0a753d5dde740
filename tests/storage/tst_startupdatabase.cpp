// Starts the real program from a temporary copy of its folder and checks the
// database step of start-up: creation, migration, and refusal with exit -1.
#include "storagetestutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

// Each test prepares a temporary folder of its own, lets runProgram start the program there, and
// judges the outcome from the exit status, the text of logs/app.log and the database file left
// behind. The raw connections that prepare a file are closed before the program starts, so the two
// never hold it together.
class tst_StartupDatabase : public QObject
{
    Q_OBJECT
private slots:
    void firstStartCreatesCurrentDatabase();
    void oldFileIsMigratedInPlace();
    void unusableDatabaseEndsWithMinusOne_data();
    void unusableDatabaseEndsWithMinusOne();
    void refusedDatabaseEndsWithMinusOne_data();
    void refusedDatabaseEndsWithMinusOne();
    void fullDataDiskIsNamedAsSuch();

private:
    // The default values are also what comes back when the program could not be copied or started,
    // so exitCode means something only when finished is true.
    struct Run
    {
        bool finished = false; // ended by itself (not stopped by the test)
        int exitCode = 0;
        QString log;
    };
    // wrapper: a command that ends by running its last argument, the program.
    static Run runProgram(const QTemporaryDir &folder, const QStringList &wrapper = {});
};

tst_StartupDatabase::Run tst_StartupDatabase::runProgram(const QTemporaryDir &folder,
                                                         const QStringList &wrapper)
{
    Run run;
    const QString program = folder.filePath("quorlenta");
    // The copy is skipped when the program is already there, which lets one folder be used for two
    // runs in a row. If BOOTH_PROGRAM is not set the copy fails and an empty Run is returned.
    if (!QFile::exists(program) && !QFile::copy(qEnvironmentVariable("BOOTH_PROGRAM"), program))
        return run;
    QDir(folder.path()).mkpath("home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The home and settings folders move into the temporary folder, so a run neither reads nor
    // changes those of the person running the tests. The offscreen platform needs no display.
    env.insert("HOME", folder.filePath("home"));
    env.insert("XDG_DATA_HOME", folder.filePath("home/.local/share"));
    env.insert("XDG_CONFIG_HOME", folder.filePath("home/.config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BOOTH_HTTP_BRIDGE_PORT", "0");

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.path());
    if (wrapper.isEmpty())
        process.start(program, {});
    else
        process.start(wrapper.first(), wrapper.mid(1) << program);
    if (!process.waitForStarted(10000))
        return run;
    const QString appLog = folder.filePath("logs/app.log");
    // Waits at most about 30 seconds, 300 rounds of 100 ms. The wait ends early when the process
    // exits by itself, as a refused start does, or when the log shows that the root object exists,
    // as a successful start does.
    for (int i = 0; i < 300; ++i) {
        if (process.waitForFinished(100)) {
            run.finished = true;
            break;
        }
        // Opened anew in each round, because the program may not have created the log yet and goes
        // on adding to it.
        QFile log(appLog);
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Root object created"))
            break;
    }
    if (run.finished) {
        run.exitCode = process.exitCode();
    } else {
        // The program is asked to stop first, so it can close its database in order; it is killed
        // only after five more seconds. The last wait collects the killed process before the log
        // is read.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    QFile log(appLog);
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll());
    return run;
}

void tst_StartupDatabase::firstStartCreatesCurrentDatabase()
{
    QTemporaryDir folder;
    const Run run = runProgram(folder);
    QVERIFY2(run.log.contains("Database initialized successfully at:"), qPrintable(run.log));
    QVERIFY(run.log.contains("All migrations applied successfully"));
    const QString path = folder.filePath("data/photobooth.db");
    QVERIFY(QFile::exists(path));
    RawConnection raw(path);
    QCOMPARE(scalar(raw.db(), "SELECT MAX(version) FROM schema_version").toInt(), 27);
    // Together with the maximum this shows that no step went unrecorded: with one row missing the
    // maximum could still be 27, but the count would be 26.
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM schema_version").toInt(), 27);
}

void tst_StartupDatabase::oldFileIsMigratedInPlace()
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("data");
    const QString path = folder.filePath("data/photobooth.db");
    {
        // The inner block closes this connection before the program opens the same file.
        RawConnection raw(path);
        QVERIFY(execAll(raw.db(), schemaStepsUpTo(0)));
        QVERIFY(execAll(raw.db(), {"INSERT INTO events (name, location, event_date, created_at, "
                                   "updated_at) VALUES ('Cũ', 'Huế', '', '2023-01-01T00:00:00', "
                                   "'2023-01-01T00:00:00')",
                                   "INSERT INTO photos (event_id, file_path, created_at) "
                                   "VALUES (1, '/old.jpg', '2023-01-01T00:00:00')"}));
    }
    const Run run = runProgram(folder);
    QVERIFY2(run.log.contains("Database initialized successfully at:"), qPrintable(run.log));
    RawConnection raw(path);
    QCOMPARE(scalar(raw.db(), "SELECT MAX(version) FROM schema_version").toInt(), 27);
    QCOMPARE(scalar(raw.db(), "SELECT name FROM events WHERE id = 1").toString(), QString("Cũ"));
    QCOMPARE(scalar(raw.db(), "SELECT file_path FROM photos WHERE id = 1").toString(),
             QString("/old.jpg"));
    // The insert above did not name this column, so an old row has to show the default value 1
    // after the start.
    QCOMPARE(scalar(raw.db(), "SELECT default_display_mode FROM events WHERE id = 1").toInt(), 1);
}

void tst_StartupDatabase::unusableDatabaseEndsWithMinusOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "text";
    QTest::newRow("data is a file") << "datafile";
    QTest::newRow("database path is a folder") << "folder";
}

void tst_StartupDatabase::unusableDatabaseEndsWithMinusOne()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QByteArray content("precious bytes that are not SQLite\n");
    // Stays empty for the "folder" kind, which has no file content to compare afterwards. For
    // "datafile" the name data is itself a file, so no database can be created below it.
    QString kept;
    if (kind == "text") {
        QDir(folder.path()).mkpath("data");
        kept = folder.filePath("data/photobooth.db");
    } else if (kind == "datafile") {
        kept = folder.filePath("data");
    } else {
        QDir(folder.path()).mkpath("data/photobooth.db");
    }
    if (!kept.isEmpty()) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    const Run run = runProgram(folder);
    // Checked before the exit code, because a program that started normally and was stopped by the
    // test also returns from runProgram, with exitCode still 0.
    QVERIFY2(run.finished, qPrintable(run.log));
    QCOMPARE(run.exitCode, 255); // -1 as a process exit status
    QVERIFY2(run.log.contains("Failed to initialize database at:"), qPrintable(run.log));
    QVERIFY(!run.log.contains("Startup: Setting up QML Engine"));
    if (!kept.isEmpty()) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

void tst_StartupDatabase::refusedDatabaseEndsWithMinusOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("damaged settings page") << "damaged"
                                           << "Database is damaged";
    QTest::newRow("newer schema") << "newer"
                                  << "is newer than this program knows";
    QTest::newRow("read-only file") << "readonly"
                                    << "Database file is read-only";
}

void tst_StartupDatabase::refusedDatabaseEndsWithMinusOne()
{
    // A real file with a stored admin PIN, then damaged, marked newer or made
    // read-only: start-up must stop before anything (the default PIN, the
    // event list) could be served from it, and leave it as it was.
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("data");
    const QString path = folder.filePath("data/photobooth.db");
    {
        RawConnection raw(path);
        // The file starts with the full current schema, so the one change made for each kind is
        // the only reason left for a refusal.
        QVERIFY(execAll(raw.db(), schemaStepsUpTo(27)));
        QVERIFY(execAll(raw.db(),
                        {"INSERT INTO app_settings (key, value, updated_at) "
                         "VALUES ('admin_pin', '9876', '2024-01-01T00:00:00')",
                         "INSERT INTO events (name, created_at, updated_at) "
                         "VALUES ('Cưới', '2024-01-01T00:00:00', '2024-01-01T00:00:00')"}));
        if (kind == "newer")
            QVERIFY(execAll(raw.db(), {"INSERT INTO schema_version VALUES (28, '2030-01-01')"}));
    }
    // Done after the raw connection is closed, so that SQLite cannot write its own copy of the
    // page over the damage.
    if (kind == "damaged")
        QVERIFY(damageTablePage(path, "app_settings"));
    // Taken after the damage or the extra version row is in place, so the comparison at the end
    // covers exactly what the program was given.
    const QByteArray bytes = fileBytes(path);
    // Declared before the file is made read-only, so its destructor also runs when a check fails
    // or the test is skipped. It is destroyed before the folder, which was declared earlier. For
    // the other kinds it gets an empty path.
    const WritableAgain guard{kind == "readonly" ? path : QString()};
    if (kind == "readonly") {
        const QString impossible = makeReadOnly(path);
        if (!impossible.isEmpty())
            QSKIP(qPrintable(impossible));
    }
    const Run run = runProgram(folder);
    QVERIFY2(run.finished, qPrintable(run.log));
    QCOMPARE(run.exitCode, 255);
    QVERIFY2(run.log.contains(logged), qPrintable(run.log));
    QVERIFY(run.log.contains("Failed to initialize database at:"));
    QVERIFY(!run.log.contains("Database initialized successfully"));
    QCOMPARE(fileBytes(path), bytes);
}

void tst_StartupDatabase::fullDataDiskIsNamedAsSuch()
{
    // A healthy database left by a clean stop, on a data disk with no room
    // left (a small file system of its own, filled): opening it fails on the
    // write-ahead log's index, which must not read as damage.
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        QSKIP("no unshare to mount a small file system with");
    QTemporaryDir folder;
    const Run first = runProgram(folder);
    QVERIFY2(first.log.contains("Database initialized successfully at:"), qPrintable(first.log));
    const QString healthy = folder.filePath("healthy.db");
    // The copy lies outside data because the small file system is mounted over that folder and
    // hides what is in it.
    QVERIFY(QFile::copy(folder.filePath("data/photobooth.db"), healthy));
    // Without this the second run would be judged by the first one's lines: the wait in runProgram
    // would end at once on the old "Root object created", and the last check below would find the
    // old success message.
    QFile::remove(folder.filePath("logs/app.log"));

    const QString data = folder.filePath("data");
    // Exit codes 77 and 78 tell a failed mount or copy from the program's own 255. The dd is
    // expected to fail, since it writes until the 4 MiB are used up, so its status is not checked.
    // After shift 2 only the program is left, and exec lets its exit status become that of the
    // whole command.
    const QString fill =
        QStringLiteral("mount -t tmpfs -o size=4m booth-full-test \"$1\" || exit 77\n"
                       "cp \"$2\" \"$1/photobooth.db\" || exit 78\n"
                       "dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null\n"
                       "shift 2\n"
                       "exec \"$@\"\n");
    // The "sh" after the script becomes $0, so data is $1, healthy is $2 and the program, which
    // runProgram appends last, is $3. The mount exists only in the namespace made by unshare and
    // does not touch the folder seen by the test.
    const Run run = runProgram(folder, {unshare, "--user", "--map-root-user", "--mount", "sh", "-c",
                                        fill, "sh", data, healthy});
    QVERIFY(run.finished);
    if (run.exitCode == 77)
        QSKIP("cannot mount a small file system here (no user namespaces)");
    QCOMPARE(run.exitCode, 255);
    QVERIFY2(run.log.contains("Data disk is full: 0 bytes free in " + data), qPrintable(run.log));
    QVERIFY2(!run.log.contains("damaged"), qPrintable(run.log));
    QVERIFY(run.log.contains("Failed to initialize database at:"));
    QVERIFY(!run.log.contains("Database initialized successfully"));
}

QTEST_GUILESS_MAIN(tst_StartupDatabase)
#include "tst_startupdatabase.moc"
