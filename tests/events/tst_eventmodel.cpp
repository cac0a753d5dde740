// The event list model: roles, order, search and out-of-range access, checked
// under QAbstractItemModelTester.
#include "eventmodel.h"
#include "eventtestfixture.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>

// Checks the event list model against the fixture's database, which is set up before and torn down
// after each test. Rows are written through db(), and a model built afterwards reads them in its
// constructor; later changes show only once refresh() or searchEvents() reads again. The tester
// attached to a model watches its signals and indexes, and this mode turns a broken model contract
// into an ordinary test failure.
constexpr auto kReportToQtTest = QAbstractItemModelTester::FailureReportingMode::QtTest;

class tst_EventModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyModel();
    void rolesAndValues();
    void newestUpdateFirst();
    void search_data();
    void search();
    void failedReadKeepsRows();

private:
    int addEvent(const QString &name, const QString &location, const QString &updatedAt);

    EventTestFixture m_fixture;
};

void tst_EventModel::init()
{
    QVERIFY(m_fixture.setUp());
}

void tst_EventModel::cleanup()
{
    m_fixture.tearDown();
}

// Renaming the table makes the next read fail without touching the stored rows, and renaming it
// back lets reading succeed. In between the model must keep the row it already shows and raise
// readFailed(); the next good read clears the flag.
void tst_EventModel::failedReadKeepsRows()
{
    addEvent(QStringLiteral("Cưới"), QString(), QStringLiteral("2026-01-01T00:00:00"));
    EventModel model(m_fixture.db());
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.readFailed());
    // A table that cannot be read is not "no events".
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE events RENAME TO events_lost")));
    // Has to be set up before the refresh that logs the message. The test also fails if no
    // matching message arrives, so the logging itself is checked.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to read events:"));
    model.refresh();
    QVERIFY(model.readFailed());
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE events_lost RENAME TO events")));
    model.refresh();
    QVERIFY(!model.readFailed());
    QCOMPARE(model.rowCount(), 1);
}

// Inserts an event and pins its update time so the order is deterministic.
int tst_EventModel::addEvent(const QString &name, const QString &location, const QString &updatedAt)
{
    EventData event;
    event.name = name;
    event.location = location;
    event.captureMode = QStringLiteral("photo");
    const int id = m_fixture.db()->createEvent(event);
    // An id below 1 means no row was inserted, so there is nothing to stamp.
    if (id < 1)
        return id;
    // Written by SQL so that the given time, not the moment of insertion, decides the order.
    m_fixture.exec(
        QStringLiteral("UPDATE events SET updated_at = '%1' WHERE id = %2").arg(updatedAt).arg(id));
    return id;
}

void tst_EventModel::emptyModel()
{
    EventModel model(m_fixture.db());
    QAbstractItemModelTester tester(&model, kReportToQtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.getEventId(0), -1);
    QCOMPARE(model.getEventId(-1), -1);
    QVERIFY(model.getEventData(0).isEmpty());
    // On an empty model index(0, 0) is already an invalid index, so this checks that data() copes
    // with one.
    QVERIFY(!model.data(model.index(0, 0), EventModel::EventIdRole).isValid());

    QSignalSpy changed(&model, &EventModel::eventsChanged);
    // eventsChanged announces a finished reload, not a difference in the rows, so it comes even
    // when nothing was found.
    model.refresh();
    QCOMPARE(changed.count(), 1);
}

void tst_EventModel::rolesAndValues()
{
    EventData event;
    event.name = QStringLiteral("Hội chợ");
    event.location = QStringLiteral("Đà Nẵng");
    event.eventDate = QDateTime(QDate(2026, 7, 1), QTime(9, 0));
    event.captureMode = QStringLiteral("photo");
    event.digitalProps = true;
    event.beautyFilter = true;
    event.watermark = false;
    event.postProcessing = true;
    event.thumbnailPath = QStringLiteral("/t.png");
    event.rawPath = QStringLiteral("/raw");
    event.finalPath = QStringLiteral("/final");
    event.selectedLayout = QStringLiteral("/l.png");
    // The four timings all differ, so two roles mixed up with each other cannot pass.
    event.countdownDuration = 7;
    event.firstShotCountdown = 8;
    event.nextShotCountdown = 9;
    event.shotInterval = 1234;
    event.autoCut = true;
    const int id = m_fixture.db()->createEvent(event);
    QVERIFY(id > 0);

    EventModel model(m_fixture.db());
    QAbstractItemModelTester tester(&model, kReportToQtTest);
    QCOMPARE(model.rowCount(), 1);

    const QHash<int, QByteArray> names = model.roleNames();
    // Listed in role order: entry i belongs to Qt::UserRole + 1 + i, so "eventId" at 0 is UserRole
    // + 1 and "autoCut" at 16 is UserRole + 17. A role added in the middle must be added at the
    // same place here.
    const QList<QPair<QByteArray, QVariant>> expected = {
        {"eventId", id},
        {"name", event.name},
        {"location", event.location},
        {"eventDate", event.eventDate},
        {"updatedAt", QVariant()}, // checked below
        {"captureMode", "photo"},
        {"digitalProps", true},
        {"beautyFilter", true},
        {"watermark", false},
        {"postProcessing", true},
        {"thumbnailPath", "/t.png"},
        {"selectedLayout", "/l.png"},
        {"countdownDuration", 7},
        {"firstShotCountdown", 8},
        {"nextShotCountdown", 9},
        {"shotInterval", 1234},
        {"autoCut", true},
    };
    QCOMPARE(names.size(), 17);
    const QModelIndex index = model.index(0, 0);
    for (int i = 0; i < expected.size(); ++i) {
        const int role = Qt::UserRole + 1 + i;
        QCOMPARE(names.value(role), expected.at(i).first);
        // The database sets this time itself, so only its validity can be checked.
        if (expected.at(i).first == "updatedAt")
            QVERIFY(model.data(index, role).toDateTime().isValid());
        else
            QCOMPARE(model.data(index, role), expected.at(i).second);
    }
    // The neighbours on both sides of the 17 roles must give nothing, and so must the standard
    // display role.
    QVERIFY(!model.data(index, Qt::UserRole).isValid());
    QVERIFY(!model.data(index, Qt::UserRole + 18).isValid());
    QVERIFY(!model.data(index, Qt::DisplayRole).isValid());

    const QVariantMap data = model.getEventData(0);
    // This map has its own set of keys: "id" instead of "eventId", the raw and final paths that
    // have no role, and neither of the two separate shot countdowns.
    QCOMPARE(data.size(), 15);
    QCOMPARE(data.value("id").toInt(), id);
    QCOMPARE(data.value("rawPath").toString(), QStringLiteral("/raw"));
    QCOMPARE(data.value("finalPath").toString(), QStringLiteral("/final"));
    QCOMPARE(data.value("eventDate").toDateTime(), event.eventDate);
    QCOMPARE(data.value("shotInterval").toInt(), 1234);
    QVERIFY(!data.contains("nextShotCountdown"));
    QVERIFY(!data.contains("firstShotCountdown"));
    QVERIFY(model.getEventData(1).isEmpty());
}

void tst_EventModel::newestUpdateFirst()
{
    // Inserted neither in rising nor in falling order of time, so an order by id cannot pass by
    // chance.
    const int older = addEvent("Older", "", "2026-01-01T10:00:00");
    const int newest = addEvent("Newest", "", "2026-03-01T10:00:00");
    const int middle = addEvent("Middle", "", "2026-02-01T10:00:00");

    EventModel model(m_fixture.db());
    QAbstractItemModelTester tester(&model, kReportToQtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.getEventId(0), newest);
    QCOMPARE(model.getEventId(1), middle);
    QCOMPARE(model.getEventId(2), older);

    // A change in the database shows after the next reload, with the changed row first.
    EventData event = m_fixture.db()->getEvent(older);
    // updateEvent() gives the row a new update time, which must be later than 2026-03-01T10:00:00
    // to bring it to the top. The model still shows the old order until refresh().
    QVERIFY(m_fixture.db()->updateEvent(event));
    QCOMPARE(model.getEventId(0), newest);
    model.refresh();
    QCOMPARE(model.getEventId(0), older);
}

void tst_EventModel::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names"); // in model order

    QTest::newRow("empty is everything")
        << "" << QStringList{"50% off", "500 guests", "Tết Party", "Wedding", "a_b"};
    QTest::newRow("by name") << "Wedd" << QStringList{"Wedding"};
    QTest::newRow("by location") << "Saigon" << QStringList{"Wedding"};
    QTest::newRow("ascii case-insensitive") << "wedding" << QStringList{"Wedding"};
    // A blank is searched for as it is, not trimmed to an empty query: it finds the three names
    // that contain a space.
    QTest::newRow("blank") << " " << QStringList{"50% off", "500 guests", "Tết Party"};
    // As a LIKE wildcard the percent sign would also find "500 guests".
    QTest::newRow("percent is literal") << "50%" << QStringList{"50% off"};
    // As a LIKE wildcard the underscore would also find "axb".
    QTest::newRow("underscore is literal") << "a_b" << QStringList{"a_b"};
    QTest::newRow("vietnamese") << QStringLiteral("Tết") << QStringList{"Tết Party"};
    // A quote must reach the query as data; it finds nothing and does not break the statement.
    QTest::newRow("quote") << "'" << QStringList();
    QTest::newRow("no match") << "zzz" << QStringList();
}

void tst_EventModel::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);

    addEvent("a_b", "", "2026-01-01T00:00:00");
    addEvent("axb", "", "2025-01-01T00:00:00");
    addEvent("Wedding", "Saigon", "2026-01-02T00:00:00");
    addEvent(QStringLiteral("Tết Party"), "", "2026-01-03T00:00:00");
    addEvent("500 guests", "", "2026-01-04T00:00:00");
    addEvent("50% off", "", "2026-01-05T00:00:00");
    // "axb" is there to catch an unescaped underscore. Its 2025 date makes it the oldest row, so
    // it belongs at the end of the full list and in no other result.
    if (query.isEmpty())
        names.append("axb");

    EventModel model(m_fixture.db());
    QAbstractItemModelTester tester(&model, kReportToQtTest);
    QSignalSpy changed(&model, &EventModel::eventsChanged);
    model.searchEvents(query);
    QCOMPARE(changed.count(), 1);

    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, 0), EventModel::NameRole).toString();
    QCOMPARE(shown, names);

    // refresh() drops the search and brings back all six rows.
    model.refresh();
    QCOMPARE(model.rowCount(), 6);
}

QTEST_GUILESS_MAIN(tst_EventModel)
#include "tst_eventmodel.moc"
