// Creating, duplicating, renaming and deleting events: rows, folders, the list
// model and the signals, including names that must not leave the events folder.
#include "eventmanager.h"
#include "eventtestfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

namespace {

// Records the lifecycle signals in the order they arrive.
class SignalLog : public QObject
{
public:
    // One list collects signals from two senders, the list model and the manager, so their
    // relative order can be compared; separate QSignalSpy objects would give only counts. The
    // lambdas use this object as their context, so the connections end with it and a short-lived
    // log can be made for each case. No Q_OBJECT is needed, since the class has no signals or
    // slots of its own.
    explicit SignalLog(EventManager *manager)
    {
        connect(manager->eventModel(), &EventModel::eventsChanged, this,
                [this] { entries << QStringLiteral("eventsChanged"); });
        connect(manager, &EventManager::eventCreated, this,
                [this](int id) { entries << QStringLiteral("eventCreated %1").arg(id); });
        connect(manager, &EventManager::eventUpdated, this,
                [this](int id) { entries << QStringLiteral("eventUpdated %1").arg(id); });
        connect(manager, &EventManager::eventDeleted, this,
                [this](int id) { entries << QStringLiteral("eventDeleted %1").arg(id); });
        connect(manager, &EventManager::error, this,
                [this](const QString &message) { entries << QStringLiteral("error ") + message; });
    }
    // One line per signal, such as "eventCreated 4", or "error " followed by the message.
    QStringList entries;
};

// Every file and folder below a folder, relative to it.
QSet<QString> treeOf(const QString &root)
{
    QSet<QString> entries;
    // Hidden entries are included and subfolders are walked, so a stray dot file or a deeply
    // nested folder is seen as well.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // Paths are made relative to the root, for example Events/Gala/Originals, so they can be
    // compared by prefix.
    while (it.hasNext())
        entries.insert(QDir(root).relativeFilePath(it.next()));
    return entries;
}

// Finds the newest event by its highest id, which relies on ids growing with each insert. It is
// needed because createEvent and duplicateEvent return only success or failure. With no events it
// returns 0, which the tests treat as no event.
int lastEventId(DatabaseManager *db)
{
    int maxId = 0;
    for (const EventData &event : db->getAllEvents())
        maxId = qMax(maxId, event.id);
    return maxId;
}

} // namespace

// Checks each lifecycle operation from several sides: the database row, the folders on disk, the
// list model and the signals. Every test function and data row gets a new database and manager
// from init, so event counts and row numbers can be compared with fixed values. Tests that compare
// signals start listening only after their own preparation, so the creation of a source event does
// not appear in the log.
class tst_EventLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void createEvent();
    void createEventNames_data();
    void createEventNames();
    void namesThatSanitiseAlike_data();
    void namesThatSanitiseAlike();
    void createFailures_data();
    void createFailures();
    void insertFailure();
    void duplicateEvent();
    void renameEvent();
    void deleteEvent();
    void missingEvents();

private:
    EventTestFixture m_fixture;
    std::unique_ptr<EventManager> m_manager;
};

void tst_EventLifecycle::init()
{
    // If this fails, Qt Test skips the test function, so the tests can use the database without
    // checking it.
    QVERIFY(m_fixture.setUp());
    m_manager = std::make_unique<EventManager>(m_fixture.db());
}

void tst_EventLifecycle::cleanup()
{
    // The manager goes first because it was handed the database that tearDown disposes of.
    m_manager.reset();
    m_fixture.tearDown();
}

void tst_EventLifecycle::createEvent()
{
    SignalLog log(m_manager.get());
    QVERIFY(m_manager->createEvent(QStringLiteral("Tiệc cưới Lan & Minh"), QStringLiteral("Hà Nội"),
                                   QStringLiteral("2026-12-24T18:30:00")));
    const int id = lastEventId(m_fixture.db());
    QVERIFY(id > 0);
    // The list model changes before eventCreated is sent, so a receiver that looks up the new id
    // finds it in the list already.
    QCOMPARE(log.entries,
             QStringList({"eventsChanged", QStringLiteral("eventCreated %1").arg(id)}));

    const QString folder = AppPaths::instance().eventDir(QStringLiteral("Tiệc cưới Lan & Minh"));
    // Blanks turn into underscores, while accented letters and the ampersand stay as they are.
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("Tiệc_cưới_Lan_&_Minh"));
    // The loop passes the folder name to QVERIFY2, so a failure says which of the three is
    // missing.
    for (const char *sub : {"Originals", "Final", "Layouts"})
        QVERIFY2(QFileInfo(QDir(folder).filePath(sub)).isDir(), sub);
    // Backgrounds and printout are made later, by the operations that fill them.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("Backgrounds")));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("printout")));

    const EventData event = m_fixture.db()->getEvent(id);
    QCOMPARE(event.name, QStringLiteral("Tiệc cưới Lan & Minh"));
    QCOMPARE(event.location, QStringLiteral("Hà Nội"));
    // The text is read as local time without a zone: 2026-12-24T18:30:00 must equal that date at
    // 18:30 here.
    QCOMPARE(event.eventDate, QDateTime(QDate(2026, 12, 24), QTime(18, 30)));
    QCOMPARE(event.rawPath, QDir(folder).filePath("Originals"));
    QCOMPARE(event.finalPath, QDir(folder).filePath("Final"));
    // The values a new event starts with.
    QCOMPARE(event.captureMode, QStringLiteral("photo"));
    QCOMPARE(event.watermark, true);
    QCOMPARE(event.digitalProps, false);
    QCOMPARE(event.beautyFilter, false);
    QCOMPARE(event.postProcessing, false);
    QCOMPARE(event.countdownDuration, 3);
    QCOMPARE(event.firstShotCountdown, 6);
    QCOMPARE(event.nextShotCountdown, 5);
    QCOMPARE(event.shotInterval, 500);
    QCOMPARE(event.shootingMode, 1);
    QCOMPARE(event.manualPhotoCount, 6);
    QCOMPARE(event.mirrorMode, true);
    QCOMPARE(event.liveViewOverlay, false);
    QCOMPARE(event.liveViewBackground, true);
    QCOMPARE(event.poseGuide, true);
    QCOMPARE(event.defaultDisplayMode, 1);
    // QCOMPARE needs both sides to have the same type, hence the f suffix, and it compares floats
    // with a tolerance.
    QCOMPARE(event.beautyIntensity, 0.7f);
    QCOMPARE(event.beautySharpness, 0.5f);
    QVERIFY(event.selectedLayout.isEmpty());
    QVERIFY(event.landingBackground.isEmpty());
    QCOMPARE(m_fixture.db()->getPrintCount(id), 0);

    // No refresh is called in this test, so the manager must have updated the list itself.
    QCOMPARE(m_manager->eventModel()->rowCount(), 1);
    QCOMPARE(m_manager->eventModel()->getEventId(0), id);
}

// Each row pairs a name as typed with the folder it must produce. Names that leave nothing usable
// fall back to Unnamed_Event.
void tst_EventLifecycle::createEventNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");

    QTest::newRow("slash") << "/"
                           << "Unnamed_Event";
    QTest::newRow("dot dot") << ".."
                             << "Unnamed_Event";
    // The climbing dots and the slashes both go, so only "outside" is left and the folder stays
    // inside the events folder.
    QTest::newRow("traversal") << "../../outside"
                               << "outside";
    // Separators are dropped, not replaced, so the parts join up: /etc/passwd gives etcpasswd.
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "etcpasswd";
    // Backslashes are treated as separators on every platform, not only on Windows.
    QTest::newRow("backslashes") << "..\\..\\win"
                                 << "win";
    QTest::newRow("only punctuation") << "?*<>|:\""
                                      << "Unnamed_Event";
    // Blanks count as usable characters: three of them give three underscores, not the fallback
    // name.
    QTest::newRow("blanks only") << "   "
                                 << "___";
    // The folder name is cut to 100 characters, while the event name keeps all 500.
    QTest::newRow("500 characters") << QString(500, QLatin1Char('x')) << QString(100, 'x');
    // CON is a device name on Windows and cannot be used for a folder there, so a prefix is added.
    QTest::newRow("reserved device") << "CON"
                                     << "Event_CON";
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the b would become part of it. Both control characters are expected to survive in the
    // folder name.
    QTest::newRow("control characters") << QStringLiteral("a\x01"
                                                          "b\tc")
                                        << "a\x01"
                                           "b\tc";
}

void tst_EventLifecycle::createEventNames()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);

    const QString base = EventTestFixture::eventsBase();
    const QString outside = QFileInfo(base).path(); // the Pictures/Viroridizi folder
    // Taken before the event is created, so anything the fixture put there is not blamed on
    // createEvent.
    const QSet<QString> outsideBefore = treeOf(outside);

    // An empty location and an empty date are accepted; only the name is required.
    QVERIFY(m_manager->createEvent(name, QString(), QString()));
    const EventData event = m_fixture.db()->getEvent(lastEventId(m_fixture.db()));
    // Only the folder name is sanitised; the row keeps the name exactly as it was typed.
    QCOMPARE(event.name, name);

    // The folder is one direct child of the events folder, named by the sanitiser.
    QCOMPARE(QFileInfo(event.rawPath).path(), QDir(base).filePath(folder));
    QVERIFY(QFileInfo(event.rawPath).isDir());
    // The events folder must hold this one folder and no other, which also rules out a second one
    // whose name merely begins the same way.
    QCOMPARE(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{folder});

    // Nothing appeared anywhere else.
    QSet<QString> added = treeOf(outside) - outsideBefore;
    // New entries must lie under the event's own folder, for example Events/etcpasswd/Originals.
    // Anything that climbed out would lack this prefix.
    for (const QString &entry : added)
        QVERIFY2(entry.startsWith(QStringLiteral("Events/") + folder), qPrintable(entry));
}

void tst_EventLifecycle::namesThatSanitiseAlike_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("folders"); // each event's folder, in creation order
    // Both names sanitise to Year_End, so the second event gets the first free number, which
    // starts at 2.
    QTest::newRow("blank and underscore")
        << QStringList{"Year End", "Year_End"} << QStringList{"Year_End", "Year_End_2"};
    QTest::newRow("dots and forbidden characters")
        << QStringList{"..", "...", "<>:"}
        << QStringList{"Unnamed_Event", "Unnamed_Event_2", "Unnamed_Event_3"};
    // Event names need not be unique; only their folders have to differ.
    QTest::newRow("same name twice")
        << QStringList{"Gala", "Gala"} << QStringList{"Gala", "Gala_2"};
    // The first event owns Gala_2 by its own name and the second owns Gala. The third finds both
    // taken and moves on to Gala_3.
    QTest::newRow("suffix taken by a name")
        << QStringList{"Gala_2", "Gala", "Gala"} << QStringList{"Gala_2", "Gala", "Gala_3"};
}

void tst_EventLifecycle::namesThatSanitiseAlike()
{
    // Every event gets a folder of its own, so no two share layouts or photos.
    QFETCH(QStringList, names);
    QFETCH(QStringList, folders);
    const QDir base(EventTestFixture::eventsBase());
    // Events are created one after another in the same database, because the suffix depends on
    // which folders earlier events already use.
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(m_manager->createEvent(names.at(i), QString(), QString()));
        const EventData event = m_fixture.db()->getEvent(lastEventId(m_fixture.db()));
        QCOMPARE(event.rawPath, base.filePath(folders.at(i) + "/Originals"));
        QCOMPARE(event.finalPath, base.filePath(folders.at(i) + "/Final"));
        QVERIFY(QFileInfo(base.filePath(folders.at(i) + "/Layouts")).isDir());
    }
    // Each creation must give a new event; reusing an earlier one for an equal name would leave
    // too few rows.
    QCOMPARE(m_manager->eventModel()->rowCount(), names.size());
}

void tst_EventLifecycle::createFailures_data()
{
    // The rows follow the order in which the folders are made: Originals, Final, Layouts. Blocking
    // one of them with a file shows that the earlier ones exist and that creation stops at that
    // point.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("blockedEntry"); // made a plain file, relative to the events folder
    QTest::addColumn<QString>("errorPrefix");
    QTest::addColumn<QStringList>("foldersLeft");

    // An empty name is refused outright instead of getting the fallback folder that ".." gets.
    QTest::newRow("empty name") << QString() << QString() << "Event name cannot be empty"
                                << QStringList();
    QTest::newRow("event folder is a file")
        << "Blocked"
        << "Blocked"
        << "Failed to create Originals directory: " << QStringList();
    // Originals is made before Final fails, and it is left in place.
    QTest::newRow("Final is a file")
        << "Half"
        << "Half/Final"
        << "Failed to create Final directory: " << QStringList{"Half/Originals"};
    QTest::newRow("Layouts is a file")
        << "Most"
        << "Most/Layouts"
        << "Failed to create Layouts directory: " << QStringList{"Most/Originals", "Most/Final"};
}

void tst_EventLifecycle::createFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, blockedEntry);
    QFETCH(QString, errorPrefix);
    QFETCH(QStringList, foldersLeft);

    const QDir base(EventTestFixture::eventsBase());
    if (!blockedEntry.isEmpty()) {
        // For "Half/Final" this makes the folder Half; for "Blocked" the parent is ".", the events
        // folder itself. The case relies on createEvent still choosing Half although that folder
        // is already on disk.
        QVERIFY(base.mkpath(QFileInfo(blockedEntry).path()));
        QFile blocker(base.filePath(blockedEntry));
        // Opening for writing creates the file, and it stays as an obstacle after the QFile closes
        // at the end of the block.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    QSignalSpy errors(m_manager.get(), &EventManager::error);
    QSignalSpy created(m_manager.get(), &EventManager::eventCreated);
    QVERIFY(!m_manager->createEvent(name, QStringLiteral("x"), QString()));
    QCOMPARE(errors.count(), 1);
    // Only the beginning is compared, because the rest of the message depends on where the
    // temporary folder is.
    QVERIFY2(errors.at(0).at(0).toString().startsWith(errorPrefix),
             qPrintable(errors.at(0).at(0).toString()));
    QCOMPARE(created.count(), 0);
    // The row is inserted only after the folders are ready, so a failed folder leaves no event
    // behind.
    QCOMPARE(m_fixture.db()->getEventCount(), 0);
    for (const QString &folder : foldersLeft)
        QVERIFY2(QFileInfo(base.filePath(folder)).isDir(), qPrintable(folder));
}

void tst_EventLifecycle::insertFailure()
{
    // Only the database refuses writes from here on; folders can still be made, as the last check
    // shows.
    QVERIFY(m_fixture.makeReadOnly());
    QSignalSpy errors(m_manager.get(), &EventManager::error);
    QSignalSpy changed(m_manager->eventModel(), &EventModel::eventsChanged);
    QVERIFY(!m_manager->createEvent(QStringLiteral("Offline"), QString(), QString()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to create event"));
    // With no row inserted, the list must not announce a change.
    QCOMPARE(changed.count(), 0);
    // The folders made before the insert stay.
    QVERIFY(QFileInfo(AppPaths::instance().originalsDir(QStringLiteral("Offline"))).isDir());
}

void tst_EventLifecycle::duplicateEvent()
{
    QVERIFY(m_manager->createEvent(QStringLiteral("Gala"), QStringLiteral("Hall B"),
                                   QStringLiteral("2026-05-01T10:00:00")));
    const int sourceId = lastEventId(m_fixture.db());
    // The source gets values that differ from the defaults (9, 7 and 1200 instead of 6, 5 and
    // 500), so a copy that simply started with defaults would be noticed.
    QVERIFY(m_manager->updateEventPath(sourceId, QStringLiteral("landingBackground"),
                                       QStringLiteral("/pics/landing.png")));
    QVERIFY(m_manager->updateCaptureTimings(sourceId, 9, 7, 1200));
    // Read again after the two updates, so the record written back below carries them along with
    // the new layout.
    EventData source = m_fixture.db()->getEvent(sourceId);
    source.selectedLayout = QStringLiteral("/layouts/frame.png");
    QVERIFY(m_fixture.db()->updateEvent(source));

    SignalLog log(m_manager.get());
    QVERIFY(m_manager->duplicateEvent(sourceId));
    // Duplicating sends no eventCreated, so a listener learns of the copy from the list alone; the
    // test takes the new id from the database.
    QCOMPARE(log.entries, QStringList{"eventsChanged"});

    const int copyId = lastEventId(m_fixture.db());
    const EventData copy = m_fixture.db()->getEvent(copyId);
    QCOMPARE(copy.name, QStringLiteral("Gala (Copy)"));
    QCOMPARE(copy.location, QStringLiteral("Hall B"));
    QCOMPARE(copy.eventDate, source.eventDate);
    QCOMPARE(copy.firstShotCountdown, 9);
    QCOMPARE(copy.nextShotCountdown, 7);
    QCOMPARE(copy.shotInterval, 1200);
    // The layout is carried over as a path, so the copy refers to the same file as its source.
    QCOMPARE(copy.selectedLayout, QStringLiteral("/layouts/frame.png"));
    QCOMPARE(copy.landingBackground, source.landingBackground);
    const QString copyFolder = AppPaths::instance().eventDir(copy.name);
    QCOMPARE(QFileInfo(copyFolder).fileName(), QStringLiteral("Gala_(Copy)"));
    QCOMPARE(copy.rawPath, QDir(copyFolder).filePath("Originals"));
    QCOMPARE(copy.finalPath, QDir(copyFolder).filePath("Final"));
    QVERIFY(QFileInfo(copy.rawPath).isDir());
    QVERIFY(QFileInfo(copy.finalPath).isDir());
    // Unlike createEvent, duplicating makes no Layouts folder.
    QVERIFY(!QFileInfo::exists(QDir(copyFolder).filePath("Layouts")));

    // A second copy gets folders of its own; a copy of a copy adds the suffix again.
    QVERIFY(m_manager->duplicateEvent(sourceId));
    const EventData second = m_fixture.db()->getEvent(lastEventId(m_fixture.db()));
    QCOMPARE(second.name, QStringLiteral("Gala (Copy)"));
    // Both copies are named "Gala (Copy)", so the second gets the folder Gala_(Copy)_2, following
    // the same numbering as createEvent.
    QCOMPARE(second.rawPath, copyFolder + "_2/Originals");
    QVERIFY(m_manager->duplicateEvent(copyId));
    QCOMPARE(m_fixture.db()->getEvent(lastEventId(m_fixture.db())).name,
             QStringLiteral("Gala (Copy) (Copy)"));
    // The source, its two copies and the copy of the first copy make four.
    QCOMPARE(m_manager->eventModel()->rowCount(), 4);
}

void tst_EventLifecycle::renameEvent()
{
    QVERIFY(m_manager->createEvent(QStringLiteral("A"), QStringLiteral("here"),
                                   QStringLiteral("2026-01-02T03:04:05")));
    const int id = lastEventId(m_fixture.db());
    const EventData before = m_fixture.db()->getEvent(id);

    // Attached after the creation, so only the signals of the rename are recorded.
    SignalLog log(m_manager.get());
    QVERIFY(m_manager->updateEventName(id, QStringLiteral("B")));
    // As with creation, the list is up to date before eventUpdated tells others to look.
    QCOMPARE(log.entries,
             QStringList({"eventsChanged", QStringLiteral("eventUpdated %1").arg(id)}));

    const EventData after = m_fixture.db()->getEvent(id);
    QCOMPARE(after.name, QStringLiteral("B"));
    QCOMPARE(after.location, before.location);
    QCOMPARE(after.eventDate, before.eventDate);
    // The folders keep the name they were made with.
    QCOMPARE(after.rawPath, before.rawPath);
    QCOMPARE(after.finalPath, before.finalPath);
    // No folder appears for the new name, so after a rename the stored rawPath and finalPath are
    // the way to find the photos, not a path built from the name.
    QVERIFY(!QFileInfo::exists(AppPaths::instance().eventDir(QStringLiteral("B"))));
    QCOMPARE(m_manager->eventModel()->getEventData(0).value("name").toString(),
             QStringLiteral("B"));
}

void tst_EventLifecycle::deleteEvent()
{
    QVERIFY(m_manager->createEvent(QStringLiteral("Gone"), QString(), QString()));
    const int id = lastEventId(m_fixture.db());
    const QString folder = AppPaths::instance().eventDir(QStringLiteral("Gone"));

    SignalLog log(m_manager.get());
    QVERIFY(m_manager->deleteEvent(id));
    // The row has left the list by the time eventDeleted arrives, so a receiver can no longer find
    // the id there.
    QCOMPARE(log.entries,
             QStringList({"eventsChanged", QStringLiteral("eventDeleted %1").arg(id)}));
    // Reading an event that is not there gives a record with id 0.
    QCOMPARE(m_fixture.db()->getEvent(id).id, 0);
    QCOMPARE(m_manager->eventModel()->rowCount(), 0);
    // Only the row goes.
    QVERIFY(QFileInfo(QDir(folder).filePath("Originals")).isDir());
}

void tst_EventLifecycle::missingEvents()
{
    QVERIFY(m_manager->createEvent(QStringLiteral("Kept"), QString(), QString()));
    const int id = lastEventId(m_fixture.db());
    // Only one event exists, so an id this far above it cannot belong to another.
    const int missing = id + 100;

    // Holds a label for failure messages, the call to make and the error text expected without its
    // "error " prefix.
    struct Case
    {
        const char *what;
        std::function<bool()> call;
        QString error;
    };
    // The lambdas capture local variables by reference, which is valid because the list is used up
    // within this function. "rename to empty" uses the real id, so only the name can be at fault
    // there.
    const QList<Case> cases = {
        {"rename missing", [&] { return m_manager->updateEventName(missing, "X"); },
         "Event not found"},
        {"rename to empty", [&] { return m_manager->updateEventName(id, QString()); },
         "Event name cannot be empty"},
        {"rename id 0", [&] { return m_manager->updateEventName(0, "X"); }, "Event not found"},
        {"duplicate missing", [&] { return m_manager->duplicateEvent(missing); },
         "Event not found"},
        {"duplicate negative", [&] { return m_manager->duplicateEvent(-3); }, "Event not found"},
        {"delete missing", [&] { return m_manager->deleteEvent(missing); }, "Event not found"},
        {"delete id 0", [&] { return m_manager->deleteEvent(0); }, "Event not found"},
    };
    for (const Case &c : cases) {
        // A new log for each case keeps the errors of earlier cases out of the comparison.
        SignalLog log(m_manager.get());
        QVERIFY2(!c.call(), c.what);
        // The log must hold the error and nothing else: a refused call sends no eventsChanged and
        // reports its error once.
        QCOMPARE(log.entries, QStringList{QStringLiteral("error ") + c.error});
    }
    // Neither the refused renames nor the refused deletes may touch the event that does exist.
    QCOMPARE(m_fixture.db()->getEvent(id).name, QStringLiteral("Kept"));
    QCOMPARE(m_fixture.db()->getEventCount(), 1);
}

QTEST_GUILESS_MAIN(tst_EventLifecycle)
#include "tst_eventlifecycle.moc"
