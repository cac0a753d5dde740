#pragma once

#include "eventdata.h"
#include "photodata.h"
#include "printersettingsrecord.h"
#include "revenuerecord.h"
#include "sessionsaverecord.h"
#include "storagemaps.h"
#include "userrecord.h"

#include <QHash>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
class SettingsWriter;

// The one gateway to the booth's SQLite database (data/photobooth.db).
// It opens the file, creates and migrates the schema (current version 27),
// keeps the cached app-settings store and carries every query of the system.
//
// Threads: the connection belongs to the thread that called initialize() (the
// GUI thread) and every operation but getAppSetting() must run there.
// getAppSetting() may be called from any thread once the cache is loaded;
// the settings mutex guards the cache and its loaded flag. app_settings rows
// are written by a SettingsWriter thread through a connection of its own (the
// file is in write-ahead-log mode, so neither connection blocks the other's
// reads); it updates the cache after each commit.
class DatabaseManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSchemaVersion = 27;

    // Uses Qt's default connection.
    explicit DatabaseManager(QObject *parent = nullptr);
    // Uses a connection of the given name instead: for tools and tests that
    // need a second connection to the same file.
    explicit DatabaseManager(const QString &connectionName, QObject *parent = nullptr);
    ~DatabaseManager() override;

    // Opens the file and creates or migrates every table. False on failure,
    // also for a damaged, read-only or newer-than-known file (left untouched).
    bool initialize(const QString &path);

    // ---- app settings (cached) ----
    // The stored value, or the default of the settings table (appsettingkeys.h)
    // when the key is not stored; a key not in the table is warned about and
    // has the default "". *ok is false when the settings could not be read: the default
    // then stands for nothing and must not be trusted (a PIN check must refuse).
    QString getAppSetting(const QString &key, bool *ok = nullptr);
    // The stored value, or defaultValue when the key is not stored. Only for a
    // value that is not a default but a marker (telling "absent" apart from any
    // stored text); a setting's default lives in the table alone.
    QString getAppSetting(const QString &key, const QString &defaultValue, bool *ok = nullptr);
    // Stores the value, then updates the cache. False when the write failed.
    // Waits for the disk; a caller that must not (the GUI thread answering
    // many writes) uses setAppSettingAsync.
    bool setAppSetting(const QString &key, const QString &value);
    // Queues the write and returns at once. done(ok) runs later on this
    // object's thread, after the row is on disk (true) or the write failed;
    // not at all when context (an object of this thread) is gone by then.
    // Writes are stored, and cached, in the order they are made.
    void setAppSettingAsync(const QString &key, const QString &value, QObject *context,
                            std::function<void(bool)> done);

    // ---- events ----
    int createEvent(const EventData &event);  // new id, or -1
    bool updateEvent(const EventData &event); // the row is selected by event.id
    bool deleteEvent(int eventId);
    EventData getEvent(int eventId); // id 0 when missing
    // Most recently updated first; *ok is false when the table could not be read.
    QList<EventData> getAllEvents(bool *ok = nullptr);
    QList<EventData> searchEvents(const QString &text); // name or location contains text
    bool duplicateEvent(int eventId);
    int getEventCount();

    // ---- print counters and photo counts ----
    bool incrementPrintCount(int eventId, int prints, bool cut);
    int getPrintCount(int eventId);
    int getPrintCountCut(int eventId);
    int getPrintCountNoCut(int eventId);
    int getOriginalPhotoCount(int eventId);

    // ---- photos ----
    bool addPhoto(const PhotoData &photo);
    // Holds writes back until the steps a caller takes between begin and commit are
    // done: a stop before the commit leaves none of them stored. No nesting.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    bool updateCollageFilePath(const QString &sessionId, const QString &filePath);
    bool upsertPrintedPhoto(int eventId, const QString &sessionId, const QString &filePath);
    QList<PhotoData> getPhotos(int eventId); // newest first

    // ---- machines ----
    QString getHwid(); // "" when none is stored
    bool addMachine(const QString &hwid, const QString &deviceName);
    QString getMachineToken(const QString &hwid); // "" when none is stored
    // Stores the web-service token in that machine's row; false when no row took it.
    bool setMachineToken(const QString &hwid, const QString &token);

    // ---- booth sessions ----
    bool createSession(const QString &sessionId, int eventId, const QString &hwid);
    bool endSession(const QString &sessionId);
    SessionInfo getSession(const QString &sessionId); // empty map when missing
    int getSessionCount(int eventId);
    bool addPhotoToSession(int photoId, const QString &sessionId);

    // ---- session saves in progress ----
    // The save of a session's photos is stored before it starts (one row per session: a later
    // save of the same session replaces it) and dropped once it is over; the rows left are
    // saves a stop cut off, oldest first.
    bool recordSessionSave(const SessionSaveRecord &record);
    bool dropSessionSave(const QString &sessionId);
    SessionSaveRecord getSessionSave(const QString &sessionId); // empty id when none
    QList<SessionSaveRecord> getSessionSaves(bool *ok = nullptr);

    // ---- upload queue (kept for older files; no flow uses it) ----
    bool addToUploadQueue(int photoId, const QString &sessionId, const QString &s3Path,
                          const QString &localPath);
    bool updateUploadStatus(int id, const QString &status);
    QVariantList getPendingUploads();

    // ---- vouchers ----
    bool insertVoucher(const QString &code, const QString &type, int value, int employeeId,
                       const QString &validFrom, const QString &validUntil, const QString &shift,
                       bool reusable, int maxUses);
    // One conditional UPDATE: true only when this call redeemed the voucher.
    bool markVoucherUsed(const QString &code, const QString &sessionId, int employeeId,
                         int paidAmount);
    bool deleteVoucher(const QString &code); // only while unused
    VoucherInfo getVoucher(const QString &code);
    // Voucher holds of guests paying the rest: a held voucher counts as one
    // use taken for everyone but its holder. reserveVoucher holds it for the
    // session while it is still usable (true also when the session holds it
    // already); releaseVoucher lets it go; releaseAllVoucherReservations
    // drops the holds a killed program left (no visit runs at start) and
    // returns how many.
    bool reserveVoucher(const QString &code, const QString &sessionId);
    bool releaseVoucher(const QString &code, const QString &sessionId);
    int releaseAllVoucherReservations();
    // Holds on the voucher of sessions other than sessionId ("" for all).
    int voucherReservations(const QString &code, const QString &sessionId = QString());

    // Bank-transfer transactions that have paid an order: one never pays
    // another. claimTransfer records it and is false when it was recorded
    // before (the check and the record are one statement).
    bool claimTransfer(const QString &transactionId, const QString &reference, int amount);
    bool isTransferUsed(const QString &transactionId);
    // Whether a recorded transfer paid the reference.
    bool isTransferReference(const QString &reference);
    // {"transaction_id", "amount"} of the recorded transfer that named the
    // reference; empty when none did.
    QVariantMap transferClaim(const QString &reference);
    // filter: "unused", "used" or anything else for all; employeeId < 0 for all.
    QVariantList getVouchers(const QString &filter, int employeeId);
    int countVouchers(const QString &filter, int employeeId);

    // ---- employees ----
    int createEmployee(const QString &fullName, const QString &prefix,
                       const QString &passHash); // new id, or -1
    bool updateEmployeePassword(int id, const QString &passHash);
    bool updateEmployeeName(int id, const QString &fullName);
    bool deleteEmployee(int id);
    bool employeePrefixExists(const QString &prefix);
    EmployeeInfo getEmployeeById(int id);                    // carries "pass_hash"
    EmployeeInfo getEmployeeByName(const QString &fullName); // carries "pass_hash"
    QVariantList getEmployees();                             // never carries "pass_hash"

    // ---- revenue ----
    bool logRevenueRecord(const RevenueRecord &record);
    bool clearRevenueRecords();
    RevenueSummary getRevenueSummary(int employeeId); // employeeId < 0 for all
    // sortBy: "cash", "transfer" or anything else for time; employeeId < 0 for all.
    QVariantList getRevenueRecords(const QString &sortBy, int employeeId);
    // Writes the whole log as CSV (UTF-8 with BOM, CR LF). False when nothing
    // complete was written; an existing file is then left as it was.
    bool exportRevenueToCSV(const QString &filePath);

    // ---- guest visits ----
    // What a guest's visit hands over or is asked for, stored as it happens
    // (payments/guestvisit.h owns the rules): the visit, its orders, each
    // order's transfer references (never issued twice), the notes the
    // validator credited to it. Times are UTC, ISO 8601.
    bool openVisit(const QString &visitId, int eventId, const QString &eventName);
    bool closeVisit(const QString &visitId);
    QStringList openVisitIds();
    // {"visit_id", "event_id", "event_name", "status"}; empty when unknown.
    QVariantMap visitInfo(const QString &visitId);
    int addVisitOrder(const QString &visitId, const QString &source, int copies,
                      int amountDue); // new id, or -1
    bool updateVisitOrder(int orderId, int copies, int amountDue, const QString &voucherCode);
    bool setVisitOrderStatus(int orderId, const QString &status);
    // {"id", "visit_id", "source", "copies", "amount_due", "voucher_code", "status"};
    // empty when unknown.
    QVariantMap visitOrder(int orderId);
    // The visit's orders in that status, oldest first.
    QVariantList visitOrders(const QString &visitId, const QString &status);
    // Stores a new reference; false when it was ever stored before.
    bool addPaymentReference(const QString &reference, const QString &visitId, int orderId,
                             int amount, const QDateTime &issuedAtUtc);
    // Whether the reference was ever issued (true when the file cannot answer).
    bool paymentReferenceKnown(const QString &reference);
    // {"reference", "visit_id", "order_id", "amount", "issued_at", "status"}.
    QVariantMap paymentReference(const QString &reference);
    // References still waiting for their transfer, issued at or after sinceUtc.
    QVariantList waitingPaymentReferences(const QDateTime &sinceUtc);
    bool setPaymentReferenceStatus(const QString &reference, const QString &status);
    // A note the validator credited, stored under its visit; its id, or -1.
    int recordVisitNote(const QString &visitId, int orderId, int amount, const QString &kind);
    // Notes of the visit no revenue row holds yet ("" kind: every kind).
    int unbookedVisitNotes(const QString &visitId, const QString &kind = QString());
    bool markVisitNotesBooked(const QString &visitId);
    // Lets every voucher hold of the visit go; how many.
    int releaseVoucherHoldsOf(const QString &visitId);

    // ---- printer settings ----
    // Writes the record's row (one per event id), replacing a stored one. False with *error
    // set when the write fails.
    bool savePrinterSettings(const PrinterSettingsRecord &record, QString *error = nullptr);
    // Reads the row of eventId into *record; *found is false when there is none (the record is
    // then untouched). False with *error set when the read fails.
    bool loadPrinterSettings(int eventId, PrinterSettingsRecord *record, bool *found,
                             QString *error = nullptr);

    // ---- prints and their outcomes ----
    // One row per print sent to the spooler (print_records), written when it is
    // sent and settled when its outcome comes: state "sent" or "searching"
    // while open, then "printed", "reprinted", "failed" or "interrupted" (a
    // stop left it open). A row is a map of its columns: id, session_id,
    // event_id, job_id, path, pages, pages_printed, paid, state, message,
    // sent_at, settled_at. addPrintRecord returns the new id, or -1.
    int addPrintRecord(const QString &sessionId, int eventId, int jobId, const QString &path,
                       int pages, bool paid);
    bool updatePrintRecord(int id, const QString &state, int pagesPrinted, const QString &message);
    bool setPrintRecordVisit(int id, const QString &sessionId, int eventId, bool paid);
    QVariantMap getPrintRecord(int id);
    QList<QVariantMap> openPrintRecords(); // state "sent" or "searching", oldest first
    // Failed prints the staff are told about (print_notices) until one of them
    // dismisses it: id, session_id, print_id, pages, failed_at, text.
    int addPrintNotice(const QString &sessionId, int printId, int pages, const QString &text);
    QList<QVariantMap> openPrintNotices(); // oldest first
    bool dismissPrintNotice(int id, const QString &dismissedBy);

    // ---- user accounts ----
    bool registerUser(const QString &fullName, const QString &phone, const QString &passwordHash);
    bool getUserByPhone(const QString &phone, UserRecord &record);
    bool getUserByName(const QString &fullName, UserRecord &record);
    bool updateLastLogin(const QString &phone);
    bool userExists(const QString &phone);

private:
    bool checkWritable(const QString &path);
    bool useWriteAheadLog();
    void startSettingsWriter(const QString &path);
    bool writeSettingHere(const QString &key, const QString &value);
    void cacheCommittedSetting(const QString &key, const QString &value);
    void loadSettingsCacheOnce();
    bool checkIntegrity();
    bool reportFullDisk(const QSqlError &error) const;
    bool checkSchemaNotNewer();
    bool createTables();
    int getSchemaVersion();
    bool setSchemaVersion(int version);
    bool addColumnTolerant(QSqlQuery &query, const QString &statement, const QString &column);
    void createFailsafeTables();
    bool createVisitTables();
    void ensureMachineTokenColumn();
    bool createSessionSavesTable();
    bool createPrintTables();
    void loadSettingsCache(); // called with m_settingsMutex held

    bool migrateToV1();
    bool migrateToV2();
    bool migrateToV3();
    bool migrateToV4();
    bool migrateToV5();
    bool migrateToV6();
    bool migrateToV7();
    bool migrateToV8();
    bool migrateToV9();
    bool migrateToV10();
    bool migrateToV11();
    bool migrateToV12();
    bool migrateToV13();
    bool migrateToV14();
    bool migrateToV15();
    bool migrateToV16();
    bool migrateToV17();
    bool migrateToV18();
    bool migrateToV19();
    bool migrateToV20();
    bool migrateToV21();
    bool migrateToV22();
    bool migrateToV23();
    bool migrateToV24();
    bool migrateToV25();
    bool migrateToV26();
    bool migrateToV27();

    QString m_connectionName;
    QSqlDatabase m_db;                       // GUI thread only
    QHash<QString, QString> m_settingsCache; // guarded by m_settingsMutex
    bool m_cacheLoaded = false;              // guarded by m_settingsMutex
    QMutex m_settingsMutex;
    // Absent for an in-memory database or when its connection failed to open:
    // the rows are then written here, on the GUI thread's connection.
    std::unique_ptr<SettingsWriter> m_settingsWriter;
};
