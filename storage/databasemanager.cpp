/*
 * Keeps the booth program's records in one SQLite file: settings, events, photos, sessions,
 * vouchers, revenue, staff, visits and prints. initialize opens and checks the file, then brings
 * its schema up to date, and has to succeed before the other calls are used. The data methods
 * build a query on the shared connection m_db and report failure by return value. Settings take
 * another path: reads come from a cache under a mutex, and writes go through a separate writer
 * when one is running. Where a voucher or transfer must be spent once, the test sits inside the
 * SQL statement.
 */
#include "databasemanager.h"

#include "appsettingkeys.h"
#include "settingswriter.h"
#include "storagelog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStorageInfo>
#include <QVariant>

namespace {

// The voucher row (alias-free, in a WHERE on vouchers) may pay one more order
// while the holds of sessions other than the holder count as uses.
// The holder is bound twice, as ":holder1" and ":holder2".
QString usableUnlessHeldByOthers()
{
    // Counts the holds on the row's code by sessions other than the bound one. The placeholder's
    // name is pasted in because the two uses below need different names. With sessions A and B
    // holding a code and A bound, the count is 1.
    const auto others = [](const char *parameter) {
        return QStringLiteral("(SELECT COUNT(*) FROM voucher_reservations r "
                              "WHERE r.code = vouchers.code AND r.session_id <> ")
               + QLatin1String(parameter) + QStringLiteral(")");
    };
    // A single-use voucher must be unused and held by no other session. A reusable one passes when
    // max_uses is 0, meaning no limit, or when its uses plus the foreign holds stay below the
    // limit: with max_uses 5 and uses_count 3, one foreign hold gives 4 and passes, two give 5 and
    // are refused. COALESCE lets a NULL cell count as 0, where a comparison with NULL would reject
    // the row. Validity dates are not part of this rule.
    return QStringLiteral("((COALESCE(is_reusable, 0) <> 1 AND COALESCE(used, 0) = 0 AND ")
           + others(":holder1")
           + QStringLiteral(" = 0) OR (is_reusable = 1 AND (COALESCE(max_uses, 0) = 0 "
                            "OR COALESCE(uses_count, 0) + ")
           + others(":holder2") + QStringLiteral(" < max_uses)))");
}

// Local time, to the second, no zone suffix: "yyyy-MM-ddTHH:mm:ss".
QString nowIso()
{
    // Text of this fixed shape sorts in time order, which the ORDER BY clauses on created_at and
    // updated_at depend on.
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// An invalid date becomes an empty but non-null string, so the cell holds '' and not NULL.
// textToDateTime turns that back into an invalid QDateTime.
QString dateTimeToText(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(Qt::ISODate) : QString(QLatin1String(""));
}

// The reverse of dateTimeToText. NULL, empty and unreadable cells end alike, as an invalid
// QDateTime, so a reader needs just one test, isValid().
QDateTime textToDateTime(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return QDateTime();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? parsed : QDateTime();
}

// SQLite's message for adding a column that is there already.
bool isDuplicateColumn(const QString &errorText)
{
    // SQLite reports this case under its general error code, so the message text is what tells it
    // from other failures.
    return errorText.contains(QLatin1String("duplicate column"), Qt::CaseInsensitive);
}

// A NULL text cell of a nullable column, bound with the right type.
QVariant nullText()
{
    // A default-made QVariant has no type at all; this one is null but still typed as a string.
    return QVariant(QMetaType::fromType<QString>());
}

// Columns whose default is '' get '' rather than NULL from a null QString.
QString orEmpty(const QString &text)
{
    // A column's DEFAULT applies when the column is left out of the INSERT, not when NULL is bound
    // to it. On a NOT NULL column a bound NULL would even fail the statement.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// LIKE pattern that matches `text` literally anywhere; used with ESCAPE '\'.
QString containsPattern(const QString &text)
{
    // The backslash is escaped first; done later, it would double the backslashes just put before
    // % and _. The text 5%_a becomes %5\%\_a%, where just the outer two signs are wildcards.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Doubles inner quotes and wraps the whole, so commas and line breaks in the text stay within one
// cell. The text a "b", c becomes "a ""b"", c".
QString csvQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Despite the name, a value outside the range does not move to the nearest limit but is replaced
// by the fallback: 75 in the range 0 to 60 with fallback 3 gives 3, not 60. Both limits count as
// inside.
int clampOrDefault(int value, int low, int high, int fallback)
{
    return (value < low || value > high) ? fallback : value;
}

// Fills an EventData from the current row, replacing out-of-range values by
// the record's defaults.
EventData eventFromQuery(const QSqlQuery &query)
{
    // A default-made record supplies the fallbacks, so the limits below and the struct's own
    // defaults cannot drift apart.
    const EventData defaults;
    EventData event;
    // Cells are fetched by column name, because the callers use SELECT * and columns added by
    // ALTER TABLE come after the original ones, in an order that depends on the file's age.
    event.id = query.value(QStringLiteral("id")).toInt();
    event.name = query.value(QStringLiteral("name")).toString();
    event.location = query.value(QStringLiteral("location")).toString();
    event.eventDate = textToDateTime(query.value(QStringLiteral("event_date")));
    event.createdAt = textToDateTime(query.value(QStringLiteral("created_at")));
    event.updatedAt = textToDateTime(query.value(QStringLiteral("updated_at")));
    event.captureMode = query.value(QStringLiteral("capture_mode")).toString();
    // Flags are stored as integers. A NULL cell converts to 0 and so reads as false.
    event.digitalProps = query.value(QStringLiteral("digital_props")).toInt() != 0;
    event.beautyFilter = query.value(QStringLiteral("beauty_filter")).toInt() != 0;
    event.beautyIntensity = float(query.value(QStringLiteral("beauty_intensity")).toDouble());
    event.defaultFilterId = query.value(QStringLiteral("default_filter_id")).toString();
    event.defaultSkinTone = query.value(QStringLiteral("default_skin_tone")).toString();
    event.beautySharpness = float(query.value(QStringLiteral("beauty_sharpness")).toDouble());
    event.watermark = query.value(QStringLiteral("watermark")).toInt() != 0;
    event.postProcessing = query.value(QStringLiteral("post_processing")).toInt() != 0;
    event.thumbnailPath = query.value(QStringLiteral("thumbnail_path")).toString();
    event.rawPath = query.value(QStringLiteral("raw_path")).toString();
    event.finalPath = query.value(QStringLiteral("final_path")).toString();
    event.startMessage = query.value(QStringLiteral("start_message")).toString();
    event.selectedLayout = query.value(QStringLiteral("selected_layout")).toString();
    event.autoCut = query.value(QStringLiteral("auto_cut")).toInt() != 0;
    event.countdownDuration = query.value(QStringLiteral("countdown_duration")).toInt();
    event.firstShotCountdown = query.value(QStringLiteral("first_shot_countdown")).toInt();
    event.nextShotCountdown = query.value(QStringLiteral("next_shot_countdown")).toInt();
    event.shotInterval = query.value(QStringLiteral("shot_interval")).toInt();
    event.shootingMode = query.value(QStringLiteral("shooting_mode")).toInt();
    event.manualPhotoCount = query.value(QStringLiteral("manual_photo_count")).toInt();
    event.mirrorMode = query.value(QStringLiteral("mirror_mode")).toInt() != 0;
    event.liveViewOverlay = query.value(QStringLiteral("live_view_overlay")).toInt() != 0;
    event.landingBackground = query.value(QStringLiteral("landing_background")).toString();
    event.modeSelectionBackground =
        query.value(QStringLiteral("mode_selection_background")).toString();
    event.liveViewBackground = query.value(QStringLiteral("live_view_background")).toInt() != 0;
    event.poseGuide = query.value(QStringLiteral("pose_guide")).toInt() != 0;
    event.defaultDisplayMode = query.value(QStringLiteral("default_display_mode")).toInt();

    // The range checks run after the whole row is read. They change just the record in memory; the
    // stored row keeps its odd value until updateEvent writes the event back.
    event.firstShotCountdown = clampOrDefault(event.firstShotCountdown, 0, 60,
                                              defaults.firstShotCountdown);
    event.nextShotCountdown = clampOrDefault(event.nextShotCountdown, 0, 60,
                                             defaults.nextShotCountdown);
    event.shotInterval = clampOrDefault(event.shotInterval, 0, 60000, defaults.shotInterval);
    event.shootingMode = clampOrDefault(event.shootingMode, 0, 2, defaults.shootingMode);
    event.manualPhotoCount = clampOrDefault(event.manualPhotoCount, 0, 20,
                                            defaults.manualPhotoCount);
    event.countdownDuration = clampOrDefault(event.countdownDuration, 0, 60,
                                             defaults.countdownDuration);
    event.defaultDisplayMode = clampOrDefault(event.defaultDisplayMode, 1, 3,
                                              defaults.defaultDisplayMode);
    // The two fractions are tested by hand because clampOrDefault takes integers. The range is 0
    // to 1 inclusive, so a stored 1.5 gives the default and not 1.
    if (event.beautyIntensity < 0.0f || event.beautyIntensity > 1.0f)
        event.beautyIntensity = defaults.beautyIntensity;
    if (event.beautySharpness < 0.0f || event.beautySharpness > 1.0f)
        event.beautySharpness = defaults.beautySharpness;
    return event;
}

// The columns that createEvent and updateEvent write, with their placeholders.
const char *const kEventColumns[] = {
    "name",
    "location",
    "event_date",
    "capture_mode",
    "digital_props",
    "beauty_filter",
    "beauty_intensity",
    "default_filter_id",
    "default_skin_tone",
    "beauty_sharpness",
    "watermark",
    "post_processing",
    "thumbnail_path",
    "raw_path",
    "final_path",
    "start_message",
    "selected_layout",
    "auto_cut",
    "countdown_duration",
    "first_shot_countdown",
    "next_shot_countdown",
    "shot_interval",
    "shooting_mode",
    "manual_photo_count",
    "mirror_mode",
    "live_view_overlay",
    "landing_background",
    "mode_selection_background",
    "live_view_background",
    "pose_guide",
    "default_display_mode",
};

// Shared by createEvent and updateEvent, whose SQL is built from kEventColumns. A column added to
// that list needs a line here, under the same name with a colon in front, and one in
// eventFromQuery to be read back.
void bindEventColumns(QSqlQuery &query, const EventData &event)
{
    query.bindValue(QStringLiteral(":name"), event.name);
    query.bindValue(QStringLiteral(":location"), event.location);
    // A missing date is stored as an empty string, so the cell never turns NULL through this path.
    query.bindValue(QStringLiteral(":event_date"), dateTimeToText(event.eventDate));
    query.bindValue(QStringLiteral(":capture_mode"), event.captureMode);
    query.bindValue(QStringLiteral(":digital_props"), event.digitalProps ? 1 : 0);
    query.bindValue(QStringLiteral(":beauty_filter"), event.beautyFilter ? 1 : 0);
    // Widened to double to match the column's REAL type; eventFromQuery narrows it again on
    // reading.
    query.bindValue(QStringLiteral(":beauty_intensity"), double(event.beautyIntensity));
    query.bindValue(QStringLiteral(":default_filter_id"), event.defaultFilterId);
    query.bindValue(QStringLiteral(":default_skin_tone"), event.defaultSkinTone);
    query.bindValue(QStringLiteral(":beauty_sharpness"), double(event.beautySharpness));
    query.bindValue(QStringLiteral(":watermark"), event.watermark ? 1 : 0);
    query.bindValue(QStringLiteral(":post_processing"), event.postProcessing ? 1 : 0);
    query.bindValue(QStringLiteral(":thumbnail_path"), event.thumbnailPath);
    query.bindValue(QStringLiteral(":raw_path"), event.rawPath);
    query.bindValue(QStringLiteral(":final_path"), event.finalPath);
    query.bindValue(QStringLiteral(":start_message"), event.startMessage);
    query.bindValue(QStringLiteral(":selected_layout"), event.selectedLayout);
    query.bindValue(QStringLiteral(":auto_cut"), event.autoCut ? 1 : 0);
    query.bindValue(QStringLiteral(":countdown_duration"), event.countdownDuration);
    query.bindValue(QStringLiteral(":first_shot_countdown"), event.firstShotCountdown);
    query.bindValue(QStringLiteral(":next_shot_countdown"), event.nextShotCountdown);
    query.bindValue(QStringLiteral(":shot_interval"), event.shotInterval);
    query.bindValue(QStringLiteral(":shooting_mode"), event.shootingMode);
    query.bindValue(QStringLiteral(":manual_photo_count"), event.manualPhotoCount);
    query.bindValue(QStringLiteral(":mirror_mode"), event.mirrorMode ? 1 : 0);
    query.bindValue(QStringLiteral(":live_view_overlay"), event.liveViewOverlay ? 1 : 0);
    query.bindValue(QStringLiteral(":landing_background"), event.landingBackground);
    query.bindValue(QStringLiteral(":mode_selection_background"), event.modeSelectionBackground);
    query.bindValue(QStringLiteral(":live_view_background"), event.liveViewBackground ? 1 : 0);
    query.bindValue(QStringLiteral(":pose_guide"), event.poseGuide ? 1 : 0);
    query.bindValue(QStringLiteral(":default_display_mode"), event.defaultDisplayMode);
}

// Expects the query to stand on a row that has these six columns. An absent session id, stored as
// NULL by addPhoto, comes back as an empty string.
PhotoData photoFromQuery(const QSqlQuery &query)
{
    PhotoData photo;
    photo.id = query.value(QStringLiteral("id")).toInt();
    photo.eventId = query.value(QStringLiteral("event_id")).toInt();
    photo.filePath = query.value(QStringLiteral("file_path")).toString();
    photo.sessionId = query.value(QStringLiteral("session_id")).toString();
    photo.type = query.value(QStringLiteral("type")).toString();
    photo.createdAt = textToDateTime(query.value(QStringLiteral("created_at")));
    return photo;
}

// Fixed WHERE fragments of the voucher list and count; values stay bound.
QString voucherConditions(const QString &filter, int employeeId)
{
    // A filter other than "unused" or "used" adds no condition and so selects both. A negative
    // employeeId means every employee, while 0 is a real value, the column's default.
    QStringList conditions;
    if (filter == QLatin1String("unused"))
        conditions << QStringLiteral("used = 0");
    else if (filter == QLatin1String("used"))
        conditions << QStringLiteral("used = 1");
    // The placeholder appears just in this case, so callers must bind :employee_id under the same
    // test and not otherwise.
    if (employeeId >= 0)
        conditions << QStringLiteral("employee_id = :employee_id");
    if (conditions.isEmpty())
        return QString();
    // Starts with a space because it is put directly behind the table name. For "used" and
    // employee 4 it reads " WHERE used = 1 AND employee_id = :employee_id"; the 4 itself is bound
    // later.
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Runs a query that the caller has prepared and bound. False covers both a failed statement and no
// matching row, and in both cases the record is left as it was.
bool fillUser(QSqlQuery &query, UserRecord &record)
{
    if (!query.exec() || !query.next())
        return false;
    record.id = query.value(QStringLiteral("id")).toInt();
    record.fullName = query.value(QStringLiteral("full_name")).toString();
    record.phone = query.value(QStringLiteral("phone")).toString();
    record.passwordHash = query.value(QStringLiteral("password_hash")).toString();
    record.createdAt = textToDateTime(query.value(QStringLiteral("created_at")));
    record.lastLogin = textToDateTime(query.value(QStringLiteral("last_login")));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Object and connection

DatabaseManager::DatabaseManager(QObject *parent)
    : DatabaseManager(QLatin1String(QSqlDatabase::defaultConnection), parent)
{
}

// Keeps just the connection's name; nothing is opened or registered until initialize. Giving each
// object its own name lets several live side by side.
DatabaseManager::DatabaseManager(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{
}

// The writer goes first because its callback stores into this object's cache under this object's
// mutex, so both must still exist while it finishes.
DatabaseManager::~DatabaseManager()
{
    // Queued setting writes are finished first; the writer's connection goes with it.
    m_settingsWriter.reset();
    // The registration stays: other code may still hold the default connection.
    if (m_db.isOpen())
        m_db.close();
}

// The order of steps matters: test the path, open, verify the contents, and just then change the
// journal mode and the schema. True means the tables are ready; the settings writer may still be
// missing, as its start is optional.
bool DatabaseManager::initialize(const QString &path)
{
    // A second call on the same object must not leave a writer running that still points at the
    // earlier file.
    m_settingsWriter.reset();
    // A registration left by an earlier object (tests make several in turn) is
    // reused rather than replaced, so no handle to it is left dangling.
    if (QSqlDatabase::contains(m_connectionName)
        && QSqlDatabase::database(m_connectionName, false).driverName()
               == QLatin1String("QSQLITE")) {
        // The false argument fetches the handle without opening it. It is closed then because a
        // new database name takes effect on the next open.
        m_db = QSqlDatabase::database(m_connectionName, false);
        m_db.close();
    } else {
        // Reached when the name is unregistered or belongs to another driver; addDatabase then
        // replaces that registration.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    }
    // Done before opening, because opening a path that does not exist would create an empty file
    // there.
    if (!checkWritable(path))
        return false;
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        // The disk test comes first because a full disk can show as a misleading I/O error. When
        // it has logged the cause, the general message would only add confusion.
        if (!reportFullDisk(m_db.lastError()))
            qCritical() << "Failed to open database:" << m_db.lastError().text();
        return false;
    }
    qDebug() << "Database opened successfully:" << path;
    // A damaged or newer file is refused before anything writes to it: the
    // operator keeps it as it is for repair or for the newer program.
    if (!checkIntegrity() || !checkSchemaNotNewer()) {
        // Nothing has been changed in the file at this point, so closing is all that is needed.
        m_db.close();
        return false;
    }
    // The answer is not looked at: with another journal mode the database still works, just with
    // costlier commits.
    useWriteAheadLog();
    if (!createTables()) {
        // No SQL error is at hand here, so an empty one is passed and the room left on the disk
        // alone decides. createTables has already logged which table failed.
        reportFullDisk(QSqlError());
        return false;
    }
    // Started last, so the writer's own connection meets a file whose app_settings table is there.
    startSettingsWriter(path);
    return true;
}

// True means the file is now in write-ahead mode. False is not a failure of the database, and
// initialize goes on regardless.
bool DatabaseManager::useWriteAheadLog()
{
    // With a write-ahead log a commit costs one sync (of the log) instead of
    // the rollback journal's three to four, and readers never wait for a
    // writer. FULL syncs the log at every commit: a committed row survives a
    // power cut, not only a crash. The mode is kept in the file; a copy of the
    // file alone, taken while the program runs, may miss the last commits
    // (they are in photobooth.db-wal until the next checkpoint).
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()) {
        qCWarning(StorageLog::db) << "Write-ahead log not available:" << query.lastError().text();
        return false;
    }
    // Copied out before the query object is used again, since the next exec discards this result.
    const QString mode = query.value(0).toString();
    // Set whatever the mode turned out to be, and a failure is just logged.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        qCWarning(StorageLog::db) << "Failed to set synchronous mode:" << query.lastError().text();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        // An in-memory database answers "memory"; a file system without shared memory
        // keeps the rollback journal: both still work, the writes only cost more.
        qCDebug(StorageLog::db) << "Journal mode stays" << mode;
        return false;
    }
    return true;
}

// On each early return m_settingsWriter stays null. That null is what setAppSetting and
// setAppSettingAsync test to decide whether to write on this object's own connection.
void DatabaseManager::startSettingsWriter(const QString &path)
{
    // An in-memory database is private to its connection: its rows are written here.
    if (path.isEmpty() || path == QLatin1String(":memory:")
        || path.startsWith(QLatin1String("file:")))
        return;
    // The writer gets the path and a connection name of its own, because a QSqlDatabase connection
    // may be used just from the thread that made it. The callback brings each committed value back
    // into the cache here.
    auto writer = std::make_unique<SettingsWriter>(
        path, m_connectionName + QStringLiteral("_settings_writer"), this,
        [this](const QString &key, const QString &value) { cacheCommittedSetting(key, value); });
    // A writer that did not start is destroyed on return, and settings fall back to the slower
    // direct path.
    if (!writer->start()) {
        qCWarning(StorageLog::db) << "Settings are written on the GUI thread's connection";
        return;
    }
    // Stored after a successful start, so a non-null member means a running writer.
    m_settingsWriter = std::move(writer);
}

// Looks at the file first and then at its folder. A file that does not exist yet passes if its
// folder is writable, since SQLite will create it there.
bool DatabaseManager::checkWritable(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return true;
    // SQLite opens a file it cannot write read-only without a word, and needs
    // the folder for its journal: either way every later write would fail.
    const QFileInfo file(path);
    // An existing path that is not a regular file is not caught by this test; it falls through to
    // the folder test and then to the open itself.
    if (file.exists() && file.isFile() && !file.isWritable()) {
        qCritical() << "Database file is read-only:" << path;
        return false;
    }
    // Made from the absolute path, so a bare file name is tested against the current directory.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        qCritical() << "Database folder is missing or not writable:" << folder.absoluteFilePath();
        return false;
    }
    return true;
}

// Leaves the file unchanged. It is run before the schema steps, since altering tables in a damaged
// file could spoil what is still readable.
bool DatabaseManager::checkIntegrity()
{
    QSqlQuery query(m_db);
    // A file that is not a database at all usually shows here and not on opening, because SQLite
    // reads the header with the first statement.
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        if (!reportFullDisk(query.lastError()))
            qCritical() << "Database is damaged or not a database:" << query.lastError().text();
        return false;
    }
    // Five findings are enough for the log; a badly damaged file could list many more.
    QStringList findings;
    while (query.next() && findings.size() < 5)
        findings << query.value(0).toString();
    // A healthy file gives exactly one row, "ok". Comparing the whole list also rejects an empty
    // result, which would otherwise pass as having no findings.
    if (findings != QStringList{QStringLiteral("ok")}) {
        qCritical() << "Database is damaged (quick_check):" << findings.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

// True means the disk is to blame and the full message has been logged, so the caller leaves out
// its own. False means the cause lies elsewhere and nothing was logged.
bool DatabaseManager::reportFullDisk(const QSqlError &error) const
{
    // A full disk shows as "database or disk is full", or only as "disk I/O
    // error" when the write-ahead log's shared-memory index cannot be made
    // on opening a healthy file: the room left in the database's folder
    // tells it from damage, so that nobody replaces a healthy file.
    static constexpr qint64 kFullBelowBytes = 1024 * 1024;
    // SQLite's result code for a full database or disk. The driver hands codes over as text, so it
    // is compared as "13" below.
    static constexpr int kSqliteFull = 13;
    // Set by initialize before the open, so the path is known here even when opening failed.
    const QString path = m_db.databaseName();
    if (path.isEmpty() || path == QLatin1String(":memory:")
        || path.startsWith(QLatin1String("file:")))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo storage(folder);
    // Minus one stands for a volume that could not be asked. It does not count as full, so an
    // unknown amount never hides the real error.
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    // Either sign is enough: SQLite's own code, or less than 1048576 bytes free. With 900000 bytes
    // free an error of another kind is still reported as a full disk.
    const bool full = error.nativeErrorCode() == QString::number(kSqliteFull)
                      || (available >= 0 && available < kFullBelowBytes);
    if (!full)
        return false;
    // The byte count fills %1 first, then one call fills %2 to %5 in a single pass. A percent sign
    // in a folder name is therefore not mistaken for a placeholder.
    qCritical().noquote() << QStringLiteral(
                                 "Data disk is full: %1 bytes free in %2 (the disk mounted at %3); "
                                 "the database %4 was not opened and is left as it is. Free space "
                                 "there and start again. SQLite said: %5")
                                 .arg(available)
                                 .arg(folder, storage.rootPath(), path,
                                      error.isValid() ? error.text() : QStringLiteral("no room"));
    return true;
}

// A new file has no schema_version table yet, which getSchemaVersion reports as 0, so it passes.
// An equal version passes too; just a higher one is refused.
bool DatabaseManager::checkSchemaNotNewer()
{
    const int version = getSchemaVersion();
    if (version > kSchemaVersion) {
        qCritical() << "Database schema version" << version << "is newer than this program knows ("
                    << kSchemaVersion << "); refusing to change it";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Schema

bool DatabaseManager::createTables()
{
    // The order below is needed: the version table first, then the base tables that the steps
    // alter, then the steps in number order, and last the tables kept apart from the chain. One
    // query object serves the plain statements.
    QSqlQuery query(m_db);
    // Gets one row per step applied, with the time of it, so the table is also a record of when a
    // file was upgraded. The highest number is the current version.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                   "version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)"))) {
        qCritical() << "Failed to create schema_version table:" << query.lastError().text();
        return false;
    }

    // Creates the early form of the table. Later columns are added by the ALTER statements and the
    // numbered steps, for new files as well, so both kinds of file end with the same set.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS events ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "name TEXT NOT NULL, "
                                   "location TEXT, "
                                   "event_date TEXT, "
                                   "created_at TEXT NOT NULL, "
                                   "updated_at TEXT NOT NULL, "
                                   "capture_mode TEXT DEFAULT 'photo', "
                                   "digital_props INTEGER DEFAULT 0, "
                                   "beauty_filter INTEGER DEFAULT 0, "
                                   "watermark INTEGER DEFAULT 1, "
                                   "post_processing INTEGER DEFAULT 0, "
                                   "thumbnail_path TEXT, "
                                   "raw_path TEXT, "
                                   "final_path TEXT, "
                                   "start_message TEXT, "
                                   "selected_layout TEXT)"))) {
        qCritical() << "Failed to create table:" << query.lastError().text();
        return false;
    }

    // Columns that older events tables lack; on current files these fail as
    // duplicates, which is expected and ignored.
    static const char *const startupAdds[] = {
        "ALTER TABLE events ADD COLUMN capture_mode TEXT DEFAULT 'photo'",
        "ALTER TABLE events ADD COLUMN digital_props INTEGER DEFAULT 0",
        "ALTER TABLE events ADD COLUMN beauty_filter INTEGER DEFAULT 0",
        "ALTER TABLE events ADD COLUMN watermark INTEGER DEFAULT 1",
        "ALTER TABLE events ADD COLUMN post_processing INTEGER DEFAULT 0",
        "ALTER TABLE events ADD COLUMN thumbnail_path TEXT",
        "ALTER TABLE events ADD COLUMN raw_path TEXT",
        "ALTER TABLE events ADD COLUMN final_path TEXT",
        "ALTER TABLE events ADD COLUMN start_message TEXT",
        "ALTER TABLE events ADD COLUMN selected_layout TEXT",
        "ALTER TABLE events ADD COLUMN countdown_duration INTEGER DEFAULT 3",
        "ALTER TABLE events ADD COLUMN shot_interval INTEGER DEFAULT 2000",
        "ALTER TABLE events ADD COLUMN auto_cut INTEGER DEFAULT 0",
        "ALTER TABLE events ADD COLUMN mirror_mode INTEGER DEFAULT 0",
    };
    // Results are not looked at, so a failure other than a duplicate also passes silently here; it
    // would show later in the statements that use the column.
    for (const char *statement : startupAdds)
        query.exec(QLatin1String(statement));

    qDebug() << "Base tables created successfully";

    // Has no session_id here: that column comes from steps 2 and 9.
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS photos ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "event_id INTEGER NOT NULL, "
                           "file_path TEXT NOT NULL, "
                           "type TEXT DEFAULT 'original', "
                           "created_at TEXT NOT NULL, "
                           "FOREIGN KEY (event_id) REFERENCES events (id) ON DELETE CASCADE)"))) {
        qCritical() << "Failed to create photos table:" << query.lastError().text();
        return false;
    }

    // UNIQUE(event_id) is what lets savePrinterSettings replace an event's row with INSERT OR
    // REPLACE; without it each save would add another row.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS printer_settings ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "event_id INTEGER DEFAULT -1, "
                                   "printer_name TEXT DEFAULT 'DS-RX1', "
                                   "print_copies INTEGER DEFAULT 1, "
                                   "print_mode TEXT DEFAULT 'Color', "
                                   "resolution TEXT DEFAULT '300dpi', "
                                   "cut_mode INTEGER DEFAULT 1, "
                                   "UNIQUE(event_id))"))) {
        qCritical() << "Failed to create printer_settings table:" << query.lastError().text();
        return false;
    }
    qDebug() << "Printer settings table created successfully";

    // The numbered migration chain.
    using Step = bool (DatabaseManager::*)();
    // Sized by kSchemaVersion, so too many entries do not compile. Too few would leave null
    // pointers at the end, so raising the constant needs a new step here and a new text below.
    static const Step steps[kSchemaVersion] = {
        &DatabaseManager::migrateToV1,  &DatabaseManager::migrateToV2,
        &DatabaseManager::migrateToV3,  &DatabaseManager::migrateToV4,
        &DatabaseManager::migrateToV5,  &DatabaseManager::migrateToV6,
        &DatabaseManager::migrateToV7,  &DatabaseManager::migrateToV8,
        &DatabaseManager::migrateToV9,  &DatabaseManager::migrateToV10,
        &DatabaseManager::migrateToV11, &DatabaseManager::migrateToV12,
        &DatabaseManager::migrateToV13, &DatabaseManager::migrateToV14,
        &DatabaseManager::migrateToV15, &DatabaseManager::migrateToV16,
        &DatabaseManager::migrateToV17, &DatabaseManager::migrateToV18,
        &DatabaseManager::migrateToV19, &DatabaseManager::migrateToV20,
        &DatabaseManager::migrateToV21, &DatabaseManager::migrateToV22,
        &DatabaseManager::migrateToV23, &DatabaseManager::migrateToV24,
        &DatabaseManager::migrateToV25, &DatabaseManager::migrateToV26,
        &DatabaseManager::migrateToV27,
    };
    // Runs parallel to steps: the same index gives the step and the line logged before it.
    static const char *const announcements[kSchemaVersion] = {
        "Applying migration v1...",
        "Applying migration v2...",
        "Applying migration v3: background settings",
        "Applying migration v4: app settings table",
        "Applying migration v5: live view overlay setting",
        "Applying migration v6: separate countdown timings for first/next shots",
        "Applying migration v7: manual shooting mode",
        "Applying migration v8: live view background setting",
        "Applying migration v9: add session_id to photos table",
        "Applying migration v10: pose_guide setting",
        "Applying migration v11: print_count tracking",
        "Applying migration v12: print_count_cut / print_count_nocut tracking",
        "Applying migration v13: users table",
        "Applying migration v14: vouchers table",
        "Applying migration v15: revenue_records table",
        "Applying migration v16: employees table",
        "Applying migration v17: employee/validity columns",
        "Applying migration v18: voucher shift column",
        "Applying migration v19: revenue shift/source/received columns",
        "Applying migration v20: revenue note column",
        "Applying migration v21: default_display_mode column",
        "Applying migration v22: beauty_intensity column",
        "Applying migration v23: beauty defaults (filter/skin-tone/sharpness) columns",
        "Applying migration v24: VIP reusable voucher columns",
        "Applying migration v25: schema version marker",
        "Applying migration v26: schema version marker",
        "Applying migration v27: used transfers and voucher holds",
    };

    // A file at version 24 starts at index 24, which is migrateToV25. A new file reports 0 and
    // goes through the whole chain.
    const int current = getSchemaVersion();
    qDebug() << "Current schema version:" << current;
    // Migration N sits at index N - 1; a database at version N starts at index N.
    for (int index = qMax(current, 0); index < kSchemaVersion; ++index) {
        // Logged before the step runs, so after a failure the last such line names the step at
        // fault.
        qDebug() << announcements[index];
        const Step step = steps[index];
        // Each step records its own number at its end. After a failure the earlier ones stay
        // recorded, and the next start takes up again at the one that failed.
        if (!(this->*step)())
            return false;
    }

    // Runs after the chain so that, on a file the steps have handled, CREATE TABLE IF NOT EXISTS
    // finds the tables and changes nothing. Its failures are logged and do not stop the start.
    createFailsafeTables();
    ensureMachineTokenColumn();
    // Needs the machines table, which step 1 creates.
    if (!createSessionSavesTable())
        return false;
    if (!createPrintTables())
        return false;
    // Voucher holds a stop left are let go by the visits' start-up pass
    // (VisitBook::recover), which books each visit's money with them.
    if (!createVisitTables())
        return false;
    qDebug() << "All migrations applied successfully";
    return true;
}

// Returns 0 when the table is missing, empty or unreadable. The inner MAX over an empty table is
// NULL, which equals no row, so next() is false there.
int DatabaseManager::getSchemaVersion()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version "
                                   "WHERE version = (SELECT MAX(version) FROM schema_version)"))
        || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Adds a row and does not change an earlier one. version is the primary key, so recording the same
// step twice fails and makes that step report failure.
bool DatabaseManager::setSchemaVersion(int version)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO schema_version (version, applied_at) VALUES (:version, :applied_at)"));
    query.bindValue(QStringLiteral(":version"), version);
    query.bindValue(QStringLiteral(":applied_at"), nowIso());
    if (!query.exec()) {
        qCritical() << "Failed to set schema version:" << query.lastError().text();
        return false;
    }
    return true;
}

// For steps that must have their column: true when the column is there afterwards, whether added
// now or earlier. Compare runBestEffort, which goes on after any failure.
bool DatabaseManager::addColumnTolerant(QSqlQuery &query, const QString &statement,
                                        const QString &column)
{
    if (query.exec(statement))
        return true;
    const QString error = query.lastError().text();
    // Happens when an earlier run added the column but stopped before its version row was written.
    // Treating it as done lets such a step be repeated.
    if (isDuplicateColumn(error))
        return true;
    qCWarning(StorageLog::db) << "Failed to add column (" << column << "):" << error;
    return false;
}

namespace {

// Kept as a constant because step 13 and createFailsafeTables both run it; one text means the two
// cannot differ. UNIQUE on phone is what makes a second account for the same number fail in
// registerUser.
const char *const kUsersTable = "CREATE TABLE IF NOT EXISTS users ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "full_name TEXT NOT NULL, "
                                "phone TEXT NOT NULL UNIQUE, "
                                "password_hash TEXT NOT NULL, "
                                "created_at TEXT NOT NULL, "
                                "last_login TEXT)";

// Shared by step 16 and createFailsafeTables. UNIQUE on prefix works on upper-case text, since
// createEmployee raises the case before storing.
const char *const kEmployeesTable = "CREATE TABLE IF NOT EXISTS employees ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "full_name TEXT NOT NULL, "
                                    "prefix TEXT NOT NULL UNIQUE, "
                                    "pass_hash TEXT NOT NULL, "
                                    "created_at TEXT NOT NULL, "
                                    "active INTEGER DEFAULT 1)";

// Runs each statement; failures other than an existing column are logged by
// `report` and do not stop the step.
template <typename Report>
void runBestEffort(QSqlDatabase &db, std::initializer_list<const char *> statements, Report report)
{
    // The statements are independent of each other: a failed one is reported and the next is still
    // tried.
    for (const char *statement : statements) {
        QSqlQuery query(db);
        if (query.exec(QLatin1String(statement)))
            continue;
        const QString error = query.lastError().text();
        // An existing column is the normal case on a repeated step, so it is not even reported.
        if (!isDuplicateColumn(error))
            report(QLatin1String(statement), error);
    }
}

} // namespace

// A database marked 25 or later by a build whose step did not add the
// column still gets it: the web-service copies read it on every post.
void DatabaseManager::ensureMachineTokenColumn()
{
    // table_info gives one row per column, with the column's name in field 1.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(machines)")))
        return;
    while (query.next()) {
        // The usual way out: the column is there and the file is not touched.
        if (query.value(1).toString() == QLatin1String("machine_token"))
            return;
    }
    // Reached when no row carried the name. A failure here is logged and the start goes on.
    QSqlQuery alter(m_db);
    if (alter.exec(QStringLiteral("ALTER TABLE machines ADD COLUMN machine_token TEXT DEFAULT ''")))
        qCInfo(StorageLog::db) << "machine_token column added to machines";
    else
        qCWarning(StorageLog::db) << "cannot add the machine_token column:"
                                  << alter.lastError().text();
}

// Covers files whose version number says a table exists while it does not, because the chain skips
// the step that would have made it. Existing tables are left as they are, missing columns
// included.
void DatabaseManager::createFailsafeTables()
{
    // Pairs each statement with the text logged when it fails.
    struct Table
    {
        const char *statement;
        const char *failure;
    };
    // These are the complete forms, with the columns that the chain adds in later steps, because
    // those steps will not run again for a table made here. A new voucher or revenue column has to
    // go in here as well as into a step.
    static const Table tables[] = {
        {kUsersTable, "Failsafe: failed to ensure users table:"},
        {"CREATE TABLE IF NOT EXISTS vouchers ("
         "code TEXT PRIMARY KEY, "
         "type TEXT NOT NULL, "
         "value INTEGER NOT NULL, "
         "used INTEGER DEFAULT 0, "
         "used_at TEXT, "
         "session_id TEXT, "
         "created_at TEXT NOT NULL, "
         "employee_id INTEGER DEFAULT 0, "
         "valid_from TEXT DEFAULT '', "
         "valid_until TEXT DEFAULT '', "
         "used_by_emp_id INTEGER DEFAULT 0, "
         "paid_amount INTEGER DEFAULT 0, "
         "shift TEXT DEFAULT '', "
         "is_reusable INTEGER DEFAULT 0, "
         "max_uses INTEGER DEFAULT 0, "
         "uses_count INTEGER DEFAULT 0)",
         "Failsafe: failed to ensure vouchers table:"},
        {"CREATE TABLE IF NOT EXISTS revenue_records ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "event_id INTEGER NOT NULL, "
         "event_name TEXT NOT NULL, "
         "session_id TEXT, "
         "recorded_at TEXT NOT NULL, "
         "print_count INTEGER DEFAULT 0, "
         "amount_required INTEGER DEFAULT 0, "
         "cash_received INTEGER DEFAULT 0, "
         "transfer_amount INTEGER DEFAULT 0, "
         "change_amount INTEGER DEFAULT 0, "
         "payment_method TEXT NOT NULL, "
         "employee_id INTEGER DEFAULT 0, "
         "shift TEXT DEFAULT '', "
         "source TEXT DEFAULT 'session', "
         "received_amount INTEGER DEFAULT 0, "
         "note TEXT DEFAULT '')",
         "Failsafe: failed to ensure revenue_records table:"},
        {kEmployeesTable, "Failsafe: failed to ensure employees table:"},
    };
    // A failure does not end the loop, so one bad table does not keep the others from being made.
    for (const Table &table : tables) {
        QSqlQuery query(m_db);
        if (!query.exec(QLatin1String(table.statement)))
            qCCritical(StorageLog::db) << table.failure << query.lastError().text();
    }
}

// Creates the machine and session tables. Both use IF NOT EXISTS, so a repeated run after a
// half-finished one does no harm.
bool DatabaseManager::migrateToV1()
{
    QSqlQuery query(m_db);
    // UNIQUE on hwid lets addMachine skip a machine that is already listed.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS machines ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "hwid TEXT NOT NULL UNIQUE, "
                                   "first_seen TEXT NOT NULL, "
                                   "device_name TEXT, "
                                   "created_at TEXT NOT NULL)"))) {
        qCritical() << "Failed to create machines table:" << query.lastError().text();
        return false;
    }
    // UNIQUE on session_id makes a second createSession with the same id fail, and lets the other
    // session methods find one row by that text instead of the numeric id.
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "session_id TEXT NOT NULL UNIQUE, "
                           "event_id INTEGER NOT NULL, "
                           "hwid TEXT NOT NULL, "
                           "started_at TEXT NOT NULL, "
                           "ended_at TEXT, "
                           "photo_count INTEGER DEFAULT 0, "
                           "status TEXT DEFAULT 'active', "
                           "FOREIGN KEY (event_id) REFERENCES events (id) ON DELETE CASCADE)"))) {
        qCritical() << "Failed to create sessions table:" << query.lastError().text();
        return false;
    }
    // Recorded last and just after both tables exist; written earlier, a failure in between would
    // mark the step as done for good.
    return setSchemaVersion(1);
}

// The queue table has to be made, but the two columns for photos are tried without looking at the
// result, so a file that has them already moves on.
bool DatabaseManager::migrateToV2()
{
    QSqlQuery query(m_db);
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS upload_queue ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "photo_id INTEGER NOT NULL, "
                           "session_id TEXT NOT NULL, "
                           "s3_path TEXT NOT NULL, "
                           "local_path TEXT NOT NULL, "
                           "upload_status TEXT DEFAULT 'pending', "
                           "retry_count INTEGER DEFAULT 0, "
                           "last_attempt TEXT, "
                           "error_message TEXT, "
                           "uploaded_at TEXT, "
                           "FOREIGN KEY (photo_id) REFERENCES photos (id) ON DELETE CASCADE)"))) {
        qCritical() << "Failed to create upload_queue table:" << query.lastError().text();
        return false;
    }
    // Step 9 adds the same column again with a check, so a failure at this point is not final for
    // session_id.
    query.exec(QStringLiteral("ALTER TABLE photos ADD COLUMN session_id TEXT"));
    query.exec(
        QStringLiteral("ALTER TABLE photos ADD COLUMN upload_status TEXT DEFAULT 'pending'"));
    return setSchemaVersion(2);
}

// The || chain stops at the first column that fails. The version then stays at 2 and the next
// start repeats the step, passing over a column already added.
bool DatabaseManager::migrateToV3()
{
    QSqlQuery query(m_db);
    if (!addColumnTolerant(query,
                           QStringLiteral("ALTER TABLE events ADD COLUMN landing_background TEXT"),
                           QStringLiteral("landing_background"))
        || !addColumnTolerant(
            query, QStringLiteral("ALTER TABLE events ADD COLUMN mode_selection_background TEXT"),
            QStringLiteral("mode_selection_background")))
        return false;
    qDebug() << "Background columns added successfully";
    return setSchemaVersion(3);
}

// The key is the primary key, which is what makes INSERT OR REPLACE in writeSettingHere overwrite
// a setting instead of adding a second row for it. value may be NULL; loadSettingsCache reads that
// as an empty string.
bool DatabaseManager::migrateToV4()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_settings ("
                                   "key TEXT PRIMARY KEY, "
                                   "value TEXT, "
                                   "updated_at TEXT NOT NULL)"))) {
        qCritical() << "Failed to create app_settings table:" << query.lastError().text();
        return false;
    }
    qDebug() << "App settings table created successfully";
    return setSchemaVersion(4);
}

// With DEFAULT 0 in the statement, SQLite shows existing events as having the value 0, so no
// separate update of old rows is needed.
bool DatabaseManager::migrateToV5()
{
    QSqlQuery query(m_db);
    if (!addColumnTolerant(
            query,
            QStringLiteral("ALTER TABLE events ADD COLUMN live_view_overlay INTEGER DEFAULT 0"),
            QStringLiteral("live_view_overlay")))
        return false;
    qDebug() << "Live view overlay column added successfully";
    return setSchemaVersion(5);
}

// Adds the two columns one after the other. If either cannot be added, the file stays at version 5
// and the step is tried again on the next start.
bool DatabaseManager::migrateToV6()
{
    QSqlQuery query(m_db);
    if (!addColumnTolerant(
            query,
            QStringLiteral("ALTER TABLE events ADD COLUMN first_shot_countdown INTEGER DEFAULT 3"),
            QStringLiteral("first_shot_countdown"))
        || !addColumnTolerant(
            query,
            QStringLiteral("ALTER TABLE events ADD COLUMN next_shot_countdown INTEGER DEFAULT 3"),
            QStringLiteral("next_shot_countdown")))
        return false;
    query.exec(
        QStringLiteral("UPDATE events SET first_shot_countdown = COALESCE(countdown_duration, 3), "
                       "next_shot_countdown = COALESCE(countdown_duration, 3) "
                       "WHERE first_shot_countdown IS NULL OR next_shot_countdown IS NULL"));
    qDebug() << "Separate countdown timing columns added successfully";
    return setSchemaVersion(6);
}

// The defaults of 0 apply to existing events as well, so these read as shooting mode 0 with a
// manual count of 0, both inside the ranges eventFromQuery accepts.
bool DatabaseManager::migrateToV7()
{
    QSqlQuery query(m_db);
    if (!addColumnTolerant(
            query, QStringLiteral("ALTER TABLE events ADD COLUMN shooting_mode INTEGER DEFAULT 0"),
            QStringLiteral("shooting_mode"))
        || !addColumnTolerant(
            query,
            QStringLiteral("ALTER TABLE events ADD COLUMN manual_photo_count INTEGER DEFAULT 0"),
            QStringLiteral("manual_photo_count")))
        return false;
    qDebug() << "Manual shooting mode columns added successfully";
    return setSchemaVersion(7);
}

// Same pattern as step 5: one required column, a duplicate counted as success, and the version row
// written last.
bool DatabaseManager::migrateToV8()
{
    QSqlQuery query(m_db);
    if (!addColumnTolerant(
            query,
            QStringLiteral("ALTER TABLE events ADD COLUMN live_view_background INTEGER DEFAULT 0"),
            QStringLiteral("live_view_background")))
        return false;
    qDebug() << "Live view background column added successfully";
    return setSchemaVersion(8);
}

namespace {

// One column add of the logging steps (9 to 12): logs added, skipped or failed.
bool addColumnLogged(QSqlDatabase &db, const char *statement, const char *added,
                     const char *skipping, const char *failure)
{
    // A fresh query per call, so an error text read below belongs to this statement.
    QSqlQuery query(db);
    if (query.exec(QLatin1String(statement))) {
        qDebug() << added;
        return true;
    }
    const QString error = query.lastError().text();
    // A duplicate is success with its own log line, so the log shows whether the file already had
    // the column.
    if (isDuplicateColumn(error)) {
        qDebug() << skipping;
        return true;
    }
    qWarning() << failure << error;
    // False makes the calling step return before setSchemaVersion, which stops the chain.
    return false;
}

} // namespace

// On a file that went through step 2 the column is normally there, so this ends in the "skipping"
// branch. It serves files that passed version 2 without getting it.
bool DatabaseManager::migrateToV9()
{
    if (!addColumnLogged(m_db, "ALTER TABLE photos ADD COLUMN session_id TEXT",
                         "session_id column added to photos table",
                         "session_id column already exists in photos, skipping",
                         "Failed to add session_id column to photos:"))
        return false;
    return setSchemaVersion(9);
}

// Stored as 0 or 1 and written through kEventColumns together with the other event options.
bool DatabaseManager::migrateToV10()
{
    if (!addColumnLogged(m_db, "ALTER TABLE events ADD COLUMN pose_guide INTEGER DEFAULT 0",
                         "pose_guide column added to events table",
                         "pose_guide column already exists, skipping",
                         "Failed to add pose_guide column:"))
        return false;
    return setSchemaVersion(10);
}

// This total is not in kEventColumns, so saving an event does not reset it; incrementPrintCount is
// what changes it.
bool DatabaseManager::migrateToV11()
{
    if (!addColumnLogged(m_db, "ALTER TABLE events ADD COLUMN print_count INTEGER DEFAULT 0",
                         "print_count column added to events table",
                         "print_count column already exists, skipping",
                         "Failed to add print_count column:"))
        return false;
    return setSchemaVersion(11);
}

// Splits the total by cut and uncut prints. Prints counted before this step are in print_count
// alone, so in older files the two parts may add up to less than the total.
bool DatabaseManager::migrateToV12()
{
    if (!addColumnLogged(m_db, "ALTER TABLE events ADD COLUMN print_count_cut INTEGER DEFAULT 0",
                         "print_count_cut column added to events table",
                         "print_count_cut column already exists, skipping",
                         "Failed to add print_count_cut column:"))
        return false;
    // If this second column fails, the version stays at 11. The next start runs the step again and
    // the first column is skipped as a duplicate.
    if (!addColumnLogged(m_db, "ALTER TABLE events ADD COLUMN print_count_nocut INTEGER DEFAULT 0",
                         "print_count_nocut column added to events table",
                         "print_count_nocut column already exists, skipping",
                         "Failed to add print_count_nocut column:"))
        return false;
    return setSchemaVersion(12);
}

// Uses the shared table text, so a file made here matches one repaired by createFailsafeTables.
bool DatabaseManager::migrateToV13()
{
    QSqlQuery query(m_db);
    if (!query.exec(QLatin1String(kUsersTable))) {
        qCritical() << "Failed to create users table:" << query.lastError().text();
        return false;
    }
    qDebug() << "Users table created successfully";
    return setSchemaVersion(13);
}

// The first, short form of the table. Steps 17, 18 and 24 add the columns for employee, validity,
// shift and repeated use; code is the primary key, so a voucher code exists once.
bool DatabaseManager::migrateToV14()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS vouchers ("
                                   "code TEXT PRIMARY KEY, "
                                   "type TEXT NOT NULL, "
                                   "value INTEGER NOT NULL, "
                                   "used INTEGER DEFAULT 0, "
                                   "used_at TEXT, "
                                   "session_id TEXT, "
                                   "created_at TEXT NOT NULL)"))) {
        qCritical() << "Failed to create vouchers table:" << query.lastError().text();
        return false;
    }
    qDebug() << "Vouchers table created successfully";
    return setSchemaVersion(14);
}

// The first form of the revenue log; steps 17, 19 and 20 extend it. payment_method and event_name
// are NOT NULL, which is why logRevenueRecord binds empty text for a missing one.
bool DatabaseManager::migrateToV15()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS revenue_records ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "event_id INTEGER NOT NULL, "
                                   "event_name TEXT NOT NULL, "
                                   "session_id TEXT, "
                                   "recorded_at TEXT NOT NULL, "
                                   "print_count INTEGER DEFAULT 0, "
                                   "amount_required INTEGER DEFAULT 0, "
                                   "cash_received INTEGER DEFAULT 0, "
                                   "transfer_amount INTEGER DEFAULT 0, "
                                   "change_amount INTEGER DEFAULT 0, "
                                   "payment_method TEXT NOT NULL)"))) {
        qCritical() << "Failed to create revenue_records table:" << query.lastError().text();
        return false;
    }
    qDebug() << "Revenue records table created successfully";
    return setSchemaVersion(15);
}

// Creates the staff table from the shared text. Records in other tables refer to its id by plain
// integers with no foreign key, so an employee can be removed while the vouchers and revenue rows
// stay.
bool DatabaseManager::migrateToV16()
{
    QSqlQuery query(m_db);
    if (!query.exec(QLatin1String(kEmployeesTable))) {
        qCritical() << "Failed to create employees table:" << query.lastError().text();
        return false;
    }
    qDebug() << "Employees table created successfully";
    return setSchemaVersion(16);
}

// The first of the lenient steps: the version is recorded even if a column could not be added, and
// the step is not tried again. The warning in the log is then the sign of what is missing.
bool DatabaseManager::migrateToV17()
{
    // Works on two tables at once. employee_id defaults to 0, so rows made before this step belong
    // to employee 0.
    runBestEffort(m_db,
                  {"ALTER TABLE vouchers ADD COLUMN employee_id INTEGER DEFAULT 0",
                   "ALTER TABLE vouchers ADD COLUMN valid_from TEXT DEFAULT ''",
                   "ALTER TABLE vouchers ADD COLUMN valid_until TEXT DEFAULT ''",
                   "ALTER TABLE vouchers ADD COLUMN used_by_emp_id INTEGER DEFAULT 0",
                   "ALTER TABLE vouchers ADD COLUMN paid_amount INTEGER DEFAULT 0",
                   "ALTER TABLE vouchers ADD COLUMN shift TEXT DEFAULT ''",
                   "ALTER TABLE revenue_records ADD COLUMN employee_id INTEGER DEFAULT 0"},
                  [](const QString &statement, const QString &error) {
                      qCWarning(StorageLog::db)
                          << "v17 column add note:" << statement << "->" << error;
                  });
    qDebug() << "Migration v17 (employee/validity columns) applied";
    return setSchemaVersion(17);
}

// Adds the same column as the last voucher statement of step 17. A file that has just run that
// step gets a duplicate here, which runBestEffort passes over without a word.
bool DatabaseManager::migrateToV18()
{
    runBestEffort(m_db, {"ALTER TABLE vouchers ADD COLUMN shift TEXT DEFAULT ''"},
                  [](const QString &, const QString &error) {
                      qCWarning(StorageLog::db) << "v18 add shift column note:" << error;
                  });
    qDebug() << "Migration v18 (voucher shift column) applied";
    return setSchemaVersion(18);
}

// The default for source is 'session', so older revenue rows count as new sessions and not as
// reprints in the export.
bool DatabaseManager::migrateToV19()
{
    runBestEffort(m_db,
                  {"ALTER TABLE revenue_records ADD COLUMN shift TEXT DEFAULT ''",
                   "ALTER TABLE revenue_records ADD COLUMN source TEXT DEFAULT 'session'",
                   "ALTER TABLE revenue_records ADD COLUMN received_amount INTEGER DEFAULT 0"},
                  [](const QString &statement, const QString &error) {
                      qCWarning(StorageLog::db)
                          << "v19 column add note:" << statement << "->" << error;
                  });
    qDebug() << "Migration v19 (revenue shift/source/received columns) applied";
    return setSchemaVersion(19);
}

// Gives older rows an empty note and not NULL, so they read the same as a record logged without
// one.
bool DatabaseManager::migrateToV20()
{
    runBestEffort(m_db, {"ALTER TABLE revenue_records ADD COLUMN note TEXT DEFAULT ''"},
                  [](const QString &, const QString &error) {
                      qCWarning(StorageLog::db) << "v20 add note column note:" << error;
                  });
    qDebug() << "Migration v20 (revenue note column) applied";
    return setSchemaVersion(20);
}

// The default of 1 lies in the range 1 to 3 that eventFromQuery accepts. The neighbouring habit of
// defaulting to 0 would be out of range here.
bool DatabaseManager::migrateToV21()
{
    runBestEffort(m_db, {"ALTER TABLE events ADD COLUMN default_display_mode INTEGER DEFAULT 1"},
                  [](const QString &, const QString &error) {
                      qWarning() << "Failed to add default_display_mode column:" << error;
                  });
    qDebug() << "Migration v21 (default_display_mode column) applied";
    return setSchemaVersion(21);
}

// Stored as REAL; existing events take the default 0.7, which lies in the range 0 to 1 checked on
// reading.
bool DatabaseManager::migrateToV22()
{
    runBestEffort(m_db, {"ALTER TABLE events ADD COLUMN beauty_intensity REAL DEFAULT 0.7"},
                  [](const QString &, const QString &error) {
                      qWarning() << "Failed to add beauty_intensity column:" << error;
                  });
    qDebug() << "Migration v22 (beauty_intensity column) applied";
    return setSchemaVersion(22);
}

// Each column has its own failure text, hence the small table of pairs instead of one list of
// statements.
bool DatabaseManager::migrateToV23()
{
    struct Add
    {
        const char *statement;
        const char *failure;
    };
    static const Add adds[] = {
        {"ALTER TABLE events ADD COLUMN default_filter_id TEXT DEFAULT ''",
         "Failed to add default_filter_id column:"},
        {"ALTER TABLE events ADD COLUMN default_skin_tone TEXT DEFAULT ''",
         "Failed to add default_skin_tone column:"},
        {"ALTER TABLE events ADD COLUMN beauty_sharpness REAL DEFAULT 0.5",
         "Failed to add beauty_sharpness column:"},
    };
    // One runBestEffort call per column. The callback captures the entry by reference, which holds
    // because it is run before the call returns.
    for (const Add &add : adds) {
        runBestEffort(m_db, {add.statement}, [&add](const QString &, const QString &error) {
            qWarning() << add.failure << error;
        });
    }
    qDebug() << "Migration v23 (beauty defaults: filter/skin-tone/sharpness) applied";
    return setSchemaVersion(23);
}

// With these defaults an existing voucher has is_reusable 0 and stays single-use. max_uses 0 means
// no limit, but just for a reusable voucher.
bool DatabaseManager::migrateToV24()
{
    runBestEffort(m_db,
                  {"ALTER TABLE vouchers ADD COLUMN is_reusable INTEGER DEFAULT 0",
                   "ALTER TABLE vouchers ADD COLUMN max_uses INTEGER DEFAULT 0",
                   "ALTER TABLE vouchers ADD COLUMN uses_count INTEGER DEFAULT 0"},
                  [](const QString &statement, const QString &error) {
                      qCWarning(StorageLog::db)
                          << "v24 column add note:" << statement << "->" << error;
                  });
    qDebug() << "Migration v24 (VIP reusable voucher columns) applied";
    return setSchemaVersion(24);
}

// Existing machines get an empty token. ensureMachineTokenColumn looks for the same column after
// the chain, for files whose number is already past this step.
bool DatabaseManager::migrateToV25()
{
    // The booth's web-service credential lives beside its machine row.
    runBestEffort(m_db, {"ALTER TABLE machines ADD COLUMN machine_token TEXT DEFAULT ''"},
                  [](const QString &, const QString &error) {
                      qCWarning(StorageLog::db) << "v25 add machine_token column note:" << error;
                  });
    return setSchemaVersion(25);
}

// Changes no table; it just records the number, so the chain has no gap and later files keep their
// numbering.
bool DatabaseManager::migrateToV26()
{
    return setSchemaVersion(26);
}

bool DatabaseManager::migrateToV27()
{
    // A transfer that paid an order is remembered across restarts, so it
    // never pays a second one; a voucher held by a guest paying the rest is
    // held in the file, so no other visit (or booth window) can spend it.
    QSqlQuery query(m_db);
    // The primary keys carry the rules. transaction_id lets claimTransfer succeed once per
    // transfer; the pair of code and session_id allows one hold per session on a code, while
    // several sessions may hold the same reusable voucher.
    static const char *const creates[] = {
        "CREATE TABLE IF NOT EXISTS used_transfers ("
        "transaction_id TEXT PRIMARY KEY, reference TEXT, amount INTEGER DEFAULT 0, "
        "used_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS voucher_reservations ("
        "code TEXT NOT NULL, session_id TEXT NOT NULL, reserved_at TEXT NOT NULL, "
        "PRIMARY KEY (code, session_id))",
    };
    for (const char *statement : creates) {
        // Stops before the version row, so both tables must exist for the file to count as version
        // 27.
        if (!query.exec(QLatin1String(statement))) {
            qCritical() << "Migration v27 failed:" << query.lastError().text();
            return false;
        }
    }
    return setSchemaVersion(27);
}

// The saves of session photos in progress; kept apart from the numbered chain, so any
// file (an older one included) has the table once it is opened.
bool DatabaseManager::createSessionSavesTable()
{
    QSqlQuery query(m_db);
    // session_id is the primary key, so recordSessionSave replaces an earlier entry for the same
    // session. file_paths holds a JSON array in one text cell.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS session_saves ("
                                   "session_id TEXT PRIMARY KEY, "
                                   "event_id INTEGER NOT NULL, "
                                   "hwid TEXT NOT NULL, "
                                   "file_paths TEXT NOT NULL, "
                                   "started_at TEXT NOT NULL)"))) {
        qCritical() << "Failed to create session_saves table:" << query.lastError().text();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// App settings

void DatabaseManager::loadSettingsCache()
{
    // Takes no lock itself: the callers in this class hold m_settingsMutex. It also clears what a
    // failed earlier attempt may have left.
    m_settingsCache.clear();
    QSqlQuery query(m_db);
    // A failed read is not "no settings": the cache stays unloaded, readers
    // are told (getAppSetting's ok), and the next read tries again.
    if (!query.exec(QStringLiteral("SELECT key, value FROM app_settings"))) {
        qCritical() << "loadSettingsCache: failed to read app_settings:"
                    << query.lastError().text();
        return;
    }
    while (query.next()) {
        // A NULL value is cached as empty text. The key still counts as stored, so getAppSetting
        // returns "" for it and not the default.
        const QVariant value = query.value(1);
        m_settingsCache.insert(query.value(0).toString(),
                               value.isNull() ? QString(QLatin1String("")) : value.toString());
    }
    // next() also returns false on a read error, so the loop's end alone does not show that the
    // table was read whole. A partial cache would pass stored settings off as absent ones.
    if (query.lastError().isValid()) {
        qCritical() << "loadSettingsCache: failed to read app_settings:"
                    << query.lastError().text();
        m_settingsCache.clear();
        return;
    }
    // Set after a complete read and nowhere else, so readers can take true to mean that a missing
    // key has no stored row.
    m_cacheLoaded = true;
    qDebug() << "Settings cache loaded:" << m_settingsCache.size() << "entries";
}

// Takes the default from the key table. An unknown key is still looked up, with an empty default,
// so the warning is a hint at a misspelled name and not a refusal.
QString DatabaseManager::getAppSetting(const QString &key, bool *ok)
{
    if (!AppSettingKeys::find(key))
        qCWarning(StorageLog::db).noquote() << "getAppSetting: unknown setting key" << key;
    return getAppSetting(key, AppSettingKeys::defaultText(key), ok);
}

// The stored value wins even when it is empty; the default stands in just for a key without a row.
// When the cache could not be loaded the default is returned too, and ok is then false.
QString DatabaseManager::getAppSetting(const QString &key, const QString &defaultValue, bool *ok)
{
    // Held for the first load as well, so two threads asking at once do not both fill the cache.
    QMutexLocker lock(&m_settingsMutex);
    if (!m_cacheLoaded)
        loadSettingsCache();
    if (ok)
        *ok = m_cacheLoaded;
    const auto it = m_settingsCache.constFind(key);
    return it != m_settingsCache.constEnd() ? it.value() : defaultValue;
}

// Returns after the value is committed or has failed. With a writer the cache is updated through
// cacheCommittedSetting; without one it is updated here, after the row is written.
bool DatabaseManager::setAppSetting(const QString &key, const QString &value)
{
    if (m_settingsWriter) {
        // Takes the mutex and lets go of it before the wait below. Waiting while holding it would
        // lock up, because the writer's callback needs the same mutex.
        loadSettingsCacheOnce();
        return m_settingsWriter->writeAndWait(key, value);
    }
    if (!writeSettingHere(key, value))
        return false;
    {
        // Taken after the SQL has finished. If the cache is loaded at this point it already
        // contains the new row, and the insert just sets the same value again.
        QMutexLocker lock(&m_settingsMutex);
        if (!m_cacheLoaded)
            loadSettingsCache();
        m_settingsCache.insert(key, value);
    }
    qDebug() << "Setting saved:" << key;
    return true;
}

// Returns without waiting when a writer is running. Without one the write happens right here, and
// just the answer is delivered later.
void DatabaseManager::setAppSettingAsync(const QString &key, const QString &value, QObject *context,
                                         std::function<void(bool)> done)
{
    if (m_settingsWriter) {
        loadSettingsCacheOnce();
        m_settingsWriter->enqueue(key, value, context, std::move(done));
        return;
    }
    const bool ok = setAppSetting(key, value);
    // The answer goes through the event loop so that done never runs before this method has
    // returned, as with a writer. The guard skips the call if the context was null or has been
    // deleted meanwhile.
    QMetaObject::invokeMethod(
        this,
        [guard = QPointer<QObject>(context), done = std::move(done), ok] {
            if (guard)
                done(ok);
        },
        Qt::QueuedConnection);
}

void DatabaseManager::loadSettingsCacheOnce()
{
    // The stored rows are read before the first write, here on this thread's
    // connection, so the writer finds the cache loaded and keeps it current.
    QMutexLocker lock(&m_settingsMutex);
    // After a failed load the flag is still false, so the next write or read tries again.
    if (!m_cacheLoaded)
        loadSettingsCache();
}

void DatabaseManager::cacheCommittedSetting(const QString &key, const QString &value)
{
    // Runs on the writer thread, in commit order. A cache that could not be
    // loaded is left alone: its next load reads the committed row.
    QMutexLocker lock(&m_settingsMutex);
    // Inserting into an unloaded cache would be pointless, since loadSettingsCache clears it
    // before reading.
    if (m_cacheLoaded)
        m_settingsCache.insert(key, value);
}

// Writes the row on this object's own connection and leaves the cache to the caller. The time is
// refreshed on each write, even when the value is unchanged.
bool DatabaseManager::writeSettingHere(const QString &key, const QString &value)
{
    // The table is written before the lock is taken: the lock never waits on SQL.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) "
                                 "VALUES (:key, :value, :updated_at)"));
    query.bindValue(QStringLiteral(":key"), key);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":updated_at"), nowIso());
    if (!query.exec()) {
        qCritical() << "Failed to set setting:" << key << query.lastError().text();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events

int DatabaseManager::createEvent(const EventData &event)
{
    // Column names and placeholders are collected in step, so the nth name meets the nth value:
    // "auto_cut" gives the column auto_cut and the placeholder :auto_cut.
    QStringList columns;
    QStringList placeholders;
    for (const char *column : kEventColumns) {
        columns << QLatin1String(column);
        placeholders << QLatin1Char(':') + QLatin1String(column);
    }
    // Kept out of kEventColumns because an update must not touch created_at.
    columns << QStringLiteral("created_at") << QStringLiteral("updated_at");
    placeholders << QStringLiteral(":created_at") << QStringLiteral(":updated_at");

    QSqlQuery query(m_db);
    // Both texts are filled in by one arg call. They come from constants, and the event's own
    // values are bound.
    query.prepare(QStringLiteral("INSERT INTO events (%1) VALUES (%2)")
                      .arg(columns.join(QStringLiteral(", ")),
                           placeholders.join(QStringLiteral(", "))));
    bindEventColumns(query, event);
    // Read once, so a new event has exactly equal creation and update times.
    const QString now = nowIso();
    query.bindValue(QStringLiteral(":created_at"), now);
    query.bindValue(QStringLiteral(":updated_at"), now);
    if (!query.exec()) {
        qCritical() << "Failed to create event:" << query.lastError().text();
        return -1;
    }
    // The new row's id, which is above 0; the failure above returns -1. duplicateEvent tests for
    // that.
    return query.lastInsertId().toInt();
}

bool DatabaseManager::updateEvent(const EventData &event)
{
    // Each entry uses the name twice: "watermark" becomes "watermark = :watermark", as arg
    // replaces both places marked %1.
    QStringList assignments;
    for (const char *column : kEventColumns)
        assignments << QStringLiteral("%1 = :%1").arg(QLatin1String(column));
    assignments << QStringLiteral("updated_at = :updated_at");

    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE events SET %1 WHERE id = :id")
                      .arg(assignments.join(QStringLiteral(", "))));
    bindEventColumns(query, event);
    // Each save moves the event to the top of getAllEvents, which sorts by this column.
    query.bindValue(QStringLiteral(":updated_at"), nowIso());
    query.bindValue(QStringLiteral(":id"), event.id);
    if (!query.exec()) {
        qCritical() << "Failed to update event ID" << event.id << ":" << query.lastError().text();
        return false;
    }
    qDebug() << "Successfully updated event ID" << event.id << "Layout:" << event.selectedLayout;
    // True means that the statement ran. An id without a row changes nothing and still gives true.
    return true;
}

// Deleting an id that does not exist also returns true, so the result tells of an SQL failure and
// not of whether an event was there.
bool DatabaseManager::deleteEvent(int eventId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM events WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), eventId);
    if (!query.exec()) {
        qCritical() << "Failed to delete event:" << query.lastError().text();
        return false;
    }
    return true;
}

// A missing event and a failed read both give a default-made record. duplicateEvent recognises it
// by its id of 0.
EventData DatabaseManager::getEvent(int eventId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM events WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), eventId);
    if (!query.exec() || !query.next())
        return EventData();
    return eventFromQuery(query);
}

// The flag lets a caller tell "no events" from "could not read them", which the empty list alone
// cannot show.
QList<EventData> DatabaseManager::getAllEvents(bool *ok)
{
    QList<EventData> events;
    QSqlQuery query(m_db);
    // Set to false first, so each early return below reports failure without repeating it.
    if (ok)
        *ok = false;
    if (!query.exec(QStringLiteral("SELECT * FROM events ORDER BY updated_at DESC"))) {
        qCritical() << "Failed to read events:" << query.lastError().text();
        return events;
    }
    while (query.next())
        events.append(eventFromQuery(query));
    // An error in the middle of the rows ends the loop just like the last row does. The rows read
    // so far are dropped, so a shortened list is never shown as complete.
    if (query.lastError().isValid()) {
        qCritical() << "Failed to read events:" << query.lastError().text();
        return {};
    }
    if (ok)
        *ok = true;
    return events;
}

QList<EventData> DatabaseManager::searchEvents(const QString &text)
{
    // % and _ in the text are matched literally, not as wildcards.
    QList<EventData> events;
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("SELECT * FROM events WHERE name LIKE :name ESCAPE '\\' "
                       "OR location LIKE :location ESCAPE '\\' ORDER BY updated_at DESC"));
    // Empty text gives the pattern %%, which matches each event, since name is NOT NULL. An event
    // with a NULL location can still be found by its name.
    const QString pattern = containsPattern(text);
    query.bindValue(QStringLiteral(":name"), pattern);
    query.bindValue(QStringLiteral(":location"), pattern);
    if (!query.exec())
        return events;
    while (query.next())
        events.append(eventFromQuery(query));
    return events;
}

// Reads the event, changes the name in memory and inserts it anew. The id is not among the written
// columns, so the copy gets its own, along with fresh times and print counters starting at 0.
bool DatabaseManager::duplicateEvent(int eventId)
{
    EventData event = getEvent(eventId);
    if (event.id == 0)
        return false;
    event.name += QStringLiteral(" (Copy)");
    return createEvent(event) > 0;
}

// 0 stands for an empty table and for a failed read alike.
int DatabaseManager::getEventCount()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM events")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// ---------------------------------------------------------------------------
// Print counters and photo counts

bool DatabaseManager::incrementPrintCount(int eventId, int prints, bool cut)
{
    // Ids start at 1, so 0 or a negative id means that no event is chosen. Refusing counts below 1
    // keeps the counters from going down.
    if (eventId < 1 || prints < 1)
        return false;
    QSqlQuery query(m_db);
    // Total and part are raised in one statement, so they cannot drift apart if the program stops.
    // With a total of 10 and 4 cut, two cut prints give 12 and 6. COALESCE matters because NULL
    // plus 2 would stay NULL.
    query.prepare(
        cut ? QStringLiteral("UPDATE events SET print_count = COALESCE(print_count, 0) + :prints, "
                             "print_count_cut = COALESCE(print_count_cut, 0) + :prints_kind "
                             "WHERE id = :id")
            : QStringLiteral("UPDATE events SET print_count = COALESCE(print_count, 0) + :prints, "
                             "print_count_nocut = COALESCE(print_count_nocut, 0) + :prints_kind "
                             "WHERE id = :id"));
    // The same number is bound under two names, one for each place in the statement.
    query.bindValue(QStringLiteral(":prints"), prints);
    query.bindValue(QStringLiteral(":prints_kind"), prints);
    query.bindValue(QStringLiteral(":id"), eventId);
    if (!query.exec()) {
        qWarning() << "Failed to increment print count:" << query.lastError().text();
        return false;
    }
    qDebug() << "Print count incremented for event" << eventId << "by" << prints
             << (cut ? "(cut)" : "(no-cut)");
    return true;
}

namespace {

// One integer of one event row; `ok` tells whether the row was there.
int eventInteger(QSqlDatabase &db, const QString &sql, int eventId, bool *ok)
{
    // The SQL given must have a placeholder :id and return one integer in its first column. A NULL
    // in that column reads as 0 with ok still true.
    QSqlQuery query(db);
    query.prepare(sql);
    query.bindValue(QStringLiteral(":id"), eventId);
    *ok = query.exec() && query.next();
    return *ok ? query.value(0).toInt() : 0;
}

} // namespace

// The only one of the three print getters that logs when the event is missing; the returned 0
// alone does not tell that case from an event without prints.
int DatabaseManager::getPrintCount(int eventId)
{
    if (eventId < 1)
        return 0;
    bool ok = false;
    const int count = eventInteger(
        m_db, QStringLiteral("SELECT print_count FROM events WHERE id = :id"), eventId, &ok);
    if (!ok)
        qWarning() << "Failed to get print count for event" << eventId;
    return count;
}

// Returns 0 for an invalid id, a missing event and a failed read alike; ok is needed by the helper
// but not passed on.
int DatabaseManager::getPrintCountCut(int eventId)
{
    if (eventId < 1)
        return 0;
    bool ok = false;
    return eventInteger(m_db, QStringLiteral("SELECT print_count_cut FROM events WHERE id = :id"),
                        eventId, &ok);
}

// Works like getPrintCountCut, on the counter that incrementPrintCount raises when cut is false.
int DatabaseManager::getPrintCountNoCut(int eventId)
{
    if (eventId < 1)
        return 0;
    bool ok = false;
    return eventInteger(m_db, QStringLiteral("SELECT print_count_nocut FROM events WHERE id = :id"),
                        eventId, &ok);
}

// Counts just rows of type 'original', so collages and printed copies in the same table are left
// out. COUNT gives a row even when nothing matches, so an event without photos is 0 without an
// error.
int DatabaseManager::getOriginalPhotoCount(int eventId)
{
    if (eventId < 1)
        return 0;
    bool ok = false;
    return eventInteger(m_db,
                        QStringLiteral("SELECT COUNT(*) FROM photos "
                                       "WHERE event_id = :id AND type = 'original'"),
                        eventId, &ok);
}

// ---------------------------------------------------------------------------
// Photos

bool DatabaseManager::addPhoto(const PhotoData &photo)
{
    // The record's id and createdAt are ignored: the database assigns the id and the time is taken
    // now.
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO photos (event_id, file_path, type, session_id, created_at) "
                       "VALUES (:event_id, :file_path, :type, :session_id, :created_at)"));
    query.bindValue(QStringLiteral(":event_id"), photo.eventId);
    query.bindValue(QStringLiteral(":file_path"), photo.filePath);
    query.bindValue(QStringLiteral(":type"), photo.type);
    // No session is stored as NULL, so a search by session id does not pick up the photos that
    // belong to none.
    query.bindValue(QStringLiteral(":session_id"),
                    photo.sessionId.isEmpty() ? nullText() : QVariant(photo.sessionId));
    query.bindValue(QStringLiteral(":created_at"), nowIso());
    if (!query.exec()) {
        qCritical() << "Failed to add photo:" << query.lastError().text();
        return false;
    }
    return true;
}

// Covers the statements made on this object's connection. Settings that go through the writer use
// a connection of their own and are not part of it. Each successful begin needs a commit or a
// rollback.
bool DatabaseManager::beginTransaction()
{
    return m_db.transaction();
}

bool DatabaseManager::commitTransaction()
{
    if (m_db.commit())
        return true;
    qCritical() << "Failed to commit:" << m_db.lastError().text();
    // A failed commit leaves the transaction open. Rolling back ends it, so false means that none
    // of its changes were kept and the connection is ready for the next one.
    m_db.rollback();
    return false;
}

// For a caller that gives up between begin and commit. It returns nothing, so a failed rollback is
// not reported.
void DatabaseManager::rollbackTransaction()
{
    m_db.rollback();
}

// Changes the path of a collage row that exists already. False covers empty arguments, an SQL
// failure and a session without such a row, and the method does not add one.
bool DatabaseManager::updateCollageFilePath(const QString &sessionId, const QString &filePath)
{
    if (sessionId.isEmpty() || filePath.isEmpty())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE photos SET file_path = :file_path "
                                 "WHERE session_id = :session_id AND type = 'collage'"));
    query.bindValue(QStringLiteral(":file_path"), filePath);
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "updateCollageFilePath failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Keeps one 'printed' row per session: the first print inserts it, later prints replace its path.
bool DatabaseManager::upsertPrintedPhoto(int eventId, const QString &sessionId,
                                         const QString &filePath)
{
    if (sessionId.isEmpty() || filePath.isEmpty())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE photos SET file_path = :file_path "
                                 "WHERE session_id = :session_id AND type = 'printed'"));
    query.bindValue(QStringLiteral(":file_path"), filePath);
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "upsertPrintedPhoto update failed:"
                                  << query.lastError().text();
        return false;
    }
    // SQLite counts a matched row as affected even if the value stays the same, so saving an equal
    // path again does not fall through to the insert.
    if (query.numRowsAffected() > 0)
        return true;
    // Reached when the session has no printed row yet. The event id is used just here; the update
    // above finds its row by session alone.
    PhotoData photo;
    photo.eventId = eventId;
    photo.filePath = filePath;
    photo.sessionId = sessionId;
    photo.type = QStringLiteral("printed");
    return addPhoto(photo);
}

// A failed read gives an empty list, the same as an event without photos. The columns are named so
// that they fit photoFromQuery.
QList<PhotoData> DatabaseManager::getPhotos(int eventId)
{
    QList<PhotoData> photos;
    QSqlQuery query(m_db);
    // Times are to the second, so the id breaks ties to keep "newest first".
    query.prepare(
        QStringLiteral("SELECT id, event_id, file_path, session_id, type, created_at FROM photos "
                       "WHERE event_id = :event_id ORDER BY created_at DESC, id DESC"));
    query.bindValue(QStringLiteral(":event_id"), eventId);
    if (!query.exec())
        return photos;
    while (query.next())
        photos.append(photoFromQuery(query));
    return photos;
}

// ---------------------------------------------------------------------------
// Machines

QString DatabaseManager::getHwid()
{
    // Takes one row without an order, which suits a table that holds the booth's own machine. No
    // row and a failed read both give empty text.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT hwid FROM machines LIMIT 1")) || !query.next())
        return QString(QLatin1String(""));
    return query.value(0).toString();
}

// A null string means no such machine or a failed read, while a machine without a token gives the
// column's empty default. isEmpty() covers both.
QString DatabaseManager::getMachineToken(const QString &hwid)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT machine_token FROM machines WHERE hwid = ?"));
    // Positional values are bound in the order of the question marks.
    query.addBindValue(hwid);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

bool DatabaseManager::setMachineToken(const QString &hwid, const QString &token)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE machines SET machine_token = ? WHERE hwid = ?"));
    // The token comes first and the hardware id second, following the statement; swapped, the
    // update would match no machine.
    query.addBindValue(token);
    query.addBindValue(hwid);
    if (!query.exec()) {
        // The statement carries the token: only the error is logged.
        qWarning() << "Failed to store the machine token:" << query.lastError().text();
        return false;
    }
    // False also when the machine is not listed, so addMachine has to come first.
    return query.numRowsAffected() > 0;
}

// A machine that is already known is left untouched and still gives true. Its first_seen therefore
// stays the time of the first start, and a changed device name is not taken over.
bool DatabaseManager::addMachine(const QString &hwid, const QString &deviceName)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT OR IGNORE INTO machines (hwid, first_seen, device_name, created_at) "
                       "VALUES (:hwid, :first_seen, :device_name, :created_at)"));
    const QString now = nowIso();
    query.bindValue(QStringLiteral(":hwid"), hwid);
    query.bindValue(QStringLiteral(":first_seen"), now);
    query.bindValue(QStringLiteral(":device_name"), deviceName);
    query.bindValue(QStringLiteral(":created_at"), now);
    if (!query.exec()) {
        qCritical() << "Failed to add machine:" << query.lastError().text();
        return false;
    }
    qDebug() << "Machine added with HWID:" << hwid;
    return true;
}

// ---------------------------------------------------------------------------
// Booth sessions

bool DatabaseManager::createSession(const QString &sessionId, int eventId, const QString &hwid)
{
    // The row starts as 'active' with no ended_at. The session_id is unique, so a second call with
    // the same one fails and returns false.
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO sessions (session_id, event_id, hwid, started_at, status) "
                       "VALUES (:session_id, :event_id, :hwid, :started_at, 'active')"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":event_id"), eventId);
    query.bindValue(QStringLiteral(":hwid"), hwid);
    query.bindValue(QStringLiteral(":started_at"), nowIso());
    if (!query.exec()) {
        qCritical() << "Failed to create session:" << query.lastError().text();
        return false;
    }
    qDebug() << "Session created:" << sessionId;
    return true;
}

// Sets the end time and the status in one statement, so the two always agree. Ending a session
// again moves the end time, and an unknown id changes nothing but still gives true.
bool DatabaseManager::endSession(const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE sessions SET ended_at = :ended_at, status = 'completed' "
                                 "WHERE session_id = :session_id"));
    query.bindValue(QStringLiteral(":ended_at"), nowIso());
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec()) {
        qCritical() << "Failed to end session:" << query.lastError().text();
        return false;
    }
    return true;
}

// Returns an empty map when the session is missing or cannot be read; otherwise the seven keys are
// all there, so isEmpty() is the test for "not found".
SessionInfo DatabaseManager::getSession(const QString &sessionId)
{
    SessionInfo info;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT session_id, event_id, hwid, started_at, ended_at, photo_count, status "
        "FROM sessions WHERE session_id = :session_id"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec() || !query.next())
        return info;
    // Turns NULL into plain empty text. ended_at is NULL while a session runs, so its key then
    // holds "".
    const auto text = [&query](int column) {
        const QVariant value = query.value(column);
        return value.isNull() ? QString(QLatin1String("")) : value.toString();
    };
    // The numbers are positions in the SELECT list above, so a change there has to be followed
    // here.
    info.insert(QStringLiteral("session_id"), text(0));
    info.insert(QStringLiteral("event_id"), query.value(1).toInt());
    info.insert(QStringLiteral("hwid"), text(2));
    info.insert(QStringLiteral("started_at"), text(3));
    info.insert(QStringLiteral("ended_at"), text(4));
    info.insert(QStringLiteral("photo_count"), query.value(5).toInt());
    info.insert(QStringLiteral("status"), text(6));
    return info;
}

// Counts running and completed sessions alike. An invalid event id gives 0 without asking the
// database.
int DatabaseManager::getSessionCount(int eventId)
{
    if (eventId < 1)
        return 0;
    bool ok = false;
    return eventInteger(m_db, QStringLiteral("SELECT COUNT(*) FROM sessions WHERE event_id = :id"),
                        eventId, &ok);
}

// The link on the photo is what the result speaks of. The counter is a separate update, so a
// caller that wants the two to hold together puts the call inside a transaction.
bool DatabaseManager::addPhotoToSession(int photoId, const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE photos SET session_id = :session_id WHERE id = :id"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":id"), photoId);
    if (!query.exec()) {
        qCritical() << "Failed to add photo to session:" << query.lastError().text();
        return false;
    }
    // Raises the count by one per call, so a photo is to be linked once. If no session row
    // matches, the photo keeps its link and no count changes.
    QSqlQuery count(m_db);
    count.prepare(QStringLiteral(
        "UPDATE sessions SET photo_count = photo_count + 1 WHERE session_id = :session_id"));
    count.bindValue(QStringLiteral(":session_id"), sessionId);
    count.exec();
    return true;
}

// The new entry has no last_attempt yet, which is what puts it at the head of getPendingUploads.
bool DatabaseManager::addToUploadQueue(int photoId, const QString &sessionId, const QString &s3Path,
                                       const QString &localPath)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO upload_queue (photo_id, session_id, s3_path, local_path, upload_status) "
        "VALUES (:photo_id, :session_id, :s3_path, :local_path, 'pending')"));
    query.bindValue(QStringLiteral(":photo_id"), photoId);
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":s3_path"), s3Path);
    query.bindValue(QStringLiteral(":local_path"), localPath);
    if (!query.exec()) {
        qCritical() << "Failed to add to upload queue:" << query.lastError().text();
        return false;
    }
    return true;
}

// The status chooses which time is stamped: "completed" sets uploaded_at, any other sets
// last_attempt. Both statements use the same placeholders, so the binding below serves either.
bool DatabaseManager::updateUploadStatus(int id, const QString &status)
{
    QSqlQuery query(m_db);
    query.prepare(status == QLatin1String("completed")
                      ? QStringLiteral("UPDATE upload_queue SET upload_status = :status, "
                                       "uploaded_at = :time WHERE id = :id")
                      : QStringLiteral("UPDATE upload_queue SET upload_status = :status, "
                                       "last_attempt = :time WHERE id = :id"));
    query.bindValue(QStringLiteral(":status"), status);
    query.bindValue(QStringLiteral(":time"), nowIso());
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCritical() << "Failed to update upload status:" << query.lastError().text();
        return false;
    }
    return true;
}

// Failed uploads are listed again with the waiting ones. SQLite sorts NULL before other values, so
// entries never tried come first, by id, and then the one whose last try is longest ago.
QVariantList DatabaseManager::getPendingUploads()
{
    QVariantList rows;
    QSqlQuery query(m_db);
    if (!query.exec(
            QStringLiteral("SELECT id, photo_id, session_id, s3_path, local_path, retry_count "
                           "FROM upload_queue WHERE upload_status IN ('pending', 'failed') "
                           "ORDER BY last_attempt ASC, id ASC")))
        return rows;
    while (query.next()) {
        // A new map for each row, with integers and texts converted here so that callers do not
        // meet NULL values.
        QVariantMap row;
        row.insert(QStringLiteral("id"), query.value(0).toInt());
        row.insert(QStringLiteral("photo_id"), query.value(1).toInt());
        row.insert(QStringLiteral("session_id"), query.value(2).toString());
        row.insert(QStringLiteral("s3_path"), query.value(3).toString());
        row.insert(QStringLiteral("local_path"), query.value(4).toString());
        row.insert(QStringLiteral("retry_count"), query.value(5).toInt());
        rows.append(row);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Vouchers

bool DatabaseManager::insertVoucher(const QString &code, const QString &type, int value,
                                    int employeeId, const QString &validFrom,
                                    const QString &validUntil, const QString &shift, bool reusable,
                                    int maxUses)
{
    // An existing code is left as it is, whatever its values, and the call then gives false. That
    // lets a generator of codes try another one.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO vouchers (code, type, value, employee_id, valid_from, "
        "valid_until, shift, is_reusable, max_uses, used, uses_count, created_at) "
        "VALUES (:code, :type, :value, :employee_id, :valid_from, :valid_until, :shift, "
        ":is_reusable, :max_uses, 0, 0, :created_at)"));
    // Codes are stored in upper case, and the methods that look one up by code raise the case too,
    // so "ab12" and "AB12" are the same voucher.
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    query.bindValue(QStringLiteral(":type"), type);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":employee_id"), employeeId);
    query.bindValue(QStringLiteral(":valid_from"), orEmpty(validFrom));
    query.bindValue(QStringLiteral(":valid_until"), orEmpty(validUntil));
    query.bindValue(QStringLiteral(":shift"), orEmpty(shift));
    // For a voucher that is not reusable, max_uses is stored but plays no part in the redemption
    // rule.
    query.bindValue(QStringLiteral(":is_reusable"), reusable ? 1 : 0);
    query.bindValue(QStringLiteral(":max_uses"), maxUses);
    query.bindValue(QStringLiteral(":created_at"), nowIso());
    if (!query.exec()) {
        qWarning() << "insertVoucher failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

bool DatabaseManager::markVoucherUsed(const QString &code, const QString &sessionId, int employeeId,
                                      int paidAmount)
{
    // The redemption rule is the WHERE clause, so the test and the change are
    // one atomic step: of two racing redemptions of the last use, one wins.
    QSqlQuery query(m_db);
    // A single-use voucher gets used = 1; a reusable one keeps used and counts up instead, so 3
    // uses become 4. The other four columns are overwritten each time, so a reusable voucher
    // remembers just its latest redemption.
    query.prepare(
        QStringLiteral(
            "UPDATE vouchers SET "
            "used = CASE WHEN is_reusable = 1 THEN used ELSE 1 END, "
            "uses_count = CASE WHEN is_reusable = 1 THEN COALESCE(uses_count, 0) + 1 "
            "ELSE uses_count END, "
            "used_at = :used_at, session_id = :session_id, used_by_emp_id = :employee_id, "
            "paid_amount = :paid_amount "
            "WHERE code = :code AND ")
        + usableUnlessHeldByOthers());
    query.bindValue(QStringLiteral(":used_at"), nowIso());
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":employee_id"), employeeId);
    query.bindValue(QStringLiteral(":paid_amount"), paidAmount);
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    // The redeeming session is the holder, so its own hold does not count against it, while those
    // of other sessions do.
    query.bindValue(QStringLiteral(":holder1"), sessionId);
    query.bindValue(QStringLiteral(":holder2"), sessionId);
    if (!query.exec()) {
        qWarning() << "markVoucherUsed failed:" << query.lastError().text();
        return false;
    }
    // No affected row means an unknown code, a voucher used up, or its last use held by another
    // session; the three are not told apart.
    const bool used = query.numRowsAffected() > 0;
    // The hold goes just after a successful redemption, because from then on uses_count or used
    // stands for it. Kept, it would take up a second use.
    if (used)
        releaseVoucher(code, sessionId);
    return used;
}

// Holds a voucher for a session while the guest pays the rest. The hold lasts until
// markVoucherUsed, releaseVoucher or one of the bulk releases removes it. A session without an id
// cannot hold one, as nobody could release it by name.
bool DatabaseManager::reserveVoucher(const QString &code, const QString &sessionId)
{
    if (sessionId.isEmpty())
        return false;
    // All holds minus those of other sessions leaves this session's own. With 3 holds on the code
    // and 2 of them foreign, 1 is left, so asking again succeeds without a second row.
    if (voucherReservations(code) - voucherReservations(code, sessionId) > 0)
        return true; // this session holds it already
    // Insert-if-usable in one statement: of two guests holding the last use
    // at once, one wins.
    QSqlQuery query(m_db);
    // The SELECT gives one row when the voucher exists and may still be used, and none otherwise,
    // so an unknown or used-up code inserts nothing.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO voucher_reservations "
                                 "(code, session_id, reserved_at) "
                                 "SELECT code, :session_id, :reserved_at FROM vouchers "
                                 "WHERE code = :code AND ")
                  + usableUnlessHeldByOthers());
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":reserved_at"), nowIso());
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    query.bindValue(QStringLiteral(":holder1"), sessionId);
    query.bindValue(QStringLiteral(":holder2"), sessionId);
    if (!query.exec()) {
        qWarning() << "reserveVoucher failed:" << query.lastError().text();
        return false;
    }
    // The inserted row is the proof of success; the statement itself also runs without error when
    // the voucher was refused.
    return query.numRowsAffected() > 0;
}

// Removes this session's hold and leaves those of others. False also when there was none, which
// markVoucherUsed can ignore, as a voucher may be redeemed without being held.
bool DatabaseManager::releaseVoucher(const QString &code, const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "DELETE FROM voucher_reservations WHERE code = :code AND session_id = :session_id"));
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec()) {
        qWarning() << "releaseVoucher failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Drops the holds of all sessions, the running ones included, so it suits a moment when no guest
// is paying. Returns how many there were, or 0 on failure.
int DatabaseManager::releaseAllVoucherReservations()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("DELETE FROM voucher_reservations"))) {
        qWarning() << "releaseAllVoucherReservations failed:" << query.lastError().text();
        return 0;
    }
    return query.numRowsAffected();
}

// Counts the holds on a code except those of the given session. With an empty session id nothing
// is excluded, because reserveVoucher never stores an empty one, so the result is the total.
int DatabaseManager::voucherReservations(const QString &code, const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM voucher_reservations "
                                 "WHERE code = :code AND session_id <> :session_id"));
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    // Bound as text: a null would compare as unknown and count nothing.
    query.bindValue(QStringLiteral(":session_id"),
                    sessionId.isNull() ? QString(QLatin1String("")) : sessionId);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Marks a transfer as spent. The first call for an id inserts its row and gives true; a second one
// is ignored by the primary key and gives false, so payment is to be credited just on true.
bool DatabaseManager::claimTransfer(const QString &transactionId, const QString &reference,
                                    int amount)
{
    // Without an id, two different transfers would look like the same one, so none is accepted.
    if (transactionId.isEmpty())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO used_transfers "
                                 "(transaction_id, reference, amount, used_at) "
                                 "VALUES (:id, :reference, :amount, :used_at)"));
    query.bindValue(QStringLiteral(":id"), transactionId);
    query.bindValue(QStringLiteral(":reference"), reference);
    query.bindValue(QStringLiteral(":amount"), amount);
    query.bindValue(QStringLiteral(":used_at"), nowIso());
    if (!query.exec()) {
        qWarning() << "claimTransfer failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Tells whether a transfer with this payment reference has been claimed. A failed read answers
// true, so a reference that could not be checked counts as taken.
bool DatabaseManager::isTransferReference(const QString &reference)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("SELECT COUNT(*) FROM used_transfers WHERE reference = :reference"));
    query.bindValue(QStringLiteral(":reference"), reference);
    if (!query.exec() || !query.next())
        return true;
    return query.value(0).toInt() > 0;
}

// A plain question for showing or filtering. The decision belongs to claimTransfer, since another
// claim could come between this answer and its use.
bool DatabaseManager::isTransferUsed(const QString &transactionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM used_transfers WHERE transaction_id = :id"));
    query.bindValue(QStringLiteral(":id"), transactionId);
    // A database that cannot answer is not "unused": no confirmation then.
    if (!query.exec() || !query.next())
        return true;
    return query.value(0).toInt() > 0;
}

bool DatabaseManager::deleteVoucher(const QString &code)
{
    QSqlQuery query(m_db);
    // A redeemed single-use voucher is kept as a record. A reusable one keeps used at 0 however
    // often it is redeemed, so this condition lets it be deleted at any time.
    query.prepare(QStringLiteral("DELETE FROM vouchers WHERE code = :code AND used = 0"));
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    if (!query.exec()) {
        qWarning() << "deleteVoucher failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// The key "found" is set in both outcomes. When it is false it is the only key, so it has to be
// tested before the others are read.
VoucherInfo DatabaseManager::getVoucher(const QString &code)
{
    VoucherInfo info;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT code, type, value, used, used_at, session_id, created_at, employee_id, "
        "valid_from, valid_until, used_by_emp_id, paid_amount, is_reusable, max_uses, "
        "uses_count FROM vouchers WHERE code = :code"));
    query.bindValue(QStringLiteral(":code"), code.toUpper());
    if (!query.exec() || !query.next()) {
        info.insert(QStringLiteral("found"), false);
        return info;
    }
    // NULL becomes empty text, for instance used_at on a voucher not redeemed yet.
    const auto text = [&query](const char *column) {
        const QVariant value = query.value(QLatin1String(column));
        return value.isNull() ? QString(QLatin1String("")) : value.toString();
    };
    const auto number = [&query](const char *column) {
        return query.value(QLatin1String(column)).toInt();
    };
    info.insert(QStringLiteral("found"), true);
    info.insert(QStringLiteral("code"), text("code"));
    info.insert(QStringLiteral("type"), text("type"));
    info.insert(QStringLiteral("value"), number("value"));
    // Given as a real flag, true for the stored value 1 alone. For a reusable voucher it stays
    // false, and uses_count is the figure to look at.
    info.insert(QStringLiteral("used"), number("used") == 1);
    info.insert(QStringLiteral("used_at"), text("used_at"));
    info.insert(QStringLiteral("session_id"), text("session_id"));
    info.insert(QStringLiteral("created_at"), text("created_at"));
    info.insert(QStringLiteral("employee_id"), number("employee_id"));
    info.insert(QStringLiteral("valid_from"), text("valid_from"));
    info.insert(QStringLiteral("valid_until"), text("valid_until"));
    info.insert(QStringLiteral("used_by_emp_id"), number("used_by_emp_id"));
    info.insert(QStringLiteral("paid_amount"), number("paid_amount"));
    info.insert(QStringLiteral("is_reusable"), number("is_reusable") == 1);
    info.insert(QStringLiteral("max_uses"), number("max_uses"));
    info.insert(QStringLiteral("uses_count"), number("uses_count"));
    return info;
}

// Uses the same condition text as countVouchers, so the list and its count agree for equal
// arguments. A failed read gives an empty list.
QVariantList DatabaseManager::getVouchers(const QString &filter, int employeeId)
{
    QVariantList rows;
    QSqlQuery query(m_db);
    // Vouchers made in one batch share the same second in created_at, so rowid puts the later ones
    // first.
    query.prepare(
        QStringLiteral("SELECT code, type, value, used, used_at, created_at, employee_id, "
                       "valid_from, valid_until, paid_amount, shift, is_reusable, max_uses, "
                       "uses_count FROM vouchers%1 ORDER BY created_at DESC, rowid DESC")
            .arg(voucherConditions(filter, employeeId)));
    // Repeats the test in voucherConditions: the placeholder is in the SQL just in this case.
    if (employeeId >= 0)
        query.bindValue(QStringLiteral(":employee_id"), employeeId);
    if (!query.exec())
        return rows;
    while (query.next()) {
        // Cells are read by position here, in the order of the SELECT list; inserting a column
        // there moves the numbers below.
        const auto text = [&query](int column) {
            const QVariant value = query.value(column);
            return value.isNull() ? QString(QLatin1String("")) : value.toString();
        };
        QVariantMap row;
        row.insert(QStringLiteral("code"), text(0));
        row.insert(QStringLiteral("type"), text(1));
        row.insert(QStringLiteral("value"), query.value(2).toInt());
        row.insert(QStringLiteral("used"), query.value(3).toInt() == 1);
        row.insert(QStringLiteral("used_at"), text(4));
        row.insert(QStringLiteral("created_at"), text(5));
        row.insert(QStringLiteral("employee_id"), query.value(6).toInt());
        row.insert(QStringLiteral("valid_from"), text(7));
        row.insert(QStringLiteral("valid_until"), text(8));
        row.insert(QStringLiteral("paid_amount"), query.value(9).toInt());
        row.insert(QStringLiteral("shift"), text(10));
        row.insert(QStringLiteral("is_reusable"), query.value(11).toInt() == 1);
        row.insert(QStringLiteral("max_uses"), query.value(12).toInt());
        row.insert(QStringLiteral("uses_count"), query.value(13).toInt());
        rows.append(row);
    }
    return rows;
}

// Must be called with the same filter and employee as getVouchers to give the matching number. 0
// also stands for a failed read.
int DatabaseManager::countVouchers(const QString &filter, int employeeId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM vouchers%1")
                      .arg(voucherConditions(filter, employeeId)));
    if (employeeId >= 0)
        query.bindValue(QStringLiteral(":employee_id"), employeeId);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

// ---------------------------------------------------------------------------
// Employees

int DatabaseManager::createEmployee(const QString &fullName, const QString &prefix,
                                    const QString &passHash)
{
    // Each employee starts as active. The prefix has to be new: a second employee with the same
    // one breaks the UNIQUE rule and gives -1.
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO employees (full_name, prefix, pass_hash, created_at, active) "
                       "VALUES (:full_name, :prefix, :pass_hash, :created_at, 1)"));
    query.bindValue(QStringLiteral(":full_name"), fullName);
    // Raised to upper case as in employeePrefixExists; otherwise "ab" and "AB" could both be
    // stored.
    query.bindValue(QStringLiteral(":prefix"), prefix.toUpper());
    query.bindValue(QStringLiteral(":pass_hash"), passHash);
    query.bindValue(QStringLiteral(":created_at"), nowIso());
    if (!query.exec()) {
        qWarning() << "createEmployee failed:" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toInt();
}

namespace {

// Shared by the two single-field updates. The SQL must contain :value and :id, and false means
// either an SQL failure, logged with the given text, or no employee with that id.
bool changeEmployee(QSqlDatabase &db, const QString &sql, const QString &value, int id,
                    const char *failure)
{
    QSqlQuery query(db);
    query.prepare(sql);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qWarning() << failure << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Runs the prepared query and reads by position, so both callers must select the same six columns
// in this order. "found" is set either way and is the only key when no row came back.
EmployeeInfo employeeFromQuery(QSqlQuery &query)
{
    EmployeeInfo info;
    if (!query.exec() || !query.next()) {
        info.insert(QStringLiteral("found"), false);
        return info;
    }
    info.insert(QStringLiteral("found"), true);
    info.insert(QStringLiteral("id"), query.value(0).toInt());
    info.insert(QStringLiteral("full_name"), query.value(1).toString());
    info.insert(QStringLiteral("prefix"), query.value(2).toString());
    // The hash is handed out here for checking a login; getEmployees leaves it out of its list.
    info.insert(QStringLiteral("pass_hash"), query.value(3).toString());
    info.insert(QStringLiteral("created_at"), query.value(4).toString());
    info.insert(QStringLiteral("active"), query.value(5).toInt() == 1);
    return info;
}

} // namespace

// Stores the text as given, so the caller has to hash the password first.
bool DatabaseManager::updateEmployeePassword(int id, const QString &passHash)
{
    return changeEmployee(m_db,
                          QStringLiteral("UPDATE employees SET pass_hash = :value WHERE id = :id"),
                          passHash, id, "updateEmployeePassword failed:");
}

// Names are not unique in the table, so a name already in use is accepted; getEmployeeByName then
// finds just one of the two.
bool DatabaseManager::updateEmployeeName(int id, const QString &fullName)
{
    return changeEmployee(m_db,
                          QStringLiteral("UPDATE employees SET full_name = :value WHERE id = :id"),
                          fullName, id, "updateEmployeeName failed:");
}

// Removes the row itself. Revenue records keep the old id, and exportRevenueToCSV then shows an
// empty name for them because of its LEFT JOIN.
bool DatabaseManager::deleteEmployee(int id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM employees WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qWarning() << "deleteEmployee failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Meant as a check before createEmployee. A failed read answers false, but the UNIQUE column still
// stops a duplicate on insert.
bool DatabaseManager::employeePrefixExists(const QString &prefix)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM employees WHERE prefix = :prefix"));
    query.bindValue(QStringLiteral(":prefix"), prefix.toUpper());
    if (!query.exec() || !query.next())
        return false;
    return query.value(0).toInt() >= 1;
}

// Inactive employees are returned as well; the "active" key tells them apart.
EmployeeInfo DatabaseManager::getEmployeeById(int id)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("SELECT id, full_name, prefix, pass_hash, created_at, active FROM employees "
                       "WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    return employeeFromQuery(query);
}

// Matches the full name exactly, case included. LIMIT 1 without an order leaves open which of
// several equal names is returned.
EmployeeInfo DatabaseManager::getEmployeeByName(const QString &fullName)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("SELECT id, full_name, prefix, pass_hash, created_at, active FROM employees "
                       "WHERE full_name = :full_name LIMIT 1"));
    query.bindValue(QStringLiteral(":full_name"), fullName);
    return employeeFromQuery(query);
}

// Lists active and inactive employees in the order they were created, since ids grow. A failed
// read is logged and gives an empty list.
QVariantList DatabaseManager::getEmployees()
{
    QVariantList rows;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral(
            "SELECT id, full_name, prefix, created_at, active FROM employees ORDER BY id ASC"))) {
        qWarning() << "getEmployees failed:" << query.lastError().text();
        return rows;
    }
    while (query.next()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), query.value(0).toInt());
        row.insert(QStringLiteral("full_name"), query.value(1).toString());
        row.insert(QStringLiteral("prefix"), query.value(2).toString());
        row.insert(QStringLiteral("created_at"), query.value(3).toString());
        row.insert(QStringLiteral("active"), query.value(4).toInt() == 1);
        rows.append(row);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Revenue

bool DatabaseManager::logRevenueRecord(const RevenueRecord &record)
{
    // Writes one line of the revenue log. The amounts are stored as given; no sum or change is
    // worked out here.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO revenue_records (event_id, event_name, session_id, recorded_at, "
        "print_count, amount_required, cash_received, transfer_amount, change_amount, "
        "payment_method, employee_id, shift, source, received_amount, note) "
        "VALUES (:event_id, :event_name, :session_id, :recorded_at, :print_count, "
        ":amount_required, :cash_received, :transfer_amount, :change_amount, "
        ":payment_method, :employee_id, :shift, :source, :received_amount, :note)"));
    query.bindValue(QStringLiteral(":event_id"), record.eventId);
    query.bindValue(QStringLiteral(":event_name"), orEmpty(record.eventName));
    query.bindValue(QStringLiteral(":session_id"), record.sessionId);
    // A record may bring its own time, for money booked later than it was taken; without one, the
    // present time is used.
    query.bindValue(QStringLiteral(":recorded_at"),
                    record.recordedAt.isEmpty() ? nowIso() : record.recordedAt);
    query.bindValue(QStringLiteral(":print_count"), record.printCount);
    query.bindValue(QStringLiteral(":amount_required"), record.amountRequired);
    query.bindValue(QStringLiteral(":cash_received"), record.cashReceived);
    query.bindValue(QStringLiteral(":transfer_amount"), record.transferAmount);
    query.bindValue(QStringLiteral(":change_amount"), record.changeAmount);
    query.bindValue(QStringLiteral(":payment_method"), orEmpty(record.paymentMethod));
    query.bindValue(QStringLiteral(":employee_id"), record.employeeId);
    query.bindValue(QStringLiteral(":shift"), orEmpty(record.shift));
    // An empty source becomes 'session', the same value as the column's default, so such rows are
    // not read as reprints by the export.
    query.bindValue(QStringLiteral(":source"),
                    record.source.isEmpty() ? QStringLiteral("session") : record.source);
    query.bindValue(QStringLiteral(":received_amount"), record.receivedAmount);
    query.bindValue(QStringLiteral(":note"), orEmpty(record.note));
    if (!query.exec()) {
        qWarning() << "logRevenueRecord failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// Empties the log for all employees at once. An already empty log also gives true.
bool DatabaseManager::clearRevenueRecords()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("DELETE FROM revenue_records"))) {
        qWarning() << "clearRevenueRecords failed:" << query.lastError().text();
        return false;
    }
    return true;
}

RevenueSummary DatabaseManager::getRevenueSummary(int employeeId)
{
    // Sums are 64-bit: a busy booth passes 2^31 dong in its log.
    static const char *const keys[] = {"record_count",   "total_revenue", "total_cash",
                                       "total_transfer", "total_change",  "total_received"};
    // Filled with zeros first, so the six keys are there even when the read fails. Zeros therefore
    // do not prove that the log is empty.
    RevenueSummary summary;
    for (const char *key : keys)
        summary.insert(QLatin1String(key), qlonglong(0));

    QSqlQuery query(m_db);
    // The columns must stay in the order of keys, as the loop below pairs them by position. SUM
    // over no rows is NULL, hence the COALESCE to 0.
    query.prepare(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(amount_required), 0), "
                       "COALESCE(SUM(cash_received), 0), COALESCE(SUM(transfer_amount), 0), "
                       "COALESCE(SUM(change_amount), 0), COALESCE(SUM(received_amount), 0) "
                       "FROM revenue_records%1")
            .arg(employeeId >= 0 ? QStringLiteral(" WHERE employee_id = :employee_id")
                                 : QString()));
    // A negative id means the whole log; 0 selects the records stored under employee 0.
    if (employeeId >= 0)
        query.bindValue(QStringLiteral(":employee_id"), employeeId);
    if (!query.exec() || !query.next())
        return summary;
    for (int i = 0; i < 6; ++i)
        summary.insert(QLatin1String(keys[i]), query.value(i).toLongLong());
    return summary;
}

QVariantList DatabaseManager::getRevenueRecords(const QString &sortBy, int employeeId)
{
    // sortBy just chooses among fixed texts, so it never enters the SQL itself, and an unknown
    // word means newest first. Time and id follow in each case, so rows with equal amounts keep a
    // steady order.
    QString order = QStringLiteral("recorded_at DESC, id DESC");
    if (sortBy == QLatin1String("cash"))
        order = QStringLiteral("cash_received DESC, recorded_at DESC, id DESC");
    else if (sortBy == QLatin1String("transfer"))
        order = QStringLiteral("transfer_amount DESC, recorded_at DESC, id DESC");

    QVariantList rows;
    QSqlQuery query(m_db);
    // The condition and the order are put in together by one arg call; the employee's id stays
    // bound.
    query.prepare(
        QStringLiteral("SELECT id, event_id, event_name, session_id, recorded_at, print_count, "
                       "amount_required, cash_received, transfer_amount, change_amount, "
                       "payment_method, employee_id, shift, source, received_amount, note "
                       "FROM revenue_records%1 ORDER BY %2")
            .arg(employeeId >= 0 ? QStringLiteral(" WHERE employee_id = :employee_id") : QString(),
                 order));
    if (employeeId >= 0)
        query.bindValue(QStringLiteral(":employee_id"), employeeId);
    if (!query.exec()) {
        qWarning() << "getRevenueRecords failed:" << query.lastError().text();
        return rows;
    }
    // The two lists name columns of the SELECT, and the names serve as keys of the row map too. A
    // column added to the SELECT appears in the result once it is in one of them.
    static const char *const integers[] = {"id",
                                           "event_id",
                                           "print_count",
                                           "amount_required",
                                           "cash_received",
                                           "transfer_amount",
                                           "change_amount",
                                           "employee_id",
                                           "received_amount"};
    static const char *const texts[] = {"event_name", "session_id", "recorded_at", "payment_method",
                                        "shift",      "source",     "note"};
    while (query.next()) {
        QVariantMap row;
        for (const char *column : integers)
            row.insert(QLatin1String(column), query.value(QLatin1String(column)).toInt());
        // A NULL cell, such as a record without a session, becomes empty text.
        for (const char *column : texts) {
            const QVariant value = query.value(QLatin1String(column));
            row.insert(QLatin1String(column),
                       value.isNull() ? QString(QLatin1String("")) : value.toString());
        }
        rows.append(row);
    }
    return rows;
}

bool DatabaseManager::exportRevenueToCSV(const QString &filePath)
{
    // LEFT JOIN keeps the records whose employee_id has no match, 0 for instance; an inner join
    // would drop their money from the export. The joined name is then NULL and COALESCE makes it
    // empty.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral(
            "SELECT r.event_name, r.session_id, r.recorded_at, "
            "COALESCE(e.full_name, '') AS employee_name, r.shift, r.source, r.print_count, "
            "r.amount_required, r.cash_received, r.transfer_amount, r.received_amount, "
            "r.change_amount, r.payment_method, r.note "
            "FROM revenue_records r LEFT JOIN employees e ON e.id = r.employee_id "
            "ORDER BY r.recorded_at DESC, r.id DESC"))) {
        qWarning() << "exportRevenueToCSV query failed:" << query.lastError().text();
        return false;
    }

    const QString crlf = QStringLiteral("\r\n");
    // Fifteen headings, matched by the fifteen cells built for each row; the two have to be
    // changed together.
    QString text =
        QStringLiteral("Sự Kiện,Session,Thời Gian,Nhân Viên,Ca,Loại,Số Ảnh In,Tiền Cần TT,Tiền Mặt,"
                       "Chuyển Khoản,Voucher,Thực Nhận,Tiền Thừa,Phương Thức,Ghi Chú");
    text += crlf;
    while (query.next()) {
        const auto quoted = [&query](int column) {
            return csvQuote(query.value(column).toString());
        };
        // Read as 64-bit and written without quotes, so spreadsheets take the cell as a number.
        const auto number = [&query](int column) {
            return QString::number(query.value(column).toLongLong());
        };
        // Columns 5 and 12 are source and payment_method in the SELECT. Any source other than
        // "reprint" is exported as a new session.
        const bool reprint = query.value(5).toString() == QLatin1String("reprint");
        const bool voucher = query.value(12).toString() == QLatin1String("voucher");
        // The query has 14 columns and the file 15, because received_amount is used twice. A
        // voucher record of 50000 shows 50000 under both voucher and received; a cash record of
        // 50000 shows 0 and 50000.
        const QStringList cells = {
            quoted(0),
            quoted(1),
            quoted(2),
            quoted(3),
            quoted(4),
            csvQuote(reprint ? QStringLiteral("In lại") : QStringLiteral("Phiên mới")),
            number(6),
            number(7),
            number(8),
            number(9),
            voucher ? number(10) : QStringLiteral("0"),
            number(10),
            number(11),
            quoted(12),
            quoted(13),
        };
        text += cells.join(QLatin1Char(',')) + crlf;
    }
    // The three bytes in front are the UTF-8 mark. Spreadsheet programs may otherwise read the
    // Vietnamese text in a local code page.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();

    // Written aside and renamed into place, so a failed export never leaves a
    // half file and never damages an earlier export at the same path.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "exportRevenueToCSV: cannot open file:" << filePath;
        return false;
    }
    // A short write counts as a failure too. cancelWriting then discards the temporary file.
    if (file.write(bytes) != bytes.size()) {
        qWarning() << "exportRevenueToCSV: write failed:" << filePath << file.errorString();
        file.cancelWriting();
        return false;
    }
    // This is where the file takes its final name, so an error here leaves the earlier export in
    // place.
    if (!file.commit()) {
        qWarning() << "exportRevenueToCSV: write failed:" << filePath << file.errorString();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// User accounts

bool DatabaseManager::registerUser(const QString &fullName, const QString &phone,
                                   const QString &passwordHash)
{
    // The phone number is the account's key: a second account with the same number breaks the
    // UNIQUE rule and gives false. The password arrives already hashed.
    QSqlQuery query(m_db);
    // Checked apart from exec, so the log shows whether the statement did not fit the table or the
    // values were refused.
    if (!query.prepare(
            QStringLiteral("INSERT INTO users (full_name, phone, password_hash, created_at) "
                           "VALUES (?, ?, ?, ?)"))) {
        qCCritical(StorageLog::db) << "registerUser PREPARE failed:" << query.lastError().text();
        return false;
    }
    // Bound by position, so the order has to follow the column list: name, phone, hash, time.
    // last_login is left NULL until updateLastLogin.
    query.addBindValue(fullName);
    query.addBindValue(phone);
    query.addBindValue(passwordHash);
    query.addBindValue(nowIso());
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        qCCritical(StorageLog::db)
            << "registerUser EXEC failed:" << error.text() << "| driverText:" << error.driverText()
            << "| nativeCode:" << error.nativeErrorCode();
        return false;
    }
    qCCritical(StorageLog::db) << "registerUser OK — phone:" << phone << "name:" << fullName;
    return true;
}

// At most one row can match, as phone is unique. The record is filled just when the result is
// true, and it includes the password hash.
bool DatabaseManager::getUserByPhone(const QString &phone, UserRecord &record)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT id, full_name, phone, password_hash, created_at, last_login FROM users "
        "WHERE phone = :phone"));
    query.bindValue(QStringLiteral(":phone"), phone);
    return fillUser(query, record);
}

// Full names may repeat, and LIMIT 1 then returns one of the matches without saying which; the
// phone number is the exact key.
bool DatabaseManager::getUserByName(const QString &fullName, UserRecord &record)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "SELECT id, full_name, phone, password_hash, created_at, last_login FROM users "
        "WHERE full_name = :full_name LIMIT 1"));
    query.bindValue(QStringLiteral(":full_name"), fullName);
    return fillUser(query, record);
}

// True means that the statement ran, even if no user has this number. Failures are not logged
// here.
bool DatabaseManager::updateLastLogin(const QString &phone)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE users SET last_login = :last_login WHERE phone = :phone"));
    query.bindValue(QStringLiteral(":last_login"), nowIso());
    query.bindValue(QStringLiteral(":phone"), phone);
    return query.exec();
}

// A failed read also answers false; registerUser still refuses a duplicate through the UNIQUE
// column.
bool DatabaseManager::userExists(const QString &phone)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM users WHERE phone = :phone"));
    query.bindValue(QStringLiteral(":phone"), phone);
    if (!query.exec() || !query.next())
        return false;
    return query.value(0).toInt() >= 1;
}

bool DatabaseManager::savePrinterSettings(const PrinterSettingsRecord &record, QString *error)
{
    // Keeps one row per event: the old row is removed and a new one inserted, so its id changes
    // while the event_id stays the key to look for.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO printer_settings (event_id, printer_name, print_copies, "
        "print_mode, resolution, cut_mode) VALUES (:event_id, :printer, :copies, :mode, "
        ":resolution, :cut_mode)"));
    query.bindValue(QStringLiteral(":event_id"), record.eventId);
    query.bindValue(QStringLiteral(":printer"), record.printerName);
    query.bindValue(QStringLiteral(":copies"), record.printCopies);
    query.bindValue(QStringLiteral(":mode"), record.printMode);
    query.bindValue(QStringLiteral(":resolution"), record.resolution);
    query.bindValue(QStringLiteral(":cut_mode"), record.cutMode ? 1 : 0);
    if (!query.exec()) {
        // The error text goes to the caller instead of the log, and the pointer may be null.
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

// Two answers in one: the return value tells whether the read worked, and found whether the event
// has a row. True with found false means that defaults apply, and the record is then untouched.
bool DatabaseManager::loadPrinterSettings(int eventId, PrinterSettingsRecord *record, bool *found,
                                          QString *error)
{
    *found = false;
    // found and record are written without a test and must be valid pointers; error may be null.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM printer_settings WHERE event_id = :event_id"));
    query.bindValue(QStringLiteral(":event_id"), eventId);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (!query.next())
        return true;
    *found = true;
    record->eventId = eventId;
    record->printerName = query.value(QStringLiteral("printer_name")).toString();
    record->printCopies = query.value(QStringLiteral("print_copies")).toInt();
    record->printMode = query.value(QStringLiteral("print_mode")).toString();
    record->resolution = query.value(QStringLiteral("resolution")).toString();
    // Just the stored value 1 reads as true, which fits savePrinterSettings, as it writes 0 or 1.
    record->cutMode = query.value(QStringLiteral("cut_mode")).toInt() == 1;
    return true;
}

// ---------------------------------------------------------------------------
// Session saves in progress

namespace {

// The paths come back from the JSON text written by recordSessionSave. Text that is not a JSON
// array gives an empty list and no error.
SessionSaveRecord sessionSaveFromQuery(const QSqlQuery &query)
{
    SessionSaveRecord record;
    record.sessionId = query.value(QStringLiteral("session_id")).toString();
    record.eventId = query.value(QStringLiteral("event_id")).toInt();
    record.hwid = query.value(QStringLiteral("hwid")).toString();
    const QJsonArray paths =
        QJsonDocument::fromJson(query.value(QStringLiteral("file_paths")).toString().toUtf8())
            .array();
    for (const QJsonValue &path : paths)
        record.filePaths << path.toString();
    record.startedAt = query.value(QStringLiteral("started_at")).toString();
    return record;
}

} // namespace

// Notes that the files of a session are about to be saved, so that an interrupted save can be
// found with getSessionSaves after a restart. dropSessionSave removes the note once it is done.
bool DatabaseManager::recordSessionSave(const SessionSaveRecord &record)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO session_saves (session_id, event_id, hwid, file_paths, started_at) "
        "VALUES (:session_id, :event_id, :hwid, :file_paths, :started_at)"));
    query.bindValue(QStringLiteral(":session_id"), record.sessionId);
    query.bindValue(QStringLiteral(":event_id"), record.eventId);
    query.bindValue(QStringLiteral(":hwid"), record.hwid);
    // JSON keeps each path whole, whatever commas, quotes or line breaks it contains, which a list
    // joined by a separator would not.
    query.bindValue(QStringLiteral(":file_paths"),
                    QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(record.filePaths))
                                          .toJson(QJsonDocument::Compact)));
    // A record read earlier and saved again keeps its first start time.
    query.bindValue(QStringLiteral(":started_at"),
                    record.startedAt.isEmpty() ? nowIso() : record.startedAt);
    if (!query.exec()) {
        qCritical() << "Failed to record the session save:" << query.lastError().text();
        return false;
    }
    return true;
}

// True also when nothing was noted for the session, so it can be called twice without harm.
bool DatabaseManager::dropSessionSave(const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM session_saves WHERE session_id = :session_id"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec()) {
        qCritical() << "Failed to drop the session save:" << query.lastError().text();
        return false;
    }
    return true;
}

// No entry and a failed read both return a default-made record, so the caller has to test the
// session id in it.
SessionSaveRecord DatabaseManager::getSessionSave(const QString &sessionId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM session_saves WHERE session_id = :session_id"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!query.exec() || !query.next())
        return SessionSaveRecord();
    return sessionSaveFromQuery(query);
}

// Oldest first, with the session id deciding between saves begun in the same second. ok tells an
// empty table from a failed read.
QList<SessionSaveRecord> DatabaseManager::getSessionSaves(bool *ok)
{
    QList<SessionSaveRecord> records;
    QSqlQuery query(m_db);
    const bool read =
        query.exec(QStringLiteral("SELECT * FROM session_saves ORDER BY started_at, session_id"));
    if (ok)
        *ok = read;
    if (!read) {
        qCritical() << "Failed to read the session saves:" << query.lastError().text();
        return records;
    }
    while (query.next())
        records << sessionSaveFromQuery(query);
    return records;
}

// ---------------------------------------------------------------------------
// Guest visits

bool DatabaseManager::createVisitTables()
{
    // The four tables belong together by visit_id: a visit has orders, an order may have payment
    // references, and notes record the money credited. reference is a primary key, so one
    // reference cannot be given to two orders.
    static const char *const creates[] = {
        "CREATE TABLE IF NOT EXISTS guest_visits ("
        "visit_id TEXT PRIMARY KEY, event_id INTEGER DEFAULT 0, event_name TEXT DEFAULT '', "
        "opened_at TEXT NOT NULL, closed_at TEXT, status TEXT NOT NULL DEFAULT 'open')",
        "CREATE TABLE IF NOT EXISTS visit_orders ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, visit_id TEXT NOT NULL, "
        "source TEXT NOT NULL DEFAULT 'session', copies INTEGER DEFAULT 0, "
        "amount_due INTEGER DEFAULT 0, voucher_code TEXT DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'open', created_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS payment_references ("
        "reference TEXT PRIMARY KEY, visit_id TEXT NOT NULL, order_id INTEGER NOT NULL, "
        "amount INTEGER DEFAULT 0, issued_at TEXT NOT NULL, "
        "status TEXT NOT NULL DEFAULT 'waiting')",
        "CREATE TABLE IF NOT EXISTS visit_notes ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, visit_id TEXT NOT NULL, "
        "order_id INTEGER DEFAULT 0, amount INTEGER NOT NULL, "
        "kind TEXT NOT NULL DEFAULT 'order', credited_at TEXT NOT NULL, booked INTEGER DEFAULT 0)",
    };
    QSqlQuery query(m_db);
    for (const char *statement : creates) {
        // All four are needed, so the first failure ends the start. IF NOT EXISTS makes this a
        // quick pass on later starts.
        if (!query.exec(QLatin1String(statement))) {
            qCritical() << "Failed to create a guest visit table:" << query.lastError().text();
            return false;
        }
    }
    return true;
}

namespace {

// The visit tables use UTC, unlike nowIso. The text ends in Z and is not shifted by clock changes,
// so times of this kind compare correctly as text.
QString utcNowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The keys are the column names of the SELECT, so a renamed column changes what callers look up.
// NULL cells stay null values in the map.
QVariantMap rowToMap(const QSqlQuery &query)
{
    QVariantMap map;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        map.insert(record.fieldName(i), query.value(i));
    return map;
}

} // namespace

// Starts a visit or takes up an earlier one: a known id is set back to open and its closing time
// cleared, while its event and opening time stay as first stored.
bool DatabaseManager::openVisit(const QString &visitId, int eventId, const QString &eventName)
{
    if (visitId.isEmpty())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO guest_visits (visit_id, event_id, event_name, opened_at, status) "
        "VALUES (:id, :event_id, :event_name, :at, 'open') "
        "ON CONFLICT(visit_id) DO UPDATE SET status = 'open', closed_at = NULL"));
    query.bindValue(QStringLiteral(":id"), visitId);
    query.bindValue(QStringLiteral(":event_id"), eventId);
    query.bindValue(QStringLiteral(":event_name"), orEmpty(eventName));
    query.bindValue(QStringLiteral(":at"), utcNowIso());
    if (!query.exec()) {
        qWarning() << "openVisit failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// Closing again just moves the time. An unknown id changes nothing and still gives true.
bool DatabaseManager::closeVisit(const QString &visitId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE guest_visits SET status = 'closed', closed_at = :at "
                                 "WHERE visit_id = :id"));
    query.bindValue(QStringLiteral(":at"), utcNowIso());
    query.bindValue(QStringLiteral(":id"), visitId);
    if (!query.exec()) {
        qWarning() << "closeVisit failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// Visits still open after a restart are those a stop has cut short. They come oldest first, and a
// failed read is logged and gives an empty list.
QStringList DatabaseManager::openVisitIds()
{
    QStringList ids;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral(
            "SELECT visit_id FROM guest_visits WHERE status = 'open' ORDER BY opened_at"))) {
        qWarning() << "openVisitIds failed:" << query.lastError().text();
        return ids;
    }
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

// An empty map means no such visit or a failed read. The keys are visit_id, event_id, event_name
// and status.
QVariantMap DatabaseManager::visitInfo(const QString &visitId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT visit_id, event_id, event_name, status "
                                 "FROM guest_visits WHERE visit_id = :id"));
    query.bindValue(QStringLiteral(":id"), visitId);
    if (!query.exec() || !query.next())
        return QVariantMap();
    return rowToMap(query);
}

// Returns the new order's id, or -1 on failure. The order starts as 'open' with no voucher code,
// which updateVisitOrder may set later.
int DatabaseManager::addVisitOrder(const QString &visitId, const QString &source, int copies,
                                   int amountDue)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO visit_orders (visit_id, source, copies, amount_due, status, created_at) "
        "VALUES (:visit_id, :source, :copies, :amount_due, 'open', :at)"));
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    query.bindValue(QStringLiteral(":source"),
                    source.isEmpty() ? QStringLiteral("session") : source);
    query.bindValue(QStringLiteral(":copies"), copies);
    query.bindValue(QStringLiteral(":amount_due"), amountDue);
    query.bindValue(QStringLiteral(":at"), utcNowIso());
    if (!query.exec()) {
        qWarning() << "addVisitOrder failed:" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Replaces the three values together, so the caller has to pass the current voucher code even when
// it changes just the amount; an empty one clears it.
bool DatabaseManager::updateVisitOrder(int orderId, int copies, int amountDue,
                                       const QString &voucherCode)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE visit_orders SET copies = :copies, "
                                 "amount_due = :amount_due, voucher_code = :code WHERE id = :id"));
    query.bindValue(QStringLiteral(":copies"), copies);
    query.bindValue(QStringLiteral(":amount_due"), amountDue);
    query.bindValue(QStringLiteral(":code"), orEmpty(voucherCode));
    query.bindValue(QStringLiteral(":id"), orderId);
    if (!query.exec()) {
        qWarning() << "updateVisitOrder failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Stores any text as the status without checking it, and it has to match the word later given to
// visitOrders. False when the order does not exist.
bool DatabaseManager::setVisitOrderStatus(int orderId, const QString &status)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE visit_orders SET status = :status WHERE id = :id"));
    query.bindValue(QStringLiteral(":status"), status);
    query.bindValue(QStringLiteral(":id"), orderId);
    if (!query.exec()) {
        qWarning() << "setVisitOrderStatus failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Gives the same columns as visitOrders, so callers can treat one order and an entry of the list
// alike. An empty map means not found.
QVariantMap DatabaseManager::visitOrder(int orderId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id, visit_id, source, copies, amount_due, voucher_code, "
                                 "status FROM visit_orders WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), orderId);
    if (!query.exec() || !query.next())
        return QVariantMap();
    return rowToMap(query);
}

// Lists the orders of one visit in a given state, in the order they were added. A failed read
// looks like no orders apart from the warning in the log.
QVariantList DatabaseManager::visitOrders(const QString &visitId, const QString &status)
{
    QVariantList orders;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id, visit_id, source, copies, amount_due, voucher_code, "
                                 "status FROM visit_orders WHERE visit_id = :visit_id "
                                 "AND status = :status ORDER BY id"));
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    query.bindValue(QStringLiteral(":status"), status);
    if (!query.exec()) {
        qWarning() << "visitOrders failed:" << query.lastError().text();
        return orders;
    }
    while (query.next())
        orders << rowToMap(query);
    return orders;
}

// Ties a payment reference to a visit and an order before the guest is asked to pay. A reference
// already known is not overwritten and gives false, so the caller has to choose another.
bool DatabaseManager::addPaymentReference(const QString &reference, const QString &visitId,
                                          int orderId, int amount, const QDateTime &issuedAtUtc)
{
    if (reference.isEmpty())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO payment_references "
        "(reference, visit_id, order_id, amount, issued_at, status) "
        "VALUES (:reference, :visit_id, :order_id, :amount, :issued_at, 'waiting')"));
    query.bindValue(QStringLiteral(":reference"), reference);
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    query.bindValue(QStringLiteral(":order_id"), orderId);
    query.bindValue(QStringLiteral(":amount"), amount);
    // Converted to UTC whatever zone the caller used, because waitingPaymentReferences compares
    // these texts letter by letter.
    query.bindValue(QStringLiteral(":issued_at"), issuedAtUtc.toUTC().toString(Qt::ISODate));
    if (!query.exec()) {
        qWarning() << "addPaymentReference failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// A failed read answers true: a reference counts as free just when the database has confirmed it.
bool DatabaseManager::paymentReferenceKnown(const QString &reference)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("SELECT COUNT(*) FROM payment_references WHERE reference = :reference"));
    query.bindValue(QStringLiteral(":reference"), reference);
    if (!query.exec() || !query.next())
        return true;
    return query.value(0).toInt() > 0;
}

// Finds out which visit and order a reference was issued for. An empty map covers an unknown
// reference and a failed read.
QVariantMap DatabaseManager::paymentReference(const QString &reference)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT reference, visit_id, order_id, amount, issued_at, status "
                                 "FROM payment_references WHERE reference = :reference"));
    query.bindValue(QStringLiteral(":reference"), reference);
    if (!query.exec() || !query.next())
        return QVariantMap();
    return rowToMap(query);
}

// The start time is included in the range. Comparing as text works because both sides are UTC in
// the same fixed format.
QVariantList DatabaseManager::waitingPaymentReferences(const QDateTime &sinceUtc)
{
    QVariantList references;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT reference, visit_id, order_id, amount, issued_at, status "
                                 "FROM payment_references WHERE status = 'waiting' "
                                 "AND issued_at >= :since ORDER BY issued_at"));
    query.bindValue(QStringLiteral(":since"), sinceUtc.toUTC().toString(Qt::ISODate));
    if (!query.exec()) {
        qWarning() << "waitingPaymentReferences failed:" << query.lastError().text();
        return references;
    }
    while (query.next())
        references << rowToMap(query);
    return references;
}

// Moving a reference away from 'waiting' takes it out of waitingPaymentReferences. False means
// that the reference is not known or the statement failed.
bool DatabaseManager::setPaymentReferenceStatus(const QString &reference, const QString &status)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "UPDATE payment_references SET status = :status WHERE reference = :reference"));
    query.bindValue(QStringLiteral(":status"), status);
    query.bindValue(QStringLiteral(":reference"), reference);
    if (!query.exec()) {
        qWarning() << "setPaymentReferenceStatus failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Notes money credited to a visit as not yet booked. unbookedVisitNotes sums such notes and
// markVisitNotesBooked settles them, so the amount survives a stop in between.
int DatabaseManager::recordVisitNote(const QString &visitId, int orderId, int amount,
                                     const QString &kind)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO visit_notes (visit_id, order_id, amount, kind, credited_at, booked) "
        "VALUES (:visit_id, :order_id, :amount, :kind, :at, 0)"));
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    query.bindValue(QStringLiteral(":order_id"), orderId);
    query.bindValue(QStringLiteral(":amount"), amount);
    query.bindValue(QStringLiteral(":kind"), kind);
    query.bindValue(QStringLiteral(":at"), utcNowIso());
    if (!query.exec()) {
        qWarning() << "recordVisitNote failed:" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Sums what is credited but not booked. An empty kind means all kinds: with 30000 of one kind and
// 20000 of another the result is 50000, and naming the first gives 30000. A failed read gives 0
// and a warning.
int DatabaseManager::unbookedVisitNotes(const QString &visitId, const QString &kind)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM visit_notes "
                                 "WHERE visit_id = :visit_id AND booked = 0 "
                                 "AND (:kind = '' OR kind = :kind2)"));
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    // orEmpty matters here: a bound NULL would make the test for '' unknown, and the sum would be
    // 0 instead of the total.
    query.bindValue(QStringLiteral(":kind"), orEmpty(kind));
    query.bindValue(QStringLiteral(":kind2"), orEmpty(kind));
    if (!query.exec() || !query.next()) {
        qWarning() << "unbookedVisitNotes failed:" << query.lastError().text();
        return 0;
    }
    return query.value(0).toInt();
}

// Settles all open notes of the visit, whatever their kind. A note added after the sum was read
// would be settled too, so the sum, the booking and this call belong in one transaction.
bool DatabaseManager::markVisitNotesBooked(const QString &visitId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "UPDATE visit_notes SET booked = 1 WHERE visit_id = :visit_id AND booked = 0"));
    query.bindValue(QStringLiteral(":visit_id"), visitId);
    if (!query.exec()) {
        qWarning() << "markVisitNotesBooked failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// Holds are stored under a session id, and the visit's id is what is matched against it. It
// removes the visit's holds on all codes at once and returns how many there were.
int DatabaseManager::releaseVoucherHoldsOf(const QString &visitId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM voucher_reservations WHERE session_id = :id"));
    query.bindValue(QStringLiteral(":id"), visitId);
    if (!query.exec()) {
        qWarning() << "releaseVoucherHoldsOf failed:" << query.lastError().text();
        return 0;
    }
    return query.numRowsAffected();
}

// Finds the transfer that paid a reference. Several transfers may carry the same one, and the
// earliest claimed is returned; an empty map means none.
QVariantMap DatabaseManager::transferClaim(const QString &reference)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT transaction_id, amount FROM used_transfers "
                                 "WHERE reference = :reference ORDER BY used_at LIMIT 1"));
    query.bindValue(QStringLiteral(":reference"), reference);
    if (!query.exec() || !query.next())
        return QVariantMap();
    return rowToMap(query);
}

// ---------------------------------------------------------------------------
// Prints and their outcomes

bool DatabaseManager::createPrintTables()
{
    // print_records follows each job from 'sent' to its outcome, and print_notices holds the
    // messages that staff have to dismiss. An empty text in settled_at or dismissed_at means "not
    // yet", which spares the queries a test for NULL.
    QSqlQuery query(m_db);
    static const char *const creates[] = {
        "CREATE TABLE IF NOT EXISTS print_records ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL DEFAULT '', "
        "event_id INTEGER NOT NULL DEFAULT 0, job_id INTEGER NOT NULL DEFAULT 0, "
        "path TEXT NOT NULL DEFAULT '', pages INTEGER NOT NULL DEFAULT 0, "
        "pages_printed INTEGER NOT NULL DEFAULT 0, paid INTEGER NOT NULL DEFAULT 0, "
        "state TEXT NOT NULL, message TEXT NOT NULL DEFAULT '', sent_at TEXT NOT NULL, "
        "settled_at TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS print_records_state ON print_records (state)",
        "CREATE TABLE IF NOT EXISTS print_notices ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL DEFAULT '', "
        "print_id INTEGER NOT NULL DEFAULT 0, pages INTEGER NOT NULL DEFAULT 0, "
        "failed_at TEXT NOT NULL, text TEXT NOT NULL, dismissed_at TEXT NOT NULL DEFAULT '', "
        "dismissed_by TEXT NOT NULL DEFAULT '')",
    };
    for (const char *statement : creates) {
        // The index statement runs in the same loop and comes after its table, which it needs.
        if (!query.exec(QLatin1String(statement))) {
            qCritical() << "Failed to create the print tables:" << query.lastError().text();
            return false;
        }
    }
    return true;
}

namespace {

// Expects a query that has been run already and reads it to the end. An error while reading ends
// the list early without being reported.
QList<QVariantMap> rowsOf(QSqlQuery &query)
{
    QList<QVariantMap> rows;
    while (query.next())
        rows.append(rowToMap(query));
    return rows;
}

} // namespace

int DatabaseManager::addPrintRecord(const QString &sessionId, int eventId, int jobId,
                                    const QString &path, int pages, bool paid)
{
    // Begins a record in the state 'sent', with no pages printed and no settling time. The
    // returned id is needed for later updates; -1 means that nothing was stored.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO print_records (session_id, event_id, job_id, path, pages, paid, state, "
        "sent_at) VALUES (:session, :event, :job, :path, :pages, :paid, 'sent', :at)"));
    query.bindValue(QStringLiteral(":session"), sessionId);
    query.bindValue(QStringLiteral(":event"), eventId);
    query.bindValue(QStringLiteral(":job"), jobId);
    query.bindValue(QStringLiteral(":path"), path);
    query.bindValue(QStringLiteral(":pages"), pages);
    query.bindValue(QStringLiteral(":paid"), paid ? 1 : 0);
    query.bindValue(QStringLiteral(":at"), nowIso());
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "addPrintRecord failed:" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Moves a print to a new state together with its page count and message, overwriting the earlier
// ones.
bool DatabaseManager::updatePrintRecord(int id, const QString &state, int pagesPrinted,
                                        const QString &message)
{
    // These two states mean that the outcome is still unknown. openPrintRecords names the same two
    // in its SQL, so a new open state has to be added in both places.
    const bool open = state == QLatin1String("sent") || state == QLatin1String("searching");
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE print_records SET state = :state, pages_printed = "
                                 ":printed, message = :message, settled_at = :at WHERE id = :id"));
    query.bindValue(QStringLiteral(":state"), state);
    query.bindValue(QStringLiteral(":printed"), pagesPrinted);
    query.bindValue(QStringLiteral(":message"), message);
    // Cleared while the print is open, so one that goes back to 'searching' loses its earlier
    // settling time.
    query.bindValue(QStringLiteral(":at"), open ? QString(QLatin1String("")) : nowIso());
    query.bindValue(QStringLiteral(":id"), id);
    // A missing record counts as a failure too; the logged error text is then empty.
    if (!query.exec() || query.numRowsAffected() != 1) {
        qCWarning(StorageLog::db) << "updatePrintRecord failed for" << id << ":"
                                  << query.lastError().text();
        return false;
    }
    return true;
}

// Changes whom a print belongs to and whether it was paid, and leaves its state and page counts
// alone. An unknown id is not reported, unlike in updatePrintRecord.
bool DatabaseManager::setPrintRecordVisit(int id, const QString &sessionId, int eventId, bool paid)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE print_records SET session_id = :session, event_id = "
                                 ":event, paid = :paid WHERE id = :id"));
    query.bindValue(QStringLiteral(":session"), sessionId);
    query.bindValue(QStringLiteral(":event"), eventId);
    query.bindValue(QStringLiteral(":paid"), paid ? 1 : 0);
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "setPrintRecordVisit failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// The map has the table's columns as keys. It is empty for an unknown id and after a failed read,
// and just the latter is logged.
QVariantMap DatabaseManager::getPrintRecord(int id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM print_records WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "getPrintRecord failed:" << query.lastError().text();
        return {};
    }
    const QList<QVariantMap> rows = rowsOf(query);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Gives the prints whose outcome is still to be found, oldest first, so that following them can go
// on after a restart. The index on state keeps this quick as finished prints pile up.
QList<QVariantMap> DatabaseManager::openPrintRecords()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT * FROM print_records WHERE state IN ('sent', "
                                   "'searching') ORDER BY id"))) {
        qCWarning(StorageLog::db) << "openPrintRecords failed:" << query.lastError().text();
        return {};
    }
    return rowsOf(query);
}

// Adds a message about a failed print, open until dismissed. print_id refers to the print's record
// but is not checked against it.
int DatabaseManager::addPrintNotice(const QString &sessionId, int printId, int pages,
                                    const QString &text)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO print_notices (session_id, print_id, pages, "
                                 "failed_at, text) VALUES (:session, :print, :pages, :at, :text)"));
    query.bindValue(QStringLiteral(":session"), sessionId);
    query.bindValue(QStringLiteral(":print"), printId);
    query.bindValue(QStringLiteral(":pages"), pages);
    query.bindValue(QStringLiteral(":at"), nowIso());
    query.bindValue(QStringLiteral(":text"), text);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "addPrintNotice failed:" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toInt();
}

// Lists the notices nobody has dismissed, in the order they arose. The two dismissal columns are
// left out, as they are empty for these rows.
QList<QVariantMap> DatabaseManager::openPrintNotices()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT id, session_id, print_id, pages, failed_at, text FROM "
                                   "print_notices WHERE dismissed_at = '' ORDER BY id"))) {
        qCWarning(StorageLog::db) << "openPrintNotices failed:" << query.lastError().text();
        return {};
    }
    return rowsOf(query);
}

bool DatabaseManager::dismissPrintNotice(int id, const QString &dismissedBy)
{
    QSqlQuery query(m_db);
    // The condition on dismissed_at keeps the first dismissal: a second attempt matches no row,
    // gives false, and does not replace the name or the time.
    query.prepare(QStringLiteral("UPDATE print_notices SET dismissed_at = :at, dismissed_by = "
                                 ":by WHERE id = :id AND dismissed_at = ''"));
    query.bindValue(QStringLiteral(":at"), nowIso());
    query.bindValue(QStringLiteral(":by"), dismissedBy);
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCWarning(StorageLog::db) << "dismissPrintNotice failed:" << query.lastError().text();
        return false;
    }
    return query.numRowsAffected() == 1;
}
