// Per-event setters and the event-details map.
#include "eventmanager.h"
#include "eventtestfixture.h"

#include <QSignalSpy>

#include <functional>
#include <limits>

namespace {

using Setter = std::function<bool(EventManager &, int eventId)>;

// One setter call: what it returns and what getEventDetails shows afterwards.
// Keys not listed must keep the value they had before the call.
struct SetterCase
{
    const char *name;
    Setter call;
    // setters() derives the signals from this too: true means one eventUpdated and one model
    // reload, false means neither.
    bool result = true;
    QVariantMap changes;
};

// NaN compares false with both bounds of a range, so it needs a case of its own beside the values
// above 1 and below 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bad input is met in three ways. Beauty values outside 0 to 1 are clamped and stored. Timings,
// shooting modes, photo counts and display modes outside their range are refused, as are unknown
// keys for updateEventBool() and updateEventPath(). An unknown effect name counts as success but
// changes nothing.
QList<SetterCase> setterCases()
{
    // The limits are tested from both sides where possible: 60 and 60000 pass for the timings
    // while 61 and 60001 do not, 20 photos pass while 21 do not, and display mode 3 passes while 0
    // and 4 do not. The first countdown is shown under two keys, so updateCaptureTimings(id, 4, 2,
    // 1500) changes four keys, with countdownDuration and firstShotCountdown both 4.
    return {
        {"capture mode",
         [](EventManager &m, int id) { return m.updateCaptureMode(id, "video"); },
         true,
         {{"captureMode", "video"}}},
        {"effect digitalProps",
         [](EventManager &m, int id) { return m.updateEffect(id, "digitalProps", true); },
         true,
         {{"digitalProps", true}}},
        {"effect beautyFilter",
         [](EventManager &m, int id) { return m.updateEffect(id, "beautyFilter", true); },
         true,
         {{"beautyFilter", true}}},
        {"effect watermark off",
         [](EventManager &m, int id) { return m.updateEffect(id, "watermark", false); },
         true,
         {{"watermark", false}}},
        {"effect postProcessing",
         [](EventManager &m, int id) { return m.updateEffect(id, "postProcessing", true); },
         true,
         {{"postProcessing", true}}},
        {"effect wrong case stores nothing but succeeds",
         [](EventManager &m, int id) { return m.updateEffect(id, "Watermark", false); },
         true,
         {}},
        {"bool liveViewBackground",
         [](EventManager &m, int id) { return m.updateEventBool(id, "liveViewBackground", false); },
         true,
         {{"liveViewBackground", false}}},
        {"bool poseGuide",
         [](EventManager &m, int id) { return m.updateEventBool(id, "poseGuide", false); },
         true,
         {{"poseGuide", false}}},
        {"bool unknown key",
         [](EventManager &m, int id) { return m.updateEventBool(id, "mirrorMode", false); },
         false,
         {}},
        {"path rawPath",
         [](EventManager &m, int id) { return m.updateEventPath(id, "rawPath", "/data/raw"); },
         true,
         {{"rawPath", "/data/raw"}}},
        {"path rawPath empty",
         [](EventManager &m, int id) { return m.updateEventPath(id, "rawPath", ""); },
         true,
         {{"rawPath", ""}}},
        {"path finalPath",
         [](EventManager &m, int id) { return m.updateEventPath(id, "finalPath", "/data/f"); },
         true,
         {{"finalPath", "/data/f"}}},
        {"path start message",
         [](EventManager &m, int id) {
             return m.updateEventPath(id, "startScreenMessage", QStringLiteral("Xin chào!"));
         },
         true,
         {{"startScreenMessage", QStringLiteral("Xin chào!")}}},
        {"path landing background",
         [](EventManager &m, int id) {
             return m.updateEventPath(id, "landingBackground", "/pics/landing.png");
         },
         true,
         {{"landingBackground", "file:///pics/landing.png"}}},
        {"path landing background given as URL",
         [](EventManager &m, int id) {
             // A value that is already a URL must not get a second prefix. It also comes back
             // decoded, so "my%20bg.png" reads "my bg.png".
             return m.updateEventPath(id, "landingBackground", "file:///pics/my%20bg.png");
         },
         true,
         {{"landingBackground", "file:///pics/my bg.png"}}},
        {"path mode selection background",
         [](EventManager &m, int id) {
             // This background has a key of its own and must get the same URL form as the landing
             // background.
             return m.updateEventPath(id, "modeSelectionBackground", "/pics/mode.jpg");
         },
         true,
         {{"modeSelectionBackground", "file:///pics/mode.jpg"}}},
        {"path unknown type",
         [](EventManager &m, int id) { return m.updateEventPath(id, "thumbnail", "/x.png"); },
         false,
         {}},
        {"timings",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, 4, 2, 1500); },
         true,
         {{"countdownDuration", 4},
          {"firstShotCountdown", 4},
          {"nextShotCountdown", 2},
          {"shotInterval", 1500}}},
        {"timings upper bounds",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, 60, 60, 60000); },
         true,
         {{"countdownDuration", 60},
          {"firstShotCountdown", 60},
          {"nextShotCountdown", 60},
          {"shotInterval", 60000}}},
        {"timings zero",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, 0, 0, 0); },
         true,
         {{"countdownDuration", 0},
          {"firstShotCountdown", 0},
          {"nextShotCountdown", 0},
          {"shotInterval", 0}}},
        {"timings negative countdown",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, -1, 2, 100); },
         false,
         {}},
        {"timings countdown above 60",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, 5, 61, 100); },
         false,
         {}},
        {"timings interval above 60000",
         [](EventManager &m, int id) { return m.updateCaptureTimings(id, 5, 5, 60001); },
         false,
         {}},
        {"mirror off",
         [](EventManager &m, int id) { return m.updateMirrorMode(id, false); },
         true,
         {{"mirrorMode", false}}},
        {"live view overlay on",
         [](EventManager &m, int id) { return m.updateLiveViewOverlay(id, true); },
         true,
         {{"liveViewOverlay", true}}},
        {"shooting template",
         [](EventManager &m, int id) { return m.updateShootingMode(id, 2, 0); },
         true,
         {{"shootingMode", 2}, {"manualPhotoCount", 0}}},
        {"shooting automatic 20 photos",
         [](EventManager &m, int id) { return m.updateShootingMode(id, 0, 20); },
         true,
         {{"shootingMode", 0}, {"manualPhotoCount", 20}}},
        {"shooting mode 3",
         [](EventManager &m, int id) { return m.updateShootingMode(id, 3, 4); },
         false,
         {}},
        {"shooting 21 photos",
         [](EventManager &m, int id) { return m.updateShootingMode(id, 1, 21); },
         false,
         {}},
        {"shooting negative count",
         [](EventManager &m, int id) { return m.updateShootingMode(id, 1, -1); },
         false,
         {}},
        {"display mode 3",
         [](EventManager &m, int id) { return m.updateDefaultDisplayMode(id, 3); },
         true,
         {{"defaultDisplayMode", 3}}},
        {"display mode 0",
         [](EventManager &m, int id) { return m.updateDefaultDisplayMode(id, 0); },
         false,
         {}},
        {"display mode 4",
         [](EventManager &m, int id) { return m.updateDefaultDisplayMode(id, 4); },
         false,
         {}},
        {"beauty within range",
         [](EventManager &m, int id) { return m.updateBeautySettings(id, true, 0.25f); },
         true,
         {{"beautyFilter", true}, {"beautyIntensity", 0.25}}},
        {"beauty above 1 clamps",
         [](EventManager &m, int id) { return m.updateBeautySettings(id, true, 1.7f); },
         true,
         {{"beautyFilter", true}, {"beautyIntensity", 1.0}}},
        {"beauty below 0 clamps",
         [](EventManager &m, int id) { return m.updateBeautySettings(id, false, -0.2f); },
         true,
         {{"beautyIntensity", 0.0}}},
        {"beauty NaN becomes 0",
         [](EventManager &m, int id) { return m.updateBeautySettings(id, true, kNaN); },
         true,
         {{"beautyFilter", true}, {"beautyIntensity", 0.0}}},
        {"beauty defaults",
         [](EventManager &m, int id) {
             // One call sets five keys. Intensity and sharpness are limited separately: 0.5 stays
             // as it is, while 2.0 becomes 1.0.
             return m.updateBeautyDefaults(id, "warm", "#FFCCAA", true, 0.5f, 2.0f);
         },
         true,
         {{"defaultFilterId", "warm"},
          {"defaultSkinTone", "#FFCCAA"},
          {"beautyFilter", true},
          {"beautyIntensity", 0.5},
          {"beautySharpness", 1.0}}},
    };
}

// Which setters announce a missing event through error().
struct MissingCase
{
    const char *name;
    // Run twice by settersOnMissingEvent(), with the id of a deleted event and with 0, and must
    // return false both times.
    Setter call;
    // The text expected from error(); empty means that the call must fail without emitting it.
    QString error;
};

// The capture mode, effect, bool and path setters fail silently on a missing event, while the
// others report it. Their values are valid, so that only the missing event can make them fail. The
// exception is display mode 9: the range is checked before the event is looked up, so no "Event
// not found" may appear.
QList<MissingCase> missingCases()
{
    const QString notFound = QStringLiteral("Event not found");
    return {
        {"capture mode", [](EventManager &m, int id) { return m.updateCaptureMode(id, "x"); }, {}},
        {"effect", [](EventManager &m, int id) { return m.updateEffect(id, "watermark", 1); }, {}},
        {"bool", [](EventManager &m, int id) { return m.updateEventBool(id, "poseGuide", 1); }, {}},
        {"path",
         [](EventManager &m, int id) { return m.updateEventPath(id, "rawPath", "/x"); },
         {}},
        {"timings", [](EventManager &m, int id) { return m.updateCaptureTimings(id, 3, 3, 9); },
         notFound},
        {"mirror", [](EventManager &m, int id) { return m.updateMirrorMode(id, true); }, notFound},
        {"overlay", [](EventManager &m, int id) { return m.updateLiveViewOverlay(id, true); },
         notFound},
        {"shooting", [](EventManager &m, int id) { return m.updateShootingMode(id, 1, 3); },
         notFound},
        {"display mode", [](EventManager &m, int id) { return m.updateDefaultDisplayMode(id, 2); },
         notFound},
        {"display mode out of range first",
         [](EventManager &m, int id) { return m.updateDefaultDisplayMode(id, 9); },
         {}},
        {"beauty", [](EventManager &m, int id) { return m.updateBeautySettings(id, 1, 0.5f); },
         notFound},
        {"beauty defaults",
         [](EventManager &m, int id) { return m.updateBeautyDefaults(id, "", "", 1, .5f, .5f); },
         notFound},
    };
}

// A details value compared loosely enough for floats stored as REAL.
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // A float widened to double is slightly off, for example 0.3f is about 0.30000001, and the
    // margin absorbs that. A NaN in the actual value makes the comparison false, so a stored NaN
    // cannot pass as 0.
    if (expected.typeId() == QMetaType::Double)
        return qAbs(actual.toDouble() - expected.toDouble()) < 1e-6;
    // Comparing by text ignores the type, so an int 4 would equal the string "4". The types
    // themselves are checked in detailsKeysAndTypes().
    return actual.toString() == expected.toString() && actual.toBool() == expected.toBool();
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so every setter
// case starts with its own fixture set-up and a new manager and cannot see what an earlier case
// stored.
class tst_EventSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setters_data();
    void setters();
    void settersOnMissingEvent_data();
    void settersOnMissingEvent();
    void storeFailure();
    void settersRestoreFullList();
    void allEventsSetters();
    void detailsKeysAndTypes();
    void detailsOfMissingEvents();
    void detailsCounts();

private:
    int createEvent(const QString &name);
    int newestId() const;

    EventTestFixture m_fixture;
    // Works on the database owned by m_fixture and so must be gone before tearDown(). Being
    // declared after the fixture, it is also destroyed first if cleanup() did not get that far.
    std::unique_ptr<EventManager> m_manager;
};

void tst_EventSettings::init()
{
    // If this fails, init() returns before a manager is built on a database that is not open, and
    // QtTest skips the test function.
    QVERIFY(m_fixture.setUp());
    m_manager = std::make_unique<EventManager>(m_fixture.db());
}

void tst_EventSettings::cleanup()
{
    // The order matters: the manager holds a pointer to the database that tearDown() takes away.
    m_manager.reset();
    m_fixture.tearDown();
}

int tst_EventSettings::createEvent(const QString &name)
{
    // The manager reports only success or failure, so the id has to be read back from the
    // database. A return of 0 means failure, since real ids start at 1.
    if (!m_manager->createEvent(name, QStringLiteral("Hall"), QStringLiteral("2026-03-03")))
        return 0;
    return newestId();
}

// The id of the event inserted last (several may share one update second).
int tst_EventSettings::newestId() const
{
    // Stays 0 when there are no events, which callers take as a failure.
    int maxId = 0;
    for (const EventData &event : m_fixture.db()->getAllEvents())
        maxId = qMax(maxId, event.id);
    return maxId;
}

void tst_EventSettings::setters_data()
{
    // Only the index travels through the test data, because a SetterCase holds a std::function.
    // setters() builds the table again and takes the entry at that index, so setterCases() must
    // return the same order each time.
    QTest::addColumn<int>("index");
    const QList<SetterCase> cases = setterCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void tst_EventSettings::setters()
{
    QFETCH(int, index);
    const SetterCase c = setterCases().at(index);

    const int id = createEvent(QStringLiteral("Settings"));
    QVERIFY(id > 0);
    // Taken before the call as the reference for every key that the case does not list.
    const QVariantMap before = m_manager->getEventDetails(id);

    // The spies start after createEvent(), whose own signals would otherwise be counted.
    QSignalSpy updated(m_manager.get(), &EventManager::eventUpdated);
    QSignalSpy reloaded(m_manager->eventModel(), &EventModel::eventsChanged);
    QSignalSpy errors(m_manager.get(), &EventManager::error);
    QCOMPARE(c.call(*m_manager, id), c.result);
    // Exactly one signal for a successful call, even for the misspelled effect name that stores
    // nothing.
    QCOMPARE(updated.count(), c.result ? 1 : 0);
    if (c.result)
        QCOMPARE(updated.at(0).at(0).toInt(), id);
    // The manager's own list model has to follow each successful change with a single reload, and
    // a refused call must not cause one.
    QCOMPARE(reloaded.count(), c.result ? 1 : 0);
    // The event exists here, so even a refused value is reported only by the return value and not
    // through error().
    QCOMPARE(errors.count(), 0);

    const QVariantMap after = m_manager->getEventDetails(id);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        // A listed key must have its new value and any other key its old one. For
        // updateMirrorMode(id, false) that means mirrorMode is false and the other 36 keys are as
        // before, so a setter that overwrites a neighbouring field is caught.
        const QVariant expected = c.changes.value(it.key(), it.value());
        QVERIFY2(
            sameValue(after.value(it.key()), expected),
            qPrintable(QStringLiteral("%1: %2, expected %3")
                           .arg(it.key(), after.value(it.key()).toString(), expected.toString())));
    }
}

void tst_EventSettings::settersOnMissingEvent_data()
{
    // The index leads to an entry of missingCases(), in the same way as in setters_data().
    QTest::addColumn<int>("index");
    const QList<MissingCase> cases = missingCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void tst_EventSettings::settersOnMissingEvent()
{
    QFETCH(int, index);
    const MissingCase c = missingCases().at(index);
    // Creating and deleting gives an id that was once real. Together with 0, which no event has,
    // this covers both ways an event can be missing.
    const int id = createEvent(QStringLiteral("Only"));
    QVERIFY(m_manager->deleteEvent(id));

    QSignalSpy errors(m_manager.get(), &EventManager::error);
    QSignalSpy updated(m_manager.get(), &EventManager::eventUpdated);
    QVERIFY(!c.call(*m_manager, id));
    QVERIFY(!c.call(*m_manager, 0));
    QCOMPARE(updated.count(), 0);
    if (c.error.isEmpty()) {
        QCOMPARE(errors.count(), 0);
    } else {
        // One error for each of the two calls.
        QCOMPARE(errors.count(), 2);
        QCOMPARE(errors.at(0).at(0).toString(), c.error);
    }
    // A setter must not bring the event back, as an insert-or-replace statement would.
    QCOMPARE(m_fixture.db()->getEventCount(), 0);
}

void tst_EventSettings::storeFailure()
{
    const int id = createEvent(QStringLiteral("Locked"));
    // Made read-only after the event is stored. Reading still works, so the setters find the event
    // and fail only when they write.
    QVERIFY(m_fixture.makeReadOnly());

    QSignalSpy errors(m_manager.get(), &EventManager::error);
    QSignalSpy updated(m_manager.get(), &EventManager::eventUpdated);
    QVERIFY(!m_manager->updateCaptureTimings(id, 5, 5, 500));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to update capture timings"));
    // This failure is seen only in the return value: the count stays at 1, unlike for the timings
    // before and the name after it.
    QVERIFY(!m_manager->updateMirrorMode(id, false));
    QCOMPARE(errors.count(), 1);
    QVERIFY(!m_manager->updateEventName(id, QStringLiteral("New")));
    // Index 1 is the second error in all, because the mirror setter added none.
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Failed to update event name"));
    QCOMPARE(updated.count(), 0);
    // The refused write left the stored value alone; a new event starts with the mirror on.
    QCOMPARE(m_fixture.db()->getEvent(id).mirrorMode, true);
}

void tst_EventSettings::settersRestoreFullList()
{
    createEvent(QStringLiteral("Alpha"));
    const int beta = createEvent(QStringLiteral("Beta"));
    // The search hides Beta, the event that is changed next. The setter reloads the list without
    // the search, so both rows show again instead of one.
    m_manager->eventModel()->searchEvents(QStringLiteral("Alpha"));
    QCOMPARE(m_manager->eventModel()->rowCount(), 1);
    QVERIFY(m_manager->updateMirrorMode(beta, false));
    QCOMPARE(m_manager->eventModel()->rowCount(), 2);
}

void tst_EventSettings::allEventsSetters()
{
    QSignalSpy reloaded(m_manager->eventModel(), &EventModel::eventsChanged);
    // The setters for all events return how many events they changed rather than a bool. With no
    // events that is 0, and the list is not reloaded.
    QCOMPARE(m_manager->updateBeautyIntensityForAllEvents(true, 0.4f), 0);
    QCOMPARE(m_manager->updateBeautyDefaultsForAllEvents("f", "#000", true, .1f, .2f), 0);
    QCOMPARE(reloaded.count(), 0);

    const int first = createEvent(QStringLiteral("One"));
    const int second = createEvent(QStringLiteral("Two"));
    // createEvent() reloads the list too, so the spy is emptied to count only what the next calls
    // do.
    reloaded.clear();
    QSignalSpy updated(m_manager.get(), &EventManager::eventUpdated);

    // The intensity of 3.0 is limited to 1.0 in each row, as in the setter for a single event. Two
    // changed rows still cause only one reload.
    QCOMPARE(m_manager->updateBeautyIntensityForAllEvents(true, 3.0f), 2);
    QCOMPARE(reloaded.count(), 1);
    for (int id : {first, second}) {
        const EventData event = m_fixture.db()->getEvent(id);
        QCOMPARE(event.beautyFilter, true);
        QCOMPARE(event.beautyIntensity, 1.0f);
    }

    // Here -1.0 becomes 0.0 while the sharpness of 0.3 is within range and stays. The filter goes
    // from on to off, so the value stored by the previous call cannot pass for the new one.
    QCOMPARE(m_manager->updateBeautyDefaultsForAllEvents("cool", "#112233", false, -1.0f, 0.3f), 2);
    QCOMPARE(reloaded.count(), 2);
    for (int id : {first, second}) {
        const EventData event = m_fixture.db()->getEvent(id);
        QCOMPARE(event.defaultFilterId, QStringLiteral("cool"));
        QCOMPARE(event.defaultSkinTone, QStringLiteral("#112233"));
        QCOMPARE(event.beautyFilter, false);
        QCOMPARE(event.beautyIntensity, 0.0f);
        QCOMPARE(event.beautySharpness, 0.3f);
    }
    // These setters announce themselves through the model reload alone; eventUpdated, which
    // carries one id, is not sent for any of the rows.
    QCOMPARE(updated.count(), 0);

    // A store that refuses every row counts nothing and reloads nothing.
    QVERIFY(m_fixture.makeReadOnly());
    QCOMPARE(m_manager->updateBeautyIntensityForAllEvents(false, 0.5f), 0);
    QCOMPARE(reloaded.count(), 2);
}

void tst_EventSettings::detailsKeysAndTypes()
{
    const int id = createEvent(QStringLiteral("Details"));
    const QVariantMap details = m_manager->getEventDetails(id);

    // The types matter as well as the keys. beautyIntensity and beautySharpness are float in
    // EventData but must be double in the map, because sameValue() allows for rounding only when
    // it sees a double.
    const QList<QPair<QString, int>> expected = {
        {"id", QMetaType::Int},
        {"name", QMetaType::QString},
        {"location", QMetaType::QString},
        {"eventDate", QMetaType::QDateTime},
        {"captureMode", QMetaType::QString},
        {"digitalProps", QMetaType::Bool},
        {"beautyFilter", QMetaType::Bool},
        {"beautyIntensity", QMetaType::Double},
        {"beautySharpness", QMetaType::Double},
        {"defaultFilterId", QMetaType::QString},
        {"defaultSkinTone", QMetaType::QString},
        {"watermark", QMetaType::Bool},
        {"postProcessing", QMetaType::Bool},
        {"rawPath", QMetaType::QString},
        {"finalPath", QMetaType::QString},
        {"startScreenMessage", QMetaType::QString},
        {"selectedLayout", QMetaType::QString},
        {"countdownDuration", QMetaType::Int},
        {"firstShotCountdown", QMetaType::Int},
        {"nextShotCountdown", QMetaType::Int},
        {"shotInterval", QMetaType::Int},
        {"autoCut", QMetaType::Bool},
        {"mirrorMode", QMetaType::Bool},
        {"liveViewOverlay", QMetaType::Bool},
        {"shootingMode", QMetaType::Int},
        {"manualPhotoCount", QMetaType::Int},
        {"defaultDisplayMode", QMetaType::Int},
        {"landingBackground", QMetaType::QString},
        {"modeSelectionBackground", QMetaType::QString},
        {"paperSize", QMetaType::QString},
        {"isLandscape", QMetaType::Bool},
        {"layoutSlotCount", QMetaType::Int},
        {"liveViewBackground", QMetaType::Bool},
        {"poseGuide", QMetaType::Bool},
        {"totalPhotos", QMetaType::Int},
        {"printCount", QMetaType::Int},
        {"pendingFiles", QMetaType::Int},
    };
    // Guards the table itself. With 37 different keys here, 37 in the map and each one found in
    // the loop below, the map can have no key that is not listed.
    QCOMPARE(expected.size(), 37);
    QCOMPARE(details.size(), 37);
    for (const auto &[key, type] : expected) {
        // Checked before the type, since value() returns an invalid variant for a missing key and
        // would make it look like a wrong type.
        QVERIFY2(details.contains(key), qPrintable(key));
        QVERIFY2(details.value(key).typeId() == type, qPrintable(key));
    }

    QCOMPARE(details.value("id").toInt(), id);
    // A date without a time means midnight at the start of that day.
    QCOMPARE(details.value("eventDate").toDateTime(), QDateTime(QDate(2026, 3, 3), QTime(0, 0)));
    QCOMPARE(details.value("landingBackground").toString(), QString());
    // Without a selected layout the layout values are the defaults.
    QCOMPARE(details.value("paperSize").toString(), QStringLiteral("6x4"));
    QCOMPARE(details.value("isLandscape").toBool(), false);
    QCOMPARE(details.value("layoutSlotCount").toInt(), 3);
    QCOMPARE(details.value("pendingFiles").toInt(), 0);

    // A date text that is not ISO 8601 gives an event without a date.
    QVERIFY(m_manager->createEvent(QStringLiteral("No date"), QString(),
                                   QStringLiteral("24/12/2026")));
    // The event is still created when its date cannot be read, and is found by its id because the
    // manager does not return one.
    const QVariantMap undated = m_manager->getEventDetails(newestId());
    QCOMPARE(undated.value("name").toString(), QStringLiteral("No date"));
    // The entry keeps its type and holds an invalid QDateTime, so a reader has to test isValid()
    // rather than look for a missing key.
    QCOMPARE(undated.value("eventDate").typeId(), int(QMetaType::QDateTime));
    QVERIFY(!undated.value("eventDate").toDateTime().isValid());
}

void tst_EventSettings::detailsOfMissingEvents()
{
    const int id = createEvent(QStringLiteral("Soon gone"));
    // Shows that the event had details while it existed, so the empty map at the end is due to the
    // deletion.
    QVERIFY(!m_manager->getEventDetails(id).isEmpty());
    // An empty map is the only sign of a missing event here, the same for 0, for a negative id and
    // for a deleted one.
    QVERIFY(m_manager->getEventDetails(0).isEmpty());
    QVERIFY(m_manager->getEventDetails(-5).isEmpty());
    QVERIFY(m_manager->deleteEvent(id));
    QVERIFY(m_manager->getEventDetails(id).isEmpty());
}

void tst_EventSettings::detailsCounts()
{
    const int id = createEvent(QStringLiteral("Counted"));
    // The photos differ only in path and type and share one session, so the type alone can decide
    // which of them count.
    const auto photo = [id](const QString &path, const QString &type) {
        PhotoData data;
        data.eventId = id;
        data.filePath = path;
        data.type = type;
        data.sessionId = QStringLiteral("s1");
        return data;
    };
    QVERIFY(m_fixture.db()->addPhoto(photo("/a.jpg", "original")));
    QVERIFY(m_fixture.db()->addPhoto(photo("/b.jpg", "original")));
    // A collage is not a photo taken: two originals and one collage must give a totalPhotos of 2.
    QVERIFY(m_fixture.db()->addPhoto(photo("/c.jpg", "collage")));
    // The 4 differs from the three stored files and the two originals, so a printCount worked out
    // from the photos would be noticed.
    QVERIFY(m_fixture.db()->incrementPrintCount(id, 4, true));

    const QVariantMap details = m_manager->getEventDetails(id);
    QCOMPARE(details.value("totalPhotos").toInt(), 2);
    QCOMPARE(details.value("printCount").toInt(), 4);
}

QTEST_GUILESS_MAIN(tst_EventSettings)
#include "tst_eventsettings.moc"
