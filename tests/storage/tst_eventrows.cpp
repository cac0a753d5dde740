// Event, photo, print-counter and machine rows.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

// Checks how event, photo, print-counter and machine rows are stored and read back. A fresh
// database file is opened before each test function and each data row, and closed afterwards, so
// ids and counts start over and no test depends on another. Most checks write through
// DatabaseManager and read back through it; where the stored form itself matters, a second raw
// connection to the same file changes or reads the columns directly.
class tst_EventRows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingEventIsDefaultRecord();
    void outOfRangeValuesReadAsDefaults_data();
    void outOfRangeValuesReadAsDefaults();
    void writeBackKeepsEveryField();
    void searchMatchesTextLiterally_data();
    void searchMatchesTextLiterally();
    void duplicateAndDelete();
    void printCounters();
    void photoRows();
    void machines();

private:
    int createNamed(const QString &name, const QString &location = QString());

    QTemporaryDir m_dir;
    QString m_path;
    // Owned by the fixture: created in init() and deleted in cleanup(), so it is valid just while
    // a test function runs.
    DatabaseManager *m_db = nullptr;
    int m_counter = 0;
};

void tst_EventRows::init()
{
    // The directory lives as long as the fixture, so the rising counter gives each run its own
    // file: e1.db, then e2.db. Reusing a name would bring back the rows of the previous run.
    m_path = m_dir.filePath(QStringLiteral("e%1.db").arg(++m_counter));
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
}

void tst_EventRows::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

// Stores an event with just these two fields set, leaving the rest at the EventData defaults, and
// returns the id from createEvent.
int tst_EventRows::createNamed(const QString &name, const QString &location)
{
    EventData event;
    event.name = name;
    event.location = location;
    return m_db->createEvent(event);
}

void tst_EventRows::missingEventIsDefaultRecord()
{
    const EventData event = m_db->getEvent(4711);
    // Id 0 is how a caller tells that nothing was found, since the other fields hold ordinary
    // usable defaults.
    QCOMPARE(event.id, 0);
    QCOMPARE(event.countdownDuration, 3);
    QCOMPARE(event.shotInterval, 2000);
    QCOMPARE(event.beautyIntensity, 0.7f);
    QCOMPARE(event.beautySharpness, 0.5f);
    QCOMPARE(event.defaultDisplayMode, 1);
}

void tst_EventRows::outOfRangeValuesReadAsDefaults_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    // Rows sit on both sides of a limit: a countdown of 60 is kept, while 61 and -1 both read as
    // 3. A replaced value becomes the field's default instead of the nearest limit, so 61 does not
    // turn into 60.
    QTest::newRow("first countdown -1") << "first_shot_countdown" << QVariant(-1) << QVariant(3);
    QTest::newRow("first countdown 60") << "first_shot_countdown" << QVariant(60) << QVariant(60);
    QTest::newRow("next countdown 61") << "next_shot_countdown" << QVariant(61) << QVariant(3);
    // Zero is a real countdown and must survive, unlike the display mode below, where 0 reads as
    // 1.
    QTest::newRow("countdown 0") << "countdown_duration" << QVariant(0) << QVariant(0);
    QTest::newRow("countdown 99") << "countdown_duration" << QVariant(99) << QVariant(3);
    QTest::newRow("interval 60000") << "shot_interval" << QVariant(60000) << QVariant(60000);
    QTest::newRow("interval 60001") << "shot_interval" << QVariant(60001) << QVariant(2000);
    QTest::newRow("mode 2") << "shooting_mode" << QVariant(2) << QVariant(2);
    QTest::newRow("mode 3") << "shooting_mode" << QVariant(3) << QVariant(0);
    QTest::newRow("photos 20") << "manual_photo_count" << QVariant(20) << QVariant(20);
    QTest::newRow("photos 21") << "manual_photo_count" << QVariant(21) << QVariant(0);
    QTest::newRow("display 0") << "default_display_mode" << QVariant(0) << QVariant(1);
    // An empty QVariant is bound as SQL NULL, so this covers a column with no value at all.
    QTest::newRow("display NULL") << "default_display_mode" << QVariant() << QVariant(1);
    QTest::newRow("display 3") << "default_display_mode" << QVariant(3) << QVariant(3);
    QTest::newRow("intensity 1.0") << "beauty_intensity" << QVariant(1.0) << QVariant(1.0f);
    QTest::newRow("intensity 1.5") << "beauty_intensity" << QVariant(1.5) << QVariant(0.7f);
    QTest::newRow("intensity -0.1") << "beauty_intensity" << QVariant(-0.1) << QVariant(0.7f);
    // Both ends of the 0.0 to 1.0 scale are accepted, so a stored 0.0 must not be mistaken for an
    // unset value.
    QTest::newRow("sharpness 0.0") << "beauty_sharpness" << QVariant(0.0) << QVariant(0.0f);
    QTest::newRow("sharpness 2") << "beauty_sharpness" << QVariant(2.0) << QVariant(0.5f);
}

// Maps a column name to the EventData member it is read into, so one test body can serve all the
// data rows. A column used in the data table needs an entry here: for an unknown name the lookup
// gives an empty std::function, and calling that throws.
static QVariant fieldOf(const EventData &event, const QString &column)
{
    static const QHash<QString, std::function<QVariant(const EventData &)>> fields = {
        {"first_shot_countdown", [](const EventData &e) { return e.firstShotCountdown; }},
        {"next_shot_countdown", [](const EventData &e) { return e.nextShotCountdown; }},
        {"countdown_duration", [](const EventData &e) { return e.countdownDuration; }},
        {"shot_interval", [](const EventData &e) { return e.shotInterval; }},
        {"shooting_mode", [](const EventData &e) { return e.shootingMode; }},
        {"manual_photo_count", [](const EventData &e) { return e.manualPhotoCount; }},
        {"default_display_mode", [](const EventData &e) { return e.defaultDisplayMode; }},
        {"beauty_intensity", [](const EventData &e) { return e.beautyIntensity; }},
        {"beauty_sharpness", [](const EventData &e) { return e.beautySharpness; }},
    };
    return fields.value(column)(event);
}

void tst_EventRows::outOfRangeValuesReadAsDefaults()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    // The event is first created with ordinary values, then changed with plain SQL, which gets the
    // out-of-range number into the table without passing through createEvent or updateEvent.
    const int id = createNamed("Range");
    {
        // The block ends the raw connection's lifetime before DatabaseManager reads the row.
        RawConnection raw(m_path);
        QSqlQuery query(raw.db());
        // SQL parameters can stand for values but not for column names, so the name is put into
        // the text and the value and id are bound.
        query.prepare(QStringLiteral("UPDATE events SET %1 = :v WHERE id = :id").arg(column));
        query.bindValue(":v", stored);
        query.bindValue(":id", id);
        QVERIFY(query.exec());
    }
    // Every read path applies the same replacements.
    QCOMPARE(fieldOf(m_db->getEvent(id), column), expected);
    // The database is new for this data row, so the first list entry is the event created above.
    QCOMPARE(fieldOf(m_db->getAllEvents().value(0), column), expected);
    QCOMPARE(fieldOf(m_db->searchEvents("Range").value(0), column), expected);
}

void tst_EventRows::writeBackKeepsEveryField()
{
    EventData event;
    event.name = "Lễ cưới";
    event.location = "Huế";
    event.eventDate = QDateTime(QDate(2025, 6, 7), QTime(15, 30, 0));
    event.captureMode = "gif";
    event.digitalProps = true;
    event.beautyFilter = true;
    event.beautyIntensity = 0.3f;
    event.defaultFilterId = "warm";
    event.defaultSkinTone = "pink";
    event.beautySharpness = 0.9f;
    event.watermark = true;
    event.postProcessing = true;
    event.thumbnailPath = "/t.png";
    event.rawPath = "/raw";
    event.finalPath = "/final";
    event.startMessage = "Xin chào";
    event.selectedLayout = "L1.png";
    event.autoCut = true;
    // The three countdowns differ (9, 8, 7), so a mix-up between their columns would show in the
    // comparison.
    event.countdownDuration = 9;
    event.firstShotCountdown = 8;
    event.nextShotCountdown = 7;
    event.shotInterval = 4500;
    event.shootingMode = 2;
    event.manualPhotoCount = 6;
    event.mirrorMode = true;
    event.liveViewOverlay = true;
    event.landingBackground = "/l.png";
    event.modeSelectionBackground = "/m.png";
    event.liveViewBackground = true;
    event.poseGuide = true;
    event.defaultDisplayMode = 3;
    const int id = m_db->createEvent(event);
    QVERIFY(id > 0);
    // A second row means the loop below performs two updates, and an update that reached beyond
    // its own id would overwrite the first event.
    createNamed("Other");

    // Read all, write each back unchanged: nothing may move.
    for (const EventData &row : m_db->getAllEvents())
        QVERIFY(m_db->updateEvent(row));
    // Read again after the update, so the values have passed through createEvent, a list read,
    // updateEvent and a single read.
    const EventData back = m_db->getEvent(id);
    QCOMPARE(back.name, event.name);
    QCOMPARE(back.eventDate, event.eventDate);
    QCOMPARE(back.captureMode, event.captureMode);
    QVERIFY(back.digitalProps && back.beautyFilter && back.watermark && back.postProcessing);
    QCOMPARE(back.beautyIntensity, 0.3f);
    QCOMPARE(back.beautySharpness, 0.9f);
    QCOMPARE(back.defaultFilterId, event.defaultFilterId);
    QCOMPARE(back.defaultSkinTone, event.defaultSkinTone);
    QCOMPARE(back.thumbnailPath, event.thumbnailPath);
    QCOMPARE(back.rawPath, event.rawPath);
    QCOMPARE(back.finalPath, event.finalPath);
    QCOMPARE(back.startMessage, event.startMessage);
    QCOMPARE(back.selectedLayout, event.selectedLayout);
    QVERIFY(back.autoCut && back.mirrorMode && back.liveViewOverlay);
    QVERIFY(back.liveViewBackground && back.poseGuide);
    QCOMPARE(back.countdownDuration, 9);
    QCOMPARE(back.firstShotCountdown, 8);
    QCOMPARE(back.nextShotCountdown, 7);
    QCOMPARE(back.shotInterval, 4500);
    QCOMPARE(back.shootingMode, 2);
    QCOMPARE(back.manualPhotoCount, 6);
    QCOMPARE(back.landingBackground, event.landingBackground);
    QCOMPARE(back.modeSelectionBackground, event.modeSelectionBackground);
    QCOMPARE(back.defaultDisplayMode, 3);
    QVERIFY(back.createdAt.isValid());

    // Looks beneath the conversions done on reading. The float 0.3f widened to double is about
    // 0.3000000119, and QCOMPARE on doubles is strict enough to tell it from 0.3, so this pins the
    // number held in the column. The event has id 1 as the first row of a new database.
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT beauty_intensity FROM events WHERE id = 1").toDouble(),
             double(0.3f));
    QCOMPARE(scalar(raw.db(), "SELECT watermark FROM events WHERE id = 1").toInt(), 1);
}

// Each row gives a search text and the names it must find among the seven events created by the
// test body.
void tst_EventRows::searchMatchesTextLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // In a LIKE pattern a bare % matches any run of characters, so an unescaped "50%" would also
    // find "500 guests".
    QTest::newRow("percent") << "50%" << QStringList{"50% off"};
    // A bare _ matches any single character, so without escaping "axb" would be found too.
    QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
    QTest::newRow("backslash") << "c\\d" << QStringList{"c\\d"};
    QTest::newRow("ascii case") << "wedding" << QStringList{"WEDDING"};
    // The text is in the location, not the name. Its first letter differs from the stored "Nẵng"
    // only in ASCII case; the accented letter is the same in both.
    QTest::newRow("location") << "nẵng" << QStringList{"Beach"};
    QTest::newRow("empty matches all")
        << "" << QStringList{"50% off", "500 guests", "a_b", "axb", "c\\d", "WEDDING", "Beach"};
    QTest::newRow("quote") << "'" << QStringList{};
}

void tst_EventRows::searchMatchesTextLiterally()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    for (const char *name : {"50% off", "500 guests", "a_b", "axb", "c\\d", "WEDDING"})
        createNamed(name);
    createNamed("Beach", "Đà Nẵng");
    QStringList found;
    for (const EventData &event : m_db->searchEvents(text))
        found << event.name;
    // Both lists are sorted because this test is about which events match, not their order.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void tst_EventRows::duplicateAndDelete()
{
    const int id = createNamed("Tiệc", "Sài Gòn");
    // The photo is there to show what deleting its event does to it.
    PhotoData photo;
    photo.eventId = id;
    photo.filePath = "/a.jpg";
    photo.type = "original";
    QVERIFY(m_db->addPhoto(photo));

    QVERIFY(m_db->duplicateEvent(id));
    QVERIFY(!m_db->duplicateEvent(999));
    QCOMPARE(m_db->getEventCount(), 2);
    const QList<EventData> all = m_db->getAllEvents();
    // Picks the row that is not the original, so the test does not rely on the list order.
    const EventData copy = all.value(0).id == id ? all.value(1) : all.value(0);
    QCOMPARE(copy.name, QString("Tiệc (Copy)"));
    QCOMPARE(copy.location, QString("Sài Gòn"));

    QVERIFY(m_db->deleteEvent(id));
    // True means the statement ran, not that a row was removed, so a repeated delete also
    // succeeds.
    QVERIFY(m_db->deleteEvent(id)); // no row: still ran
    QCOMPARE(m_db->getEventCount(), 1);
    QCOMPARE(m_db->getPhotos(id).size(), 1); // photos stay
    // Ids are never reused.
    QVERIFY(createNamed("New") > copy.id);

    EventData ghost;
    ghost.id = 12345;
    ghost.name = "ghost";
    // Updating an unknown id likewise returns true but must not insert: the count stays at 2, the
    // copy and "New".
    QVERIFY(m_db->updateEvent(ghost));
    QCOMPARE(m_db->getEventCount(), 2);
}

void tst_EventRows::printCounters()
{
    const int id = createNamed("Prints");
    // A count of 0 or an event id of 0 is refused with false, in contrast to the well-formed but
    // unknown id 999 further down.
    QVERIFY(!m_db->incrementPrintCount(id, 0, true));
    QVERIFY(!m_db->incrementPrintCount(0, 2, true));
    // The flag picks which partial counter grows, and the total covers both: 2 with the cut and 3
    // without give 5.
    QVERIFY(m_db->incrementPrintCount(id, 2, true));
    QVERIFY(m_db->incrementPrintCount(id, 3, false));
    QCOMPARE(m_db->getPrintCount(id), 5);
    QCOMPARE(m_db->getPrintCountCut(id), 2);
    QCOMPARE(m_db->getPrintCountNoCut(id), 3);
    QVERIFY(m_db->incrementPrintCount(999, 1, true)); // missing row: still ran
    QCOMPARE(m_db->getPrintCount(999), 0);
    QCOMPARE(m_db->getPrintCount(-1), 0);
    // Updating the event never touches its counters.
    QVERIFY(m_db->updateEvent(m_db->getEvent(id)));
    QCOMPARE(m_db->getPrintCount(id), 5);
}

void tst_EventRows::photoRows()
{
    const int id = createNamed("Photos");
    PhotoData photo;
    photo.eventId = id;
    photo.filePath = "/o1.jpg";
    photo.type = "original";
    QVERIFY(m_db->addPhoto(photo));
    // The same struct is reused, so the event id carries over while path, type and session are
    // replaced. The first photo was stored with no session.
    photo.filePath = "/c1.jpg";
    photo.type = "collage";
    photo.sessionId = "S1";
    QVERIFY(m_db->addPhoto(photo));
    // Two rows exist by now, but the collage is not counted.
    QCOMPARE(m_db->getOriginalPhotoCount(id), 1);

    QVERIFY(m_db->updateCollageFilePath("S1", "/c2.jpg"));
    // Here false does mean that no row was changed, unlike updateEvent and deleteEvent. An empty
    // session id is refused as well.
    QVERIFY(!m_db->updateCollageFilePath("S2", "/c2.jpg"));
    QVERIFY(!m_db->updateCollageFilePath("", "/c2.jpg"));

    QVERIFY(!m_db->upsertPrintedPhoto(id, "", "/p.jpg"));
    QVERIFY(m_db->upsertPrintedPhoto(id, "S1", "/p1.jpg"));
    // The second call for the same event and session replaces the path instead of adding a row.
    // That leaves three photos: the original, the collage and one printed.
    QVERIFY(m_db->upsertPrintedPhoto(id, "S1", "/p2.jpg"));

    const QList<PhotoData> photos = m_db->getPhotos(id);
    QCOMPARE(photos.size(), 3);
    QCOMPARE(photos.at(0).type, QString("printed")); // newest first
    QCOMPARE(photos.at(0).filePath, QString("/p2.jpg"));
    // The collage shows the path set by updateCollageFilePath, which also proves the refused calls
    // changed nothing.
    QCOMPARE(photos.at(1).filePath, QString("/c2.jpg"));
    // A photo without a session reads as an empty string, while the raw query below shows the
    // column itself holds NULL.
    QCOMPARE(photos.at(2).sessionId, QString(""));
    QVERIFY(photos.at(2).createdAt.isValid());
    RawConnection raw(m_path);
    QVERIFY(scalar(raw.db(), "SELECT session_id FROM photos WHERE file_path = '/o1.jpg'").isNull());
}

void tst_EventRows::machines()
{
    QCOMPARE(m_db->getHwid(), QString(""));
    QVERIFY(m_db->addMachine("ABCDEF0123456789", "booth-1"));
    // Adding a known machine again reports success but keeps the first row, so there is still one
    // machine and its name stays "booth-1".
    QVERIFY(m_db->addMachine("ABCDEF0123456789", "booth-2"));
    QCOMPARE(m_db->getHwid(), QString("ABCDEF0123456789"));
    RawConnection raw(m_path);
    QCOMPARE(scalar(raw.db(), "SELECT COUNT(*) FROM machines").toInt(), 1);
    QCOMPARE(scalar(raw.db(), "SELECT device_name FROM machines").toString(), QString("booth-1"));
}

QTEST_GUILESS_MAIN(tst_EventRows)
#include "tst_eventrows.moc"
