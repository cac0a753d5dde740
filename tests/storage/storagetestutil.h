/*
 * Lets a storage test build a database with a chosen past schema, inspect it with plain SQL, and
 * damage or lock its file. schemaStepsUpTo() yields the statements, execAll() runs them through
 * the handle of a RawConnection, and dumpTable(), columnsOf(), tablesOf() and scalar() read the
 * result back. damageTablePage() and makeReadOnly() work on the file by path, and what the latter
 * changes is undone by restoreWritable() or a WritableAgain. Failures come back as false, an empty
 * value or a reason text, so the calling test has to check them.
 */
#pragma once

// Helpers shared by the storage tests: raw SQL on a separate connection, table
// dumps, and old-schema fixture files built the way earlier program versions
// left them.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

namespace storagetest {

// A private connection to a database file, closed and unregistered at scope end.
class RawConnection
{
public:
    // The name is a key in Qt's process-wide connection list, and adding a second connection under
    // a name in use replaces the first. Two RawConnections alive at once therefore need different
    // names.
    explicit RawConnection(const QString &path,
                           const QString &name = QStringLiteral("storagetest_raw"))
        : m_name(name)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        // The result is not kept here, so callers ask isOpen(). SQLite creates a missing file on
        // opening, so success does not prove that the database was there before.
        m_db.open();
    }
    ~RawConnection()
    {
        m_db.close();
        // Qt counts a connection as in use while a handle to it exists, so m_db is emptied before
        // removeDatabase(). Queries and copies of db() held by the caller must be gone by then
        // too, which declaring them after the RawConnection ensures.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the name, and the first destructor to run would unregister the connection
    // under the other object.
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Stops at the first statement that fails. There is no transaction here, so unless the caller
// opened one, the earlier statements stay applied. An empty list counts as success.
inline bool execAll(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qWarning("fixture statement failed: %s -> %s", qPrintable(statement),
                     qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

// Every row of a table, in rowid order, as column -> value.
inline QList<QVariantMap> dumpTable(QSqlDatabase &db, const QString &table)
{
    QList<QVariantMap> rows;
    QSqlQuery query(db);
    // The table name goes into the SQL unquoted, so it must be a plain identifier. A failed query,
    // such as one on a missing table, gives the same empty list as a table without rows.
    if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
        return rows;
    while (query.next()) {
        QVariantMap row;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i));
        rows.append(row);
    }
    return rows;
}

// Column names in table order, which the sorted maps of dumpTable() lose; a column added by ALTER
// TABLE comes last. A missing table gives an empty list, not an error.
inline QStringList columnsOf(QSqlDatabase &db, const QString &table)
{
    QStringList columns;
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (query.next())
        columns << query.value(1).toString();
    return columns;
}

// Leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT brings along.
// Sorting makes the list independent of creation order: the version 0 schema gives "events",
// "photos".
inline QStringList tablesOf(QSqlDatabase &db)
{
    QStringList tables;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                              "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (query.next())
        tables << query.value(0).toString();
    return tables;
}

// First column of the first row. A failed statement and a result without rows both give an invalid
// QVariant, which toInt() turns into 0; damageTablePage() relies on that for the page size.
inline QVariant scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

// Schema changes of each recorded version, as the program of that version made
// them. Version 0 is a file from before version numbers, with an events table
// that predates the capture and path columns.
inline QStringList schemaStepsUpTo(int version)
{
    QStringList s;
    if (version == 0) {
        s << "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
             "location TEXT, event_date TEXT, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)"
          << "CREATE TABLE photos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "event_id INTEGER NOT NULL, file_path TEXT NOT NULL, type TEXT DEFAULT 'original', "
             "created_at TEXT NOT NULL)";
        return s;
    }
    // The base that the numbered steps build on, so it has to come first: step 2 alters photos,
    // step 3 alters events, and the version rows need schema_version. It records no version
    // itself.
    s << "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)"
      << "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
         "location TEXT, event_date TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
         "capture_mode TEXT DEFAULT 'photo', digital_props INTEGER DEFAULT 0, "
         "beauty_filter INTEGER DEFAULT 0, watermark INTEGER DEFAULT 1, "
         "post_processing INTEGER DEFAULT 0, thumbnail_path TEXT, raw_path TEXT, "
         "final_path TEXT, start_message TEXT, selected_layout TEXT)"
      << "ALTER TABLE events ADD COLUMN countdown_duration INTEGER DEFAULT 3"
      << "ALTER TABLE events ADD COLUMN shot_interval INTEGER DEFAULT 2000"
      << "ALTER TABLE events ADD COLUMN auto_cut INTEGER DEFAULT 0"
      << "ALTER TABLE events ADD COLUMN mirror_mode INTEGER DEFAULT 0"
      << "CREATE TABLE photos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "event_id INTEGER NOT NULL, file_path TEXT NOT NULL, type TEXT DEFAULT 'original', "
         "created_at TEXT NOT NULL, FOREIGN KEY (event_id) REFERENCES events (id))"
      << "CREATE TABLE printer_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "event_id INTEGER DEFAULT -1, printer_name TEXT DEFAULT 'DS-RX1', "
         "print_copies INTEGER DEFAULT 1, print_mode TEXT DEFAULT 'Color', "
         "resolution TEXT DEFAULT '300dpi', cut_mode INTEGER DEFAULT 1, UNIQUE(event_id))";

    // The position is the version: steps[v - 1] holds the changes of version v. The empty entries,
    // such as 9 and 18, keep later ones in place and still get their version row. Order matters
    // inside the list as well, since step 17 alters the vouchers and revenue_records tables made
    // by steps 14 and 15.
    const QStringList steps[] = {
        /* 1 */ {"CREATE TABLE machines (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "hwid TEXT NOT NULL UNIQUE, first_seen TEXT NOT NULL, device_name TEXT, "
                 "created_at TEXT NOT NULL)",
                 "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "session_id TEXT NOT NULL UNIQUE, event_id INTEGER NOT NULL, "
                 "hwid TEXT NOT NULL, started_at TEXT NOT NULL, ended_at TEXT, "
                 "photo_count INTEGER DEFAULT 0, status TEXT DEFAULT 'active')"},
        /* 2 */
        {"CREATE TABLE upload_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "photo_id INTEGER NOT NULL, session_id TEXT NOT NULL, s3_path TEXT NOT NULL, "
         "local_path TEXT NOT NULL, upload_status TEXT DEFAULT 'pending', "
         "retry_count INTEGER DEFAULT 0, last_attempt TEXT, error_message TEXT, "
         "uploaded_at TEXT)",
         "ALTER TABLE photos ADD COLUMN session_id TEXT",
         "ALTER TABLE photos ADD COLUMN upload_status TEXT DEFAULT 'pending'"},
        /* 3 */
        {"ALTER TABLE events ADD COLUMN landing_background TEXT",
         "ALTER TABLE events ADD COLUMN mode_selection_background TEXT"},
        /* 4 */
        {"CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT, "
         "updated_at TEXT NOT NULL)"},
        /* 5 */ {"ALTER TABLE events ADD COLUMN live_view_overlay INTEGER DEFAULT 0"},
        /* 6 */
        {"ALTER TABLE events ADD COLUMN first_shot_countdown INTEGER DEFAULT 3",
         "ALTER TABLE events ADD COLUMN next_shot_countdown INTEGER DEFAULT 3"},
        /* 7 */
        {"ALTER TABLE events ADD COLUMN shooting_mode INTEGER DEFAULT 0",
         "ALTER TABLE events ADD COLUMN manual_photo_count INTEGER DEFAULT 0"},
        /* 8 */ {"ALTER TABLE events ADD COLUMN live_view_background INTEGER DEFAULT 0"},
        /* 9 */ {},
        /* 10 */ {"ALTER TABLE events ADD COLUMN pose_guide INTEGER DEFAULT 0"},
        /* 11 */ {"ALTER TABLE events ADD COLUMN print_count INTEGER DEFAULT 0"},
        /* 12 */
        {"ALTER TABLE events ADD COLUMN print_count_cut INTEGER DEFAULT 0",
         "ALTER TABLE events ADD COLUMN print_count_nocut INTEGER DEFAULT 0"},
        /* 13 */
        {"CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "full_name TEXT NOT NULL, phone TEXT NOT NULL UNIQUE, "
         "password_hash TEXT NOT NULL, created_at TEXT NOT NULL, last_login TEXT)"},
        /* 14 */
        {"CREATE TABLE vouchers (code TEXT PRIMARY KEY, type TEXT NOT NULL, "
         "value INTEGER NOT NULL, used INTEGER DEFAULT 0, used_at TEXT, "
         "session_id TEXT, created_at TEXT NOT NULL)"},
        /* 15 */
        {"CREATE TABLE revenue_records (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "event_id INTEGER NOT NULL, event_name TEXT NOT NULL, session_id TEXT, "
         "recorded_at TEXT NOT NULL, print_count INTEGER DEFAULT 0, "
         "amount_required INTEGER DEFAULT 0, cash_received INTEGER DEFAULT 0, "
         "transfer_amount INTEGER DEFAULT 0, change_amount INTEGER DEFAULT 0, "
         "payment_method TEXT NOT NULL)"},
        /* 16 */
        {"CREATE TABLE employees (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "full_name TEXT NOT NULL, prefix TEXT NOT NULL UNIQUE, "
         "pass_hash TEXT NOT NULL, created_at TEXT NOT NULL, active INTEGER DEFAULT 1)"},
        /* 17 */
        {"ALTER TABLE vouchers ADD COLUMN employee_id INTEGER DEFAULT 0",
         "ALTER TABLE vouchers ADD COLUMN valid_from TEXT DEFAULT ''",
         "ALTER TABLE vouchers ADD COLUMN valid_until TEXT DEFAULT ''",
         "ALTER TABLE vouchers ADD COLUMN used_by_emp_id INTEGER DEFAULT 0",
         "ALTER TABLE vouchers ADD COLUMN paid_amount INTEGER DEFAULT 0",
         "ALTER TABLE vouchers ADD COLUMN shift TEXT DEFAULT ''",
         "ALTER TABLE revenue_records ADD COLUMN employee_id INTEGER DEFAULT 0"},
        /* 18 */ {},
        /* 19 */
        {"ALTER TABLE revenue_records ADD COLUMN shift TEXT DEFAULT ''",
         "ALTER TABLE revenue_records ADD COLUMN source TEXT DEFAULT 'session'",
         "ALTER TABLE revenue_records ADD COLUMN received_amount INTEGER DEFAULT 0"},
        /* 20 */ {"ALTER TABLE revenue_records ADD COLUMN note TEXT DEFAULT ''"},
        /* 21 */ {"ALTER TABLE events ADD COLUMN default_display_mode INTEGER DEFAULT 1"},
        /* 22 */ {"ALTER TABLE events ADD COLUMN beauty_intensity REAL DEFAULT 0.7"},
        /* 23 */
        {"ALTER TABLE events ADD COLUMN default_filter_id TEXT DEFAULT ''",
         "ALTER TABLE events ADD COLUMN default_skin_tone TEXT DEFAULT ''",
         "ALTER TABLE events ADD COLUMN beauty_sharpness REAL DEFAULT 0.5"},
        /* 24 */
        {"ALTER TABLE vouchers ADD COLUMN is_reusable INTEGER DEFAULT 0",
         "ALTER TABLE vouchers ADD COLUMN max_uses INTEGER DEFAULT 0",
         "ALTER TABLE vouchers ADD COLUMN uses_count INTEGER DEFAULT 0"},
        /* 25 */ {},
        /* 26 */ {},
        /* 27 */
        {"CREATE TABLE used_transfers (transaction_id TEXT PRIMARY KEY, reference TEXT, "
         "amount INTEGER DEFAULT 0, used_at TEXT NOT NULL)",
         "CREATE TABLE voucher_reservations (code TEXT NOT NULL, session_id TEXT NOT NULL, "
         "reserved_at TEXT NOT NULL, PRIMARY KEY (code, session_id))"},
    };
    // A version above 27 stops at the last entry of steps. Version 1 gives 11 statements: 8 of the
    // base, 2 of its step and 1 version row.
    for (int v = 1; v <= version && v <= 27; ++v) {
        s << steps[v - 1];
        // The remainder keeps the day to one digit after the fixed 0: version 8 gets day 09,
        // version 9 gets day 01. The times therefore do not rise with the version.
        s << QStringLiteral("INSERT INTO schema_version (version, applied_at) "
                            "VALUES (%1, '2024-01-0%2T10:00:00')")
                 .arg(v)
                 .arg(1 + v % 9);
    }
    return s;
}

// Overwrites the start of a table's root page, as a failing disk would: the
// page header becomes invalid, so reading the table and PRAGMA quick_check fail.
inline bool damageTablePage(const QString &path, const QString &table)
{
    int root = 0;
    int pageSize = 0;
    {
        // The inner scope closes this connection before the file is written to. Its own name lets
        // it run while a RawConnection with the default name is open.
        RawConnection raw(path, QStringLiteral("storagetest_damage"));
        QSqlQuery query(raw.db());
        query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :name"));
        query.bindValue(QStringLiteral(":name"), table);
        if (query.exec() && query.next())
            root = query.value(0).toInt();
        pageSize = scalar(raw.db(), QStringLiteral("PRAGMA page_size")).toInt();
    }
    QFile file(path);
    // A root of 0 means the table was not found. Page 1 is refused too, because it holds the file
    // header and the schema table, and damaging it would spoil the whole database instead of one
    // table.
    if (root < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite))
        return false;
    // Pages count from 1, so root 5 with 4096-byte pages starts at byte 16384. ReadWrite keeps the
    // rest of the file, where WriteOnly would empty it. The first byte of a table page is its
    // type, and 0x7f is no valid type. A connection still open elsewhere may go on serving the
    // page from its cache.
    return file.seek(qint64(root - 1) * pageSize) && file.write(QByteArray(48, '\x7f')) == 48;
}

// Makes a file or folder unwritable for this process. Mode bits do not bind
// root (as CI runs), so the immutable flag is tried next. Returns why it is
// impossible here, or an empty text on success.
inline QString makeReadOnly(const QString &path)
{
    const bool folder = QFileInfo(path).isDir();
    // A folder keeps its execute bits so that the files in it can still be reached.
    QFile::setPermissions(path, folder ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup
                                       : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Asks whether this process can write, not what the mode bits say, since root passes them.
    // Each check uses a new QFileInfo because an existing one may answer from its cache.
    if (!QFileInfo(path).isWritable())
        return QString();
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    // The outcome of chattr is not read; a missing tool or a refused flag shows in the next check.
    // Even when a reason is returned, the mode bits have been changed and need restoring.
    chattr.waitForFinished(5000);
    if (!QFileInfo(path).isWritable())
        return QString();
    return QStringLiteral("running as root on a filesystem without chattr +i: "
                          "no way to make a read-only file");
}

// Does not bring back the former mode: the owner gets full access, group and others none. The
// execute bit is there for folders.
inline void restoreWritable(const QString &path)
{
    // The flag has to go first, as the mode of an immutable file cannot be changed. Where it was
    // never set, this has no effect.
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    chattr.waitForFinished(5000);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Makes the path writable again when the scope ends, also after a failed check.
struct WritableAgain
{
    // An empty path makes the guard do nothing. Give the guard a name, since an unnamed temporary
    // would restore access at once, and declare it after a temporary folder so that it runs before
    // the folder is removed.
    QString path;
    ~WritableAgain()
    {
        if (!path.isEmpty())
            restoreWritable(path);
    }
};

// An unreadable file and an empty one both give an empty array, so two equal results prove an
// unchanged file only if they are not empty.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace storagetest
