// Schema creation and the migration chain: fresh files, files of earlier
// versions with rows in them, newer files, and files that cannot be opened.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

// Checks what opening a database file does to its schema and rows. The tests prepare a file in a
// known state, in most cases through a raw connection and the schema steps up to a chosen version,
// then hand it to DatabaseManager::initialize. Afterwards they look at the result through the
// manager's own calls, a fresh raw connection or the file's bytes. A manager that is to be
// followed by such a look lives in an inner block, so that it is destroyed first. Files that must
// be refused are compared with a copy of their bytes taken before the attempt.
class tst_DatabaseSchema : public QObject
{
    Q_OBJECT
private slots:
    void freshFileHasFinalSchema();
    void reopeningChangesNothing();
    // Qt Test pairs this slot with the test by the _data suffix and runs the test once per row it
    // adds.
    void migratesOldFileKeepingRows_data();
    void migratesOldFileKeepingRows();
    void partialStepSixFillsNullCountdowns();
    void newerVersionIsRefused();
    void damagedOrReadOnlyFileIsRefused_data();
    void damagedOrReadOnlyFileIsRefused();
    void failedStepStopsChainAndNextStartResumes();
    void unusableFileIsRefusedAndLeftAlone_data();
    void unusableFileIsRefusedAndLeftAlone();

private:
    // One folder serves all tests of the class and goes away with the test object, so each test
    // picks a file name of its own; a reused name would hand one test the tables of another.
    QTemporaryDir m_dir;
};

// The tests compare this list for equality, so a table that a new schema step adds has to be
// entered here or in kPrintTables, or the fresh-file and migration tests fail.
static const QStringList kTables = {"app_settings",
                                    "employees",
                                    "events",
                                    "guest_visits",
                                    "machines",
                                    "payment_references",
                                    "photos",
                                    "printer_settings",
                                    "revenue_records",
                                    "schema_version",
                                    "sessions",
                                    "upload_queue",
                                    "used_transfers",
                                    "users",
                                    "visit_notes",
                                    "visit_orders",
                                    "voucher_reservations",
                                    "vouchers"};
// Prints from sending to outcome, and the notices of failed ones.
static const QStringList kPrintTables = {"print_notices", "print_records"};

static QStringList allTables()
{
    // Joining the two lists leaves the print tables after "vouchers". The comparison with
    // tablesOf() depends on order, so the joined list is sorted; "print_notices" then comes before
    // "printer_settings", because an underscore sorts ahead of a lower-case "e".
    QStringList all = kTables + kPrintTables;
    all.sort();
    return all;
}

void tst_DatabaseSchema::freshFileHasFinalSchema()
{
    const QString path = m_dir.filePath("fresh.db");
    {
        // The block ends the manager's life before the raw connection opens the file, so the
        // checks see what was stored and not the state of an open manager.
        DatabaseManager db;
        QVERIFY(db.initialize(path));
    }
    RawConnection raw(path);
    QSqlDatabase &db = raw.db();
    QStringList tables = tablesOf(db);
    // SQLite creates sqlite_sequence by itself for AUTOINCREMENT tables. It is no part of the
    // expected schema, and removeAll does nothing if it is absent.
    tables.removeAll("sqlite_sequence");
    // Outside the numbered chain: every file has it once opened.
    QCOMPARE(tables.removeAll("session_saves"), 1);
    QCOMPARE(tables, allTables());
    {
        {
            // The three checks belong together: with distinct version numbers, 27 rows between 1
            // and 27 mean that each step left its own row. The maximum alone would not show a
            // skipped step.
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM schema_version").toInt(), 27);
            QCOMPARE(scalar(db, "SELECT MIN(version) FROM schema_version").toInt(), 1);
            QCOMPARE(scalar(db, "SELECT MAX(version) FROM schema_version").toInt(), 27);
            // The comparison covers order as well as names. SQLite's ADD COLUMN appends, so a
            // column added by a later step belongs at the end of its list here, not beside related
            // columns.
            QCOMPARE(columnsOf(db, "events"), QStringList({"id",
                                                           "name",
                                                           "location",
                                                           "event_date",
                                                           "created_at",
                                                           "updated_at",
                                                           "capture_mode",
                                                           "digital_props",
                                                           "beauty_filter",
                                                           "watermark",
                                                           "post_processing",
                                                           "thumbnail_path",
                                                           "raw_path",
                                                           "final_path",
                                                           "start_message",
                                                           "selected_layout",
                                                           "countdown_duration",
                                                           "shot_interval",
                                                           "auto_cut",
                                                           "mirror_mode",
                                                           "landing_background",
                                                           "mode_selection_background",
                                                           "live_view_overlay",
                                                           "first_shot_countdown",
                                                           "next_shot_countdown",
                                                           "shooting_mode",
                                                           "manual_photo_count",
                                                           "live_view_background",
                                                           "pose_guide",
                                                           "print_count",
                                                           "print_count_cut",
                                                           "print_count_nocut",
                                                           "default_display_mode",
                                                           "beauty_intensity",
                                                           "default_filter_id",
                                                           "default_skin_tone",
                                                           "beauty_sharpness"}));
            QCOMPARE(columnsOf(db, "photos"),
                     QStringList({"id", "event_id", "file_path", "type", "created_at", "session_id",
                                  "upload_status"}));
            QCOMPARE(columnsOf(db, "vouchers"),
                     QStringList({"code", "type", "value", "used", "used_at", "session_id",
                                  "created_at", "employee_id", "valid_from", "valid_until",
                                  "used_by_emp_id", "paid_amount", "shift", "is_reusable",
                                  "max_uses", "uses_count"}));
            QCOMPARE(columnsOf(db, "revenue_records"),
                     QStringList({"id", "event_id", "event_name", "session_id", "recorded_at",
                                  "print_count", "amount_required", "cash_received",
                                  "transfer_amount", "change_amount", "payment_method",
                                  "employee_id", "shift", "source", "received_amount", "note"}));
            QCOMPARE(
                columnsOf(db, "employees"),
                QStringList({"id", "full_name", "prefix", "pass_hash", "created_at", "active"}));
            QCOMPARE(columnsOf(db, "users"),
                     QStringList({"id", "full_name", "phone", "password_hash", "created_at",
                                  "last_login"}));
        }
    }
}

void tst_DatabaseSchema::reopeningChangesNothing()
{
    const QString path = m_dir.filePath("reopen.db");
    {
        DatabaseManager db;
        QVERIFY(db.initialize(path));
        EventData event;
        event.name = "Kept";
        QVERIFY(db.createEvent(event) > 0);
        QVERIFY(db.setAppSetting("k", "v"));
    }
    // group_concat joins the CREATE statements of all schema objects into one string and skips
    // NULLs, which SQLite stores for its automatic indexes. A table, index or column added by the
    // second opening would change the string.
    QString schemaBefore;
    {
        RawConnection raw(path);
        schemaBefore =
            scalar(raw.db(), "SELECT group_concat(sql, ';') FROM sqlite_master").toString();
    }
    {
        DatabaseManager db;
        // This second opening finds the file at the final version already. The event and the
        // setting written by the first manager must be readable through the new one.
        QVERIFY(db.initialize(path));
        QCOMPARE(db.getEventCount(), 1);
        QCOMPARE(db.getAppSetting("k", "d"), QString("v"));
    }
    RawConnection raw(path);
    QCOMPARE(scalar(raw.db(), "SELECT group_concat(sql, ';') FROM sqlite_master").toString(),
             schemaBefore);
    // A second run that recorded its steps again as further rows would raise this count above 27.
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM schema_version").toInt(), 27);
}

// Puts rows into every table a file of `version` has, using the columns that
// version knows and values that differ from every column default.
static bool insertFixtureRows(QSqlDatabase &db, int version)
{
    // Statements are only collected here, in an order that suits their dependencies, and run
    // together at the end. Each version block may use the tables and columns of all lower
    // versions, since a file at version 17 also passes the tests for 14, 15 and 16.
    QStringList s;
    // These rows fit even a file of version 0. The first event gets id 1 in the empty table and
    // receives the special values below; the second stays as inserted, with a NULL location and an
    // empty date, so that later checks can read column defaults from it.
    s << "INSERT INTO events (name, location, event_date, created_at, updated_at) VALUES "
         "('Cưới 50%', 'Hà Nội', '2024-05-01T10:00:00', '2024-04-01T09:00:00', "
         "'2024-04-02T09:00:00')"
      << "INSERT INTO events (name, location, event_date, created_at, updated_at) VALUES "
         "('Party', NULL, '', '2024-04-03T09:00:00', '2024-04-03T09:00:00')"
      << "INSERT INTO photos (event_id, file_path, type, created_at) VALUES "
         "(1, '/p/a.jpg', 'original', '2024-04-01T09:10:00')"
      << "INSERT INTO photos (event_id, file_path, type, created_at) VALUES "
         "(1, '/p/c.jpg', 'collage', '2024-04-01T09:11:00')";
    // The values differ from the defaults on purpose: the migration test expects 'photo', 1 and
    // 2000 for capture_mode, watermark and shot_interval where they were never set, against
    // 'video', 0 and 1500 here. A step that reset them would be noticed. The countdown of 7 is
    // also what partialStepSixFillsNullCountdowns expects to find copied.
    if (version >= 1) {
        s << "UPDATE events SET capture_mode = 'video', watermark = 0, countdown_duration = 7, "
             "shot_interval = 1500, auto_cut = 1, selected_layout = 'a.png' WHERE id = 1"
          << "INSERT INTO printer_settings (event_id, printer_name, print_copies) "
             "VALUES (1, 'QW410', 2)"
          << "INSERT INTO machines (hwid, first_seen, device_name, created_at) VALUES "
             "('0123456789ABCDEF', '2024-01-01T00:00:00', 'booth', '2024-01-01T00:00:00')"
          << "INSERT INTO sessions (session_id, event_id, hwid, started_at, ended_at, status) "
             "VALUES ('session_20240401_091000_00A7', 1, '0123456789ABCDEF', "
             "'2024-04-01T09:10:00', '2024-04-01T09:20:00', 'completed')";
    }
    if (version >= 2)
        s << "UPDATE photos SET session_id = 'session_20240401_091000_00A7' WHERE id = 1"
          << "INSERT INTO upload_queue (photo_id, session_id, s3_path, local_path) "
             "VALUES (1, 's', 'k/a.jpg', '/p/a.jpg')";
    if (version >= 3)
        s << "UPDATE events SET landing_background = '/bg.png' WHERE id = 1";
    // The empty value is there to tell a stored empty string from a missing key: reading it back
    // with the fallback "x" must give "".
    if (version >= 4)
        s << "INSERT INTO app_settings VALUES ('admin_pin', '4321', '2024-01-01T00:00:00')"
          << "INSERT INTO app_settings VALUES ('empty_key', '', '2024-01-01T00:00:00')";
    // Both values differ from the default of 3, so a repeated fill-in or a reset of these columns
    // would show up in the row comparison.
    if (version >= 6)
        s << "UPDATE events SET first_shot_countdown = 5, next_shot_countdown = 4 WHERE id = 1";
    if (version >= 11)
        s << "UPDATE events SET print_count = 12 WHERE id = 1";
    if (version >= 12)
        s << "UPDATE events SET print_count_cut = 4, print_count_nocut = 8 WHERE id = 1";
    if (version >= 13)
        s << "INSERT INTO users (full_name, phone, password_hash, created_at) VALUES "
             "('An', '0912345678', 'ABC', '2024-02-01T00:00:00')";
    if (version >= 14)
        s << "INSERT INTO vouchers (code, type, value, used, created_at) VALUES "
             "('AB12', 'cash', 20000, 1, '2024-02-02T00:00:00')";
    if (version >= 15)
        s << "INSERT INTO revenue_records (event_id, event_name, session_id, recorded_at, "
             "print_count, amount_required, cash_received, payment_method) VALUES "
             "(1, 'Cưới 50%', 's1', '2024-04-01T09:30:00', 2, 70000, 100000, 'cash')";
    if (version >= 16)
        s << "INSERT INTO employees (full_name, prefix, pass_hash, created_at) VALUES "
             "('Bình', 'NV01', 'abc', '2024-02-03T00:00:00')";
    // No WHERE clause is needed, because the earlier blocks put exactly one row into each of these
    // two tables.
    if (version >= 17)
        s << "UPDATE vouchers SET employee_id = 3, shift = 'Ca sáng'"
          << "UPDATE revenue_records SET employee_id = 2";
    if (version >= 19)
        s << "UPDATE revenue_records SET source = 'reprint', received_amount = 70000";
    if (version >= 22)
        s << "UPDATE events SET beauty_intensity = 0.25 WHERE id = 1";
    if (version >= 24)
        s << "UPDATE vouchers SET is_reusable = 1, max_uses = 5, uses_count = 2";
    return execAll(db, s);
}

// The versions are samples along the chain. The first file has no version table at all, and the
// v14 one lacks a table that its recorded version says should exist.
void tst_DatabaseSchema::migratesOldFileKeepingRows_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("dropUsers");
    QTest::newRow("no version table, old events table") << 0 << false;
    QTest::newRow("v1") << 1 << false;
    QTest::newRow("v5") << 5 << false;
    QTest::newRow("v12") << 12 << false;
    QTest::newRow("v14 without users table") << 14 << true;
    QTest::newRow("v16") << 16 << false;
    QTest::newRow("v25") << 25 << false;
}

void tst_DatabaseSchema::migratesOldFileKeepingRows()
{
    QFETCH(int, version);
    QFETCH(bool, dropUsers);
    const QString path = m_dir.filePath(QStringLiteral("v%1.db").arg(version));
    // The schema statements must start from an empty file; tables left under this name would make
    // the CREATE statements fail.
    QFile::remove(path);

    // Holds the old file's rows by table name, as they were before the manager touched the file.
    // The comparison at the end walks this map, so tables that appear only during migration are
    // not part of it.
    QMap<QString, QList<QVariantMap>> before;
    {
        RawConnection raw(path);
        QVERIFY(execAll(raw.db(), schemaStepsUpTo(version)));
        QVERIFY(insertFixtureRows(raw.db(), version));
        if (dropUsers)
            QVERIFY(execAll(raw.db(), {"DROP TABLE users"}));
        // The snapshot comes after the optional DROP. In that case "users" is missing from the
        // map, and its lost row is not expected back.
        for (const QString &table : tablesOf(raw.db()))
            before.insert(table, dumpTable(raw.db(), table));
    }

    {
        DatabaseManager db;
        // Runs the steps the file still lacks; a v25 file needs steps 26 and 27, a v5 file steps 6
        // to 27.
        QVERIFY(db.initialize(path));
        // The operations read the migrated rows.
        const EventData first = db.getEvent(1);
        QCOMPARE(first.name, QString("Cưới 50%"));
        QCOMPARE(first.location, QString("Hà Nội"));
        QCOMPARE(first.eventDate, QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
        QCOMPARE(db.getPhotos(1).size(), 2);
        // The app_settings table comes with step 4, so older fixtures stored no settings that
        // could be read back.
        if (version >= 4) {
            QCOMPARE(db.getAppSetting("admin_pin", "x"), QString("4321"));
            QCOMPARE(db.getAppSetting("empty_key", "x"), QString(""));
        }
        if (version >= 1)
            QCOMPARE(db.getSession("session_20240401_091000_00A7").value("status").toString(),
                     QString("completed"));
        // New tables work straight away.
        QVERIFY(db.insertVoucher("new1", "cash", 1000, -1, "", "", "", false, 0));
        // This call, the voucher above and the user below add one row each to tables the old file
        // may already hold. The row counts further down allow for exactly these three; another
        // insert here needs a change there.
        QVERIFY(db.createEmployee("Chi", "nv99", "h") > 0);
        QVERIFY(db.registerUser("Dung", "0987654321", "H"));
        SessionSaveRecord save;
        save.sessionId = "session_20240401_091000_00A7";
        save.eventId = 1;
        save.hwid = "HW";
        // The space and the apostrophe check that a list of paths comes back unchanged, whatever
        // form it is stored in.
        save.filePaths = QStringList{"/a b.jpg", "/c'd.jpg"};
        QVERIFY(db.recordSessionSave(save));
        QCOMPARE(db.getSessionSaves().size(), 1);
        QCOMPARE(db.getSessionSave(save.sessionId).filePaths, save.filePaths);
        // Dropping the record again must leave the list empty, which the next line checks.
        QVERIFY(db.dropSessionSave(save.sessionId));
        QVERIFY(db.getSessionSaves().isEmpty());
    }

    RawConnection raw(path);
    QSqlDatabase &db = raw.db();
    {
        {
            QStringList tables = tablesOf(db);
            tables.removeAll("sqlite_sequence");
            // Outside the numbered chain: every file has it once opened.
            QCOMPARE(tables.removeAll("session_saves"), 1);
            QCOMPARE(tables, allTables());
            QCOMPARE(scalar(db, "SELECT MAX(version) FROM schema_version").toInt(), 27);
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM schema_version").toInt(), 27);
            // Every row and every value of the old file is still there.
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                const QList<QVariantMap> after = dumpTable(db, it.key());
                // The extra row in the first three tables comes from the voucher, employee and
                // user created above. For schema_version the growth depends on the starting point,
                // 22 rows from version 5 but 2 from version 25, so its size is left out of the
                // check below and covered by the total of 27 above.
                const int added = (it.key() == "vouchers" || it.key() == "employees"
                                   || it.key() == "users" || it.key() == "schema_version")
                                      ? 1
                                      : 0;
                // The size is checked before the loop reads after.at(row), since an index past the
                // end of a QList is not allowed.
                if (it.key() != "schema_version")
                    QCOMPARE(after.size(), it.value().size() + added);
                // Rows are matched by position, so dumpTable has to return the old rows first and
                // in the same order on both occasions, with added rows behind them.
                for (int row = 0; row < it.value().size(); ++row) {
                    const QVariantMap &old = it.value().at(row);
                    // Walking the old columns by name leaves newly added ones out of the
                    // comparison. A column dropped or renamed on the way would give an invalid
                    // QVariant in place of its old value.
                    for (auto col = old.cbegin(); col != old.cend(); ++col)
                        QVERIFY2(after.at(row).value(col.key()) == col.value(),
                                 qPrintable(it.key() + "." + col.key()));
                }
            }
            // Columns added on the way carry their defaults.
            QCOMPARE(scalar(db, "SELECT default_display_mode FROM events WHERE id = 2").toInt(), 1);
            // Event 2 is used because the fixture's updates touch only event 1, so event 2 still
            // shows the default even in files that already had the column.
            QCOMPARE(scalar(db, "SELECT beauty_sharpness FROM events WHERE id = 2").toDouble(),
                     0.5);
            QCOMPARE(scalar(db, "SELECT default_filter_id FROM events WHERE id = 2").toString(),
                     QString(""));
            // Below version 11 the column is added during migration and event 1 gets its default
            // of 0. From version 11 on the fixture stored 12, which the row comparison has already
            // checked.
            if (version < 11)
                QCOMPARE(scalar(db, "SELECT print_count FROM events WHERE id = 1").toInt(), 0);
            if (version < 6) {
                // Step 6 adds both columns with DEFAULT 3, so existing rows hold 3 and
                // its NULL fill-in from countdown_duration finds nothing to change.
                QCOMPARE(scalar(db, "SELECT first_shot_countdown FROM events WHERE id = 1").toInt(),
                         3);
                QCOMPARE(scalar(db, "SELECT next_shot_countdown FROM events WHERE id = 1").toInt(),
                         3);
            }
            // Only the version 0 fixture leaves event 1 without these settings; from version 1 on
            // the same row holds 'video', 0 and 1500.
            if (version == 0) {
                QCOMPARE(scalar(db, "SELECT capture_mode FROM events WHERE id = 1").toString(),
                         QString("photo"));
                QCOMPARE(scalar(db, "SELECT watermark FROM events WHERE id = 1").toInt(), 1);
                QCOMPARE(scalar(db, "SELECT shot_interval FROM events WHERE id = 1").toInt(), 2000);
            }
            // The lower bound is where the voucher row first exists, the upper bound where the
            // fixture itself sets is_reusable to 1. Of the sampled versions, 14 and 16 fall
            // between them. The code is named because "new1" is in the table too.
            if (version >= 14 && version < 24)
                QCOMPARE(scalar(db, "SELECT is_reusable FROM vouchers WHERE code = 'AB12'").toInt(),
                         0);
            // Of the sampled versions only 16 lies in this range. The query needs no WHERE, as the
            // fixture's record is the only one in the table.
            if (version >= 15 && version < 19)
                QCOMPARE(scalar(db, "SELECT source FROM revenue_records").toString(),
                         QString("session"));
            // The file already counts as version 14, past the point where fixtures expect "users",
            // yet the table must be back with all six columns.
            if (dropUsers)
                QCOMPARE(columnsOf(db, "users").size(), 6);
        }
    }
}

void tst_DatabaseSchema::partialStepSixFillsNullCountdowns()
{
    // A file at version 5 on which an interrupted step 6 had already added
    // first_shot_countdown without a default, leaving NULLs.
    const QString path = m_dir.filePath("partial6.db");
    {
        RawConnection raw(path);
        QSqlDatabase &db = raw.db();
        // The order matters. The new column starts as NULL in events 1 and 2, the insert makes
        // event 3 with a NULL duration, and the last update gives event 2 a value of its own. That
        // leaves one event for each case: NULL with a duration of 7, already set to 9, and NULL
        // without a duration.
        QVERIFY(execAll(db, schemaStepsUpTo(5)) && insertFixtureRows(db, 5)
                && execAll(db, {"ALTER TABLE events ADD COLUMN first_shot_countdown INTEGER",
                                "INSERT INTO events (name, created_at, updated_at, "
                                "countdown_duration) VALUES ('NullCd', 'x', 'x', NULL)",
                                "UPDATE events SET first_shot_countdown = 9 WHERE id = 2"}));
    }
    DatabaseManager db;
    QVERIFY(db.initialize(path));
    QCOMPARE(db.getEvent(1).firstShotCountdown, 7); // NULL -> countdown_duration
    // The prepared file has no next_shot_countdown column, and an untouched version 5 file ends
    // with 3 in it. The 7 therefore has to come from countdown_duration as well, along with the
    // first countdown of the same row.
    QCOMPARE(db.getEvent(1).nextShotCountdown, 7);
    QCOMPARE(db.getEvent(2).firstShotCountdown, 9); // not NULL: left alone
    QCOMPARE(db.getEvent(3).firstShotCountdown, 3); // NULL duration -> 3
}

void tst_DatabaseSchema::newerVersionIsRefused()
{
    // A newer program's file is left for that program: no step, no failsafe
    // table, not even the column adds that precede the chain.
    const QString path = m_dir.filePath("newer.db");
    QList<QVariantMap> eventsBefore;
    {
        RawConnection raw(path);
        QSqlDatabase &db = raw.db();
        // The file is complete at version 27 and then gets a version row 28 and a column this
        // program does not know. The version row is what must cause the refusal.
        QVERIFY(execAll(db, schemaStepsUpTo(27)) && insertFixtureRows(db, 27)
                && execAll(db, {"INSERT INTO schema_version VALUES (28, '2030-01-01T00:00:00')",
                                "ALTER TABLE events ADD COLUMN future_column TEXT DEFAULT 'f'"}));
        eventsBefore = dumpTable(db, "events");
    }
    // Read once the raw connection's block has ended, so that its own writes are already part of
    // the bytes compared later.
    const QByteArray bytes = fileBytes(path);
    {
        // This does more than silence the log: Qt Test fails the test if no message matching the
        // pattern arrives, so the stated reason for the refusal is checked too.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("schema version 28 is newer than this program"));
        DatabaseManager db;
        QVERIFY(!db.initialize(path));
    }
    // The bytes are compared before another connection opens the file, so a difference can only
    // come from the refused attempt.
    QCOMPARE(fileBytes(path), bytes);
    RawConnection raw(path);
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM schema_version").toInt(), 28);
    QCOMPARE(dumpTable(raw.db(), "events"), eventsBefore);
}

void tst_DatabaseSchema::damagedOrReadOnlyFileIsRefused_data()
{
    // "kind" chooses how the file is spoiled, and "logged" is a piece of the critical message that
    // must name the reason.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("damaged settings page") << "settings"
                                           << "Database is damaged";
    QTest::newRow("damaged events page") << "events"
                                         << "Database is damaged";
    QTest::newRow("read-only file") << "file"
                                    << "Database file is read-only";
    QTest::newRow("read-only folder") << "folder"
                                      << "not writable";
}

void tst_DatabaseSchema::damagedOrReadOnlyFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    // Each row gets a folder of its own, because one of them makes the whole folder read-only and
    // that must not affect files of other tests.
    const QString folder = m_dir.filePath("refused_" + kind);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/photobooth.db";
    {
        RawConnection raw(path);
        QVERIFY(execAll(raw.db(), schemaStepsUpTo(27)) && insertFixtureRows(raw.db(), 27));
    }
    // Stays empty for the two damaged kinds, which marks them as needing no permission change.
    // Otherwise it holds the path to lock, either the file or its folder.
    QString readOnly;
    if (kind == "settings")
        QVERIFY(damageTablePage(path, "app_settings"));
    else if (kind == "events")
        QVERIFY(damageTablePage(path, "events"));
    else
        readOnly = kind == "file" ? path : folder;
    const QByteArray bytes = fileBytes(path);
    // Declared before the path is locked, so that it is already in place when a skip or a failed
    // check returns from the function early.
    const WritableAgain guard{readOnly};
    if (!readOnly.isEmpty()) {
        // An empty answer means the lock took effect. Any other text is the reason why it could
        // not be done here, and the row is skipped with it, since a writable file would prove
        // nothing.
        const QString impossible = makeReadOnly(readOnly);
        if (!impossible.isEmpty())
            QSKIP(qPrintable(impossible));
    }
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(logged)));
    {
        DatabaseManager db;
        QVERIFY(!db.initialize(path));
    }
    QCOMPARE(fileBytes(path), bytes);
    // SQLite keeps its rollback journal under this name beside the file. One left behind would
    // show that a write had been started on a file that was to be refused.
    QVERIFY(!QFile::exists(path + "-journal"));
}

void tst_DatabaseSchema::failedStepStopsChainAndNextStartResumes()
{
    // At version 2 `events` is a view here, so step 3 cannot add its columns.
    const QString path = m_dir.filePath("stuck.db");
    // Renames the events table inside the statements themselves. The trailing "(" and space keep
    // each pattern to that exact table name, so other statements stay as they are.
    QStringList steps = schemaStepsUpTo(2);
    steps.replaceInStrings("CREATE TABLE events (", "CREATE TABLE events_data (");
    steps.replaceInStrings("ALTER TABLE events ", "ALTER TABLE events_data ");
    {
        RawConnection raw(path);
        QVERIFY(execAll(raw.db(), steps));
        // SQLite cannot add columns to a view, which is what stops step 3. The view takes the name
        // freed by the renaming and can only be made once events_data exists.
        QVERIFY(execAll(raw.db(), {"CREATE VIEW events AS SELECT * FROM events_data"}));
    }
    {
        DatabaseManager db;
        QVERIFY(!db.initialize(path));
    }
    {
        RawConnection raw(path);
        // The version stays at 2, so the failed step was not recorded as done and the next start
        // will try it again.
        QCOMPARE(scalar(raw.db(), "SELECT MAX(version) FROM schema_version").toInt(), 2);
        QVERIFY(!tablesOf(raw.db()).contains("app_settings")); // step 4 never ran
        QVERIFY(!tablesOf(raw.db()).contains("users"));        // nor the failsafe tables
        // The operator repairs the file; the next start resumes at step 3.
        QVERIFY(execAll(raw.db(),
                        {"DROP VIEW events", "ALTER TABLE events_data RENAME TO events"}));
    }
    {
        DatabaseManager db;
        QVERIFY(db.initialize(path));
    }
    RawConnection raw(path);
    // Two rows from the prepared file and 25 from the resumed chain; steps already recorded are
    // not counted twice.
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM schema_version").toInt(), 27);
}

void tst_DatabaseSchema::unusableFileIsRefusedAndLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("inMissingFolder");
    QTest::newRow("not SQLite") << QByteArray("this is a text file, not a database\n") << false;
    // The formula gives the same bytes in each run: 7, 138, 13 and so on, passing through all 256
    // values before it repeats, as 131 is odd. The first byte already differs from the "S" of an
    // SQLite header.
    QByteArray garbage(8192, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xFF);
    QTest::newRow("garbage bytes") << garbage << false;
    // The header text of an SQLite file ends in a zero byte, which is appended separately because
    // a QByteArray built from a plain string stops at it. With 4080 bytes of 0xFF behind the 16
    // header bytes the file is 4096 bytes long: it looks like SQLite at first but has no usable
    // header fields.
    QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(1, '\0')
                         + QByteArray(4080, '\xFF');
    QTest::newRow("damaged header") << damaged << false;
    QTest::newRow("folder missing") << QByteArray() << true;
}

void tst_DatabaseSchema::unusableFileIsRefusedAndLeftAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, inMissingFolder);
    // The row's name becomes part of the file name, so each kind of content gets a file of its
    // own.
    const QString path =
        inMissingFolder ? m_dir.filePath("no/such/folder/photobooth.db")
                        : m_dir.filePath(QStringLiteral("bad_%1.db").arg(QTest::currentDataTag()));
    if (!inMissingFolder) {
        // The QFile is closed at the end of this block, which writes out its buffer before the
        // manager opens the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    {
        DatabaseManager db;
        QVERIFY(!db.initialize(path));
    }
    if (inMissingFolder) {
        // A refused path must not appear on disk, so initialize may not create the missing folders
        // in order to succeed.
        QVERIFY(!QFile::exists(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

// Runs the tests under a QCoreApplication without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_DatabaseSchema)
#include "tst_databaseschema.moc"
