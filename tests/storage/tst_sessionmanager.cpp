// Booth session ids and session rows.
#include "databasemanager.h"
#include "sessionmanager.h"
#include "storagetestutil.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

namespace {
// A Qt message handler is a plain function pointer with no object behind it, so the captured text
// has to live at file scope.
QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}
struct Capture
{
    // The list is emptied before the handler goes in, so each Capture starts from nothing. The
    // destructor puts the previous handler back even when a failing check returns early from the
    // test.
    Capture()
    {
        g_messages.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~Capture() { qInstallMessageHandler(m_previous); }
    QString text() const { return g_messages.join('\n'); }
    QtMessageHandler m_previous;
};
} // namespace

// One database, opened in initTestCase, stays open across the tests, so rows left by one are still
// there for the next. The counts per event hold because events 5 and 7 are each used by a single
// test; a new test that creates sessions needs another event id.
class tst_SessionManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idFormat();
    void refusals();
    void endAndLookup();
    void sameIdTwiceFails();
    void takenIdIsDrawnAgain();
    // Runs last: its forty sessions in one second make the 16-bit suffix repeat
    // now and then, which would refuse a single create in a later test.
    void createdIdsAreUniqueRows();

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseManager m_db;
};

void tst_SessionManager::initTestCase()
{
    m_path = m_dir.filePath("sessions.db");
    QVERIFY(m_db.initialize(m_path));
}

void tst_SessionManager::idFormat()
{
    static const QRegularExpression pattern("^session_(\\d{8}_\\d{6})_[0-9A-F]{4}$");
    for (int i = 0; i < 500; ++i) {
        const QString id = SessionManager::generateSessionId();
        // 8 characters for "session_", 15 for date, underscore and time, 1 for the last underscore
        // and 4 hex digits make 28.
        QCOMPARE(id.size(), 28);
        const QRegularExpressionMatch match = pattern.match(id);
        QVERIFY2(match.hasMatch(), qPrintable(id));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyyMMdd_HHmmss");
        QVERIFY(stamp.isValid());
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 5);
    }
}

void tst_SessionManager::createdIdsAreUniqueRows()
{
    SessionManager sessions(&m_db);
    QSet<QString> ids;
    int created = 0;
    for (int i = 0; i < 40; ++i) {
        const QString id = sessions.createSession(7, "HW");
        QVERIFY(!id.isEmpty()); // a repeated random part is drawn again
        ++created;
        QVERIFY(!ids.contains(id));
        ids.insert(id);
        QCOMPARE(sessions.getSessionInfo(id).value("status").toString(), QString("active"));
    }
    QCOMPARE(created, 40);
    QCOMPARE(m_db.getSessionCount(7), created);
}

void tst_SessionManager::refusals()
{
    RawConnection raw(m_path);
    // Counted first because tests that ran earlier have left rows; only the difference matters.
    const int before = scalar(raw.db(), "SELECT COUNT(*) FROM sessions").toInt();
    SessionManager sessions(&m_db);
    QCOMPARE(sessions.createSession(1, ""), QString());
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM sessions").toInt(), before);

    SessionManager detached(nullptr);
    {
        Capture capture;
        QCOMPARE(detached.createSession(1, "HW"), QString());
        detached.endSession("x");
        QVERIFY(detached.getSessionInfo("x").isEmpty());
        QVERIFY(capture.text().contains("DatabaseManager not initialized"));
    }
    {
        Capture capture;
        sessions.endSession("");
        sessions.addPhotoToSession("s", "");
        // Neither expected text contains the other, so each check proves its own call was refused
        // with its own message.
        QVERIFY(capture.text().contains("Session ID cannot be empty"));
        QVERIFY(capture.text().contains("Session ID and file path cannot be empty"));
    }

    // Event id 0 is taken as it comes.
    const QString id = sessions.createSession(0, "HW");
    QVERIFY(!id.isEmpty());
    QCOMPARE(sessions.getSessionInfo(id).value("event_id").toInt(), 0);
}

void tst_SessionManager::endAndLookup()
{
    SessionManager sessions(&m_db);
    const QString id = sessions.createSession(3, "ABCD");
    QVERIFY(!id.isEmpty());
    QVariantMap info = sessions.getSessionInfo(id);
    QCOMPARE(info.value("hwid").toString(), QString("ABCD"));
    // A null and an empty QString compare equal, so a NULL column passes here as well as an empty
    // text.
    QCOMPARE(info.value("ended_at").toString(), QString(""));
    QVERIFY(!info.value("started_at").toString().isEmpty());

    sessions.endSession(id);
    info = sessions.getSessionInfo(id);
    QCOMPARE(info.value("status").toString(), QString("completed"));
    QVERIFY(!info.value("ended_at").toString().isEmpty());
    QCOMPARE(info.value("photo_count").toInt(), 0);
    QCOMPARE(info.size(), 7);

    Capture capture;
    sessions.endSession("session_missing");
    // The message appears for an unknown id too, so it does not prove that a row was changed.
    QVERIFY(capture.text().contains("Session ended:"));
    QVERIFY(sessions.getSessionInfo("session_missing").isEmpty());
    QVERIFY(sessions.getSessionPhotos("session_missing").isEmpty());
    QVERIFY(capture.text().contains("Session not found:"));
}

void tst_SessionManager::takenIdIsDrawnAgain()
{
    SessionManager sessions(&m_db);
    // The first create uses up one "session_taken". The second then meets the other two, both
    // refused as taken, before it reaches "session_free".
    QStringList draws{"session_taken", "session_taken", "session_taken", "session_free"};
    sessions.setIdGenerator([&draws] {
        // Once the list is used up the generator repeats the taken id for good, so the last create
        // ends only if createSession limits its own attempts.
        return draws.isEmpty() ? QString("session_taken") : draws.takeFirst();
    });
    QCOMPARE(sessions.createSession(5, "HW"), QString("session_taken"));
    QCOMPARE(sessions.createSession(5, "HW"), QString("session_free"));
    QCOMPARE(sessions.getSessionInfo("session_free").value("event_id").toInt(), 5);
    // Nothing but taken ids: a failure, never a row for someone else's id.
    Capture capture;
    QCOMPARE(sessions.createSession(5, "HW"), QString());
    QVERIFY(capture.text().contains("no free session id"));
    QCOMPARE(m_db.getSessionCount(5), 2);
}

void tst_SessionManager::sameIdTwiceFails()
{
    // Straight to the database layer, where no new id is drawn: a duplicate is simply reported as
    // false.
    QVERIFY(m_db.createSession("session_20250101_000000_00A7", 1, "HW"));
    QVERIFY(!m_db.createSession("session_20250101_000000_00A7", 1, "HW"));
    QCOMPARE(m_db.getSession("session_20250101_000000_00A7").value("event_id").toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_SessionManager)
#include "tst_sessionmanager.moc"
