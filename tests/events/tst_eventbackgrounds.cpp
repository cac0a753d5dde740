// The landing background shared by all events and the copying uploads of the
// per-event landing and mode-selection backgrounds.
#include "eventmanager.h"
#include "eventtestfixture.h"

#include <QSignalSpy>

// Runs EventManager against a temporary database and checks what setting or uploading a background
// leaves in the settings, the event row, the folder on disk and the signals. Qt Test calls init
// and cleanup around each test function and again around each data row, so a row starts with its
// own manager and one event, and no setting or file carries over. The functions ending in _data
// only fill tables; the test of the same name fetches one row per run. The single event's id is
// kept in m_eventId for the upload tests.
class TestEventBackgrounds : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A failed check in init makes Qt Test skip the test function, so the tests need not ask
        // whether the database or the event exists.
        QVERIFY(m_fixture.setUp());
        m_manager = std::make_unique<EventManager>(m_fixture.db());
        QVERIFY(m_manager->createEvent(QStringLiteral("Backdrop Party"), QString(),
                                       QStringLiteral("2026-12-20")));
        // The event just created is the only one, so it sits in row 0 of the list.
        m_eventId = m_manager->eventModel()->getEventId(0);
        // A positive id also matters to uploadFailures, where 0 stands for "use the real event".
        QVERIFY(m_eventId > 0);
    }

    void cleanup()
    {
        // The manager was given the fixture's database pointer, so it has to go before the fixture
        // is torn down.
        m_manager.reset();
        m_fixture.tearDown();
    }

    // Stored as a plain local path, read back as a "file:" URL, visible to the
    // cached settings reads at once, and without a settings-changed signal.
    void globalLanding_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("url");
        // The folder name holds a space and Vietnamese letters, so a conversion that copes only
        // with plain ASCII fails the comparison.
        const QString path = QStringLiteral("/srv/pictures/Tiệc cưới/landing.png");
        QTest::newRow("plain path") << path << path << QUrl::fromLocalFile(path).toString();
        // The same file given as a URL must be reduced to the plain path before it is stored, so
        // both rows expect equal results.
        QTest::newRow("file url") << QUrl::fromLocalFile(path).toString() << path
                                  << QUrl::fromLocalFile(path).toString();
        // Clearing stores an empty value, and the getter then answers an empty string, not a bare
        // "file:" URL.
        QTest::newRow("cleared") << QString() << QString() << QString();
    }

    void globalLanding()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QFETCH(QString, url);
        // An earlier value is stored first, so the call under test has to replace it and a stale
        // cached read would show up as /old.png.
        QVERIFY(m_manager->setGlobalLandingBackground(QStringLiteral("/old.png")));
        // The spy is attached after the first store, so its count covers the second call alone.
        QSignalSpy changed(m_manager.get(), &EventManager::appSettingChanged);
        QVERIFY(m_manager->setGlobalLandingBackground(given));
        QCOMPARE(changed.count(), 0);
        // The "?" fallback separates a setting that is stored empty from one that is absent: the
        // cleared row expects an empty string here, not "?".
        QCOMPARE(m_fixture.db()->getAppSetting(QStringLiteral("landing_background"), "?"), stored);
        QCOMPARE(m_manager->getAppSetting(QStringLiteral("landing_background"), "?"), stored);
        QCOMPARE(m_manager->getGlobalLandingBackground(), url);
    }

    void globalLandingStoreFails()
    {
        QVERIFY(m_manager->setGlobalLandingBackground(QStringLiteral("/kept.png")));
        QVERIFY(m_fixture.makeReadOnly());
        QVERIFY(!m_manager->setGlobalLandingBackground(QStringLiteral("/lost.png")));
        // The refused write must leave the cached value as it was; a cache changed ahead of the
        // database would answer /lost.png.
        QCOMPARE(m_manager->getAppSetting(QStringLiteral("landing_background")),
                 QStringLiteral("/kept.png"));
    }

    void upload_data()
    {
        // The flag chooses which pair of upload method and getter the shared test body uses; kind
        // is the word expected as the signal's second argument.
        QTest::addColumn<bool>("landing");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("kind");
        QTest::newRow("landing") << true << QStringLiteral("landing_bg.png")
                                 << QStringLiteral("landing");
        QTest::newRow("mode selection")
            << false << QStringLiteral("mode_selection_bg.png") << QStringLiteral("modeSelection");
    }

    // The copy lands in the event's Backgrounds folder, replaces an earlier
    // copy, and the event's field and URL getter point at it.
    void upload()
    {
        QFETCH(bool, landing);
        QFETCH(QString, fileName);
        QFETCH(QString, kind);
        const QString source = m_fixture.tempPath(QStringLiteral("ảnh nền.png"));
        writeFile(source, "first");
        QSignalSpy uploaded(m_manager.get(), &EventManager::backgroundUploaded);
        // Both upload methods take the same arguments, so one lambda lets the two rows share every
        // check below.
        auto upload = [&](const QString &path) {
            return landing ? m_manager->uploadLandingBackground(m_eventId, path)
                           : m_manager->uploadModeSelectionBackground(m_eventId, path);
        };
        // The first upload passes a file URL and the second a plain path, so both forms have to be
        // accepted.
        QVERIFY(upload(QUrl::fromLocalFile(source).toString()));
        writeFile(source, "second");
        // QFile::copy refuses to overwrite an existing target, so finding "second" in the copy
        // shows that the earlier one was really replaced.
        QVERIFY(upload(source));

        // The copy has a fixed name whatever the source was called: "ảnh nền.png" becomes
        // landing_bg.png or mode_selection_bg.png.
        const QString target =
            QDir(AppPaths::instance().backgroundsDir(QStringLiteral("Backdrop Party")))
                .filePath(fileName);
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("second"));
        QCOMPARE(uploaded.count(), 2);
        // Index 1 is the second upload; its arguments are the event id and then the kind.
        QCOMPARE(uploaded.at(1).at(0).toInt(), m_eventId);
        QCOMPARE(uploaded.at(1).at(1).toString(), kind);
        const QString url = QUrl::fromLocalFile(target).toString();
        QCOMPARE(landing ? m_manager->getLandingBackground(m_eventId)
                         : m_manager->getModeSelectionBackground(m_eventId),
                 url);
        const QVariantMap details = m_manager->getEventDetails(m_eventId);
        QCOMPARE(
            details.value(landing ? "landingBackground" : "modeSelectionBackground").toString(),
            url);
    }

    void uploadFailures_data()
    {
        QTest::addColumn<int>("eventId");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        // The table is filled before init runs, so neither the event id nor a temporary path is
        // known yet. The word "exists" and the id 0 are placeholders that the test body swaps for
        // real values.
        QTest::newRow("no event") << 99999 << QStringLiteral("exists")
                                  << QStringLiteral("Event not found");
        QTest::newRow("missing file") << 0 << QStringLiteral("/no/such/picture.png")
                                      << QStringLiteral("Source file not found: "
                                                        "/no/such/picture.png");
    }

    void uploadFailures()
    {
        QFETCH(int, eventId);
        QFETCH(QString, source);
        QFETCH(QString, message);
        if (eventId == 0)
            eventId = m_eventId;
        if (source == QLatin1String("exists")) {
            source = m_fixture.tempPath(QStringLiteral("x.png"));
            writeFile(source, "x");
        }
        QSignalSpy errors(m_manager.get(), &EventManager::error);
        QSignalSpy uploaded(m_manager.get(), &EventManager::backgroundUploaded);
        QVERIFY(!m_manager->uploadLandingBackground(eventId, source));
        // A failure reports exactly one error, sends no backgroundUploaded and leaves the event's
        // field empty.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), message);
        QCOMPARE(uploaded.count(), 0);
        QCOMPARE(m_manager->getLandingBackground(m_eventId), QString());
        // An id without an event gives an empty string too, so callers cannot tell it from an
        // event with no background.
        QCOMPARE(m_manager->getLandingBackground(99999), QString());
    }

private:
    // QVERIFY here returns from this helper only, so a caller carries on after a failed open even
    // though the test is already marked as failed. The file is closed when the QFile goes out of
    // scope, which makes the data visible to the next reader.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    // Declared before the manager because members are destroyed in reverse order, which keeps the
    // database alive until the manager is gone.
    EventTestFixture m_fixture;
    std::unique_ptr<EventManager> m_manager;
    int m_eventId = 0;
};

QTEST_GUILESS_MAIN(TestEventBackgrounds)

#include "tst_eventbackgrounds.moc"
