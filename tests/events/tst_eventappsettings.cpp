// App-settings access through EventManager, the cloud key lists, the
// employee properties before any sign-in, and the UI file helpers.
#include "eventmanager.h"
#include "eventtestfixture.h"

#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

// Runs EventManager on a database that the fixture sets up before each test, and checks what it
// answers, stores and announces. Tests write either through the manager or straight to the
// fixture's database, which tells a cached answer from a stored one. The rest covers the fixed
// cloud key lists, the employee properties as the UI sees them, and the helpers that write files
// and name folders. Setup goes from fixture to manager and cleanup goes the other way, because the
// manager works on the fixture's database.
class tst_EventAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void absentKeysUseEachCallersDefault();
    void storedValues_data();
    void storedValues();
    void setAndChangeSignal();
    void queuedWriteUpdatesTheCache();
    void refusedWrite();
    void unreadableStore();
    void cloudKeyLists();
    void propertiesBeforeSignIn();

    void writeTextFile_data();
    void writeTextFile();
    void writeTextFileFailures();
    void folderHelpers();

private:
    EventTestFixture m_fixture;
    // Declared after the fixture, so it is also destroyed before it.
    std::unique_ptr<EventManager> m_manager;
};

void tst_EventAppSettings::init()
{
    // The database must be ready before db() is handed to the manager. If this check fails, Qt
    // Test does not run the test function.
    QVERIFY(m_fixture.setUp());
    m_manager = std::make_unique<EventManager>(m_fixture.db());
}

void tst_EventAppSettings::cleanup()
{
    // The manager goes first, while the database it was given still exists.
    m_manager.reset();
    m_fixture.tearDown();
}

void tst_EventAppSettings::absentKeysUseEachCallersDefault()
{
    // The same missing key is asked for with two defaults. If the first default were cached, the
    // second read would return "x" instead of "y".
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("missing"), QStringLiteral("x")),
             QStringLiteral("x"));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("missing"), QStringLiteral("y")),
             QStringLiteral("y"));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("missing")), QString());

    // Absent keys are not remembered, so asking for any number of them leaves
    // the cache as it was, and a value stored later is found.
    const int cached = m_manager->cachedSettingCount();
    // Uses 2000 different keys of more than 200 characters: probe_0_ and 200 letters make 208.
    // Remembering absent keys would show in the count and cost memory.
    for (int i = 0; i < 2000; ++i)
        m_manager->getAppSetting(QStringLiteral("probe_%1_").arg(i)
                                 + QString(200, QLatin1Char('k')));
    QCOMPARE(m_manager->cachedSettingCount(), cached);
    // Written straight to the database, so the manager is not told. The next read finds "late"
    // only if the earlier misses left no trace.
    QVERIFY(m_fixture.db()->setAppSetting(QStringLiteral("missing"), QStringLiteral("late")));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("missing"), QStringLiteral("z")),
             QStringLiteral("late"));
    // A value that was found is cached, and it adds exactly one entry.
    QCOMPARE(m_manager->cachedSettingCount(), cached + 1);
    // The marker itself never leaks into the store.
    QCOMPARE(m_fixture.db()->getAppSetting(QStringLiteral("never"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void tst_EventAppSettings::unreadableStore()
{
    // A store that cannot be read says so; the PIN dialog then accepts nothing
    // instead of the default PIN.
    QVERIFY(m_manager->appSettingsReadable());
    // Renaming the table makes reads of settings fail while the database file itself still opens.
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE app_settings RENAME TO lost")));
    // A second pair of objects is opened after the rename, so it meets the damage from its start.
    // The database is declared before the manager that points to it and so outlives it.
    DatabaseManager reopened(QStringLiteral("unreadable_store"));
    QVERIFY(reopened.initialize(m_fixture.tempPath(QStringLiteral("photobooth.db"))));
    EventManager onDamaged(&reopened);
    QVERIFY(!onDamaged.appSettingsReadable());
    // A failed read still gives the caller's default, so the answer alone does not reveal the
    // failure; appSettingsReadable() does.
    QCOMPARE(onDamaged.getAppSetting(QStringLiteral("admin_pin"), QStringLiteral("d")),
             QStringLiteral("d"));
    // The default returned after a failed read must not be kept as if it had been stored.
    QCOMPARE(onDamaged.cachedSettingCount(), 0);
}

void tst_EventAppSettings::storedValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "30"
                           << "30";
    // A stored empty text must come back as it is and not be replaced by the default.
    QTest::newRow("empty is a value") << ""
                                      << "";
    QTest::newRow("vietnamese") << QStringLiteral("Chào mừng") << QStringLiteral("Chào mừng");
    // A stored text equal to the marker cannot be told from a missing key, so the caller's default
    // comes back.
    QTest::newRow("marker text counts as absent")
        << EventManager::absentSettingValue() << "default";
    // The visible part alone is ordinary text. Only the full marker, with its control characters,
    // means absent.
    QTest::newRow("marker without its control characters") << "__ABSENT__"
                                                           << "__ABSENT__";
}

void tst_EventAppSettings::storedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // Stored behind the manager's back, so the answer has to come from the database. init() makes
    // a new manager for each row, so no value is cached from the row before.
    QVERIFY(m_fixture.db()->setAppSetting(QStringLiteral("key"), stored));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("key"), QStringLiteral("default")), expected);
}

void tst_EventAppSettings::setAndChangeSignal()
{
    QSignalSpy changed(m_manager.get(), &EventManager::appSettingChanged);
    // Asks before the write, so the later read also shows that this miss does not hide the new
    // value.
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("mirror_mode"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(m_manager->setAppSetting(QStringLiteral("mirror_mode"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0), (QVariantList{"mirror_mode", "true"}));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("mirror_mode"), QStringLiteral("d")),
             QStringLiteral("true"));
    // Read from the database directly: an answer from the manager could come from its cache alone.
    QCOMPARE(m_fixture.db()->getAppSetting(QStringLiteral("mirror_mode")), QStringLiteral("true"));

    // Same value again: stored and announced again.
    QVERIFY(m_manager->setAppSetting(QStringLiteral("mirror_mode"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 2);

    // Keys are case-sensitive.
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("Mirror_Mode"), QStringLiteral("d")),
             QStringLiteral("d"));
}

// The local API writes without waiting (setAppSettingAsync): what the booth answers next is
// the new value, also for a key it had answered (and cached) before.
void tst_EventAppSettings::queuedWriteUpdatesTheCache()
{
    // The write and the read put "false" in front of the queued write, so an outdated cache entry
    // would show up below.
    QVERIFY(m_manager->setAppSetting(QStringLiteral("mirror_mode"), QStringLiteral("false")));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("mirror_mode")), QStringLiteral("false"));
    // Created after the first write, so its signal is not counted.
    QSignalSpy changed(m_manager.get(), &EventManager::appSettingChanged);
    QList<bool> results;
    m_manager->setAppSettingAsync(QStringLiteral("mirror_mode"), QStringLiteral("true"),
                                  [&results](bool ok) { results << ok; });
    // Keeps the event loop running until the callback has reported, for at most 30000 ms. The
    // cache and the signal are checked after that.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
    QVERIFY(results.first());
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("mirror_mode")), QStringLiteral("true"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first(), (QVariantList{"mirror_mode", "true"}));
}

void tst_EventAppSettings::refusedWrite()
{
    // Has to be stored before the database becomes read-only, so there is an old value to keep.
    QVERIFY(m_manager->setAppSetting(QStringLiteral("admin_pin"), QStringLiteral("1111")));
    QVERIFY(m_fixture.makeReadOnly());

    QSignalSpy changed(m_manager.get(), &EventManager::appSettingChanged);
    // One write changes a known key and the other adds a new one; both must report failure and
    // send no signal.
    QVERIFY(!m_manager->setAppSetting(QStringLiteral("admin_pin"), QStringLiteral("2222")));
    QVERIFY(!m_manager->setAppSetting(QStringLiteral("new_key"), QStringLiteral("v")));
    QCOMPARE(changed.count(), 0);
    // The refused "2222" must not reach the cache, or the booth would answer with a value that was
    // never stored.
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("admin_pin")), QStringLiteral("1111"));
    QCOMPARE(m_manager->getAppSetting(QStringLiteral("new_key"), QStringLiteral("none")),
             QStringLiteral("none"));
}

void tst_EventAppSettings::cloudKeyLists()
{
    const QStringList &text = EventManager::cloudTextSettingKeys();
    const QStringList &asset = EventManager::cloudAssetSettingKeys();
    // The sizes and the first and last keys are fixed here, so adding, removing or moving a key at
    // either end means changing this test as well.
    QCOMPARE(text.size(), 21);
    QCOMPARE(asset.size(), 16);
    QCOMPARE(text.first(), QStringLiteral("layout_preview_count"));
    QCOMPARE(text.last(), QStringLiteral("merge_frametype_enabled"));
    QCOMPARE(asset.first(), QStringLiteral("dashboard_bg_image"));
    QCOMPARE(asset.last(), QStringLiteral("capture_popup_image"));
    // One sample from each list is looked up in both, which would show the lists swapped.
    QVERIFY(text.contains(QStringLiteral("voucher_enabled")));
    QVERIFY(!asset.contains(QStringLiteral("voucher_enabled")));
    QVERIFY(asset.contains(QStringLiteral("idle_screen_video")));
    QVERIFY(!text.contains(QStringLiteral("idle_screen_video")));
    // No duplicates, no key in both lists.
    QCOMPARE(QSet<QString>(text.begin(), text.end()).size(), text.size());
    // A set drops repeats, so it is smaller than the list if a key occurs twice.
    QCOMPARE(QSet<QString>(asset.begin(), asset.end()).size(), asset.size());
    QVERIFY(!QSet<QString>(text.begin(), text.end())
                 .intersects(QSet<QString>(asset.begin(), asset.end())));

    const QString marker = EventManager::absentSettingValue();
    // Twelve characters: the ten of __ABSENT__ between two U+0001 control characters, which
    // ordinary setting text is unlikely to contain.
    QCOMPARE(marker.size(), 12);
    QCOMPARE(marker.front(), QChar(0x0001));
    QCOMPARE(marker.back(), QChar(0x0001));
    QCOMPARE(marker.mid(1, 10), QStringLiteral("__ABSENT__"));
}

void tst_EventAppSettings::propertiesBeforeSignIn()
{
    // property() with an unknown name gives an invalid value that converts to 0, false or an empty
    // text. These lines alone would pass with a wrong name; the notify check below would not.
    QCOMPARE(m_manager->property("currentEmployeeId").toInt(), 0);
    QCOMPARE(m_manager->property("isLoggedIn").toBool(), false);
    QCOMPARE(m_manager->property("isAdmin").toBool(), false);
    QCOMPARE(m_manager->property("currentEmployeeName").toString(), QString());
    QCOMPARE(m_manager->property("currentEmployeePrefix").toString(), QString());

    const QMetaObject *meta = m_manager->metaObject();
    const QMetaProperty model = meta->property(meta->indexOfProperty("eventModel"));
    // A constant property has no change signal, so the model object must stay the same for the
    // life of the manager.
    QVERIFY(model.isConstant());
    QVERIFY(!model.isWritable());
    QCOMPARE(m_manager->property("eventModel").value<EventModel *>(), m_manager->eventModel());
    for (const char *name : {"currentEmployeeId", "currentEmployeeName", "isAdmin", "isLoggedIn",
                             "currentEmployeePrefix"}) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        QVERIFY2(!property.isWritable(), name);
        // The five properties share one signal, so a sign-in or sign-out refreshes them together
        // in the UI. A name that does not exist has no signal and fails here.
        QCOMPARE(property.notifySignal().name(), QByteArray("currentEmployeeChanged"));
    }
}

void tst_EventAppSettings::writeTextFile_data()
{
    QTest::addColumn<QString>("target");   // as passed; %1 is the temporary folder
    QTest::addColumn<QString>("fileName"); // the file that must appear there
    QTest::addColumn<QString>("content");

    QTest::newRow("plain path") << "%1/vouchers.txt"
                                << "vouchers.txt"
                                << "A1\nB2\n";
    // arg() replaces the lowest numbered marker, here %1, so the escaped space %20 is left for
    // writeTextFile to decode.
    QTest::newRow("file URL with escaped space") << "file://%1/my%20vouchers.txt"
                                                 << "my vouchers.txt"
                                                 << "X";
    QTest::newRow("vietnamese text") << "%1/vn.txt"
                                     << "vn.txt" << QStringLiteral("Phiếu giảm giá: Đồng ý\n");
    // The file must end up with no bytes at all, although an older, longer one is in its place.
    QTest::newRow("empty content") << "%1/empty.txt"
                                   << "empty.txt"
                                   << "";
}

void tst_EventAppSettings::writeTextFile()
{
    QFETCH(QString, target);
    QFETCH(QString, fileName);
    QFETCH(QString, content);

    // The folder is made here because writeTextFile does not create a missing one, as
    // writeTextFileFailures() checks.
    const QString folder = m_fixture.tempPath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QString expectedPath = QDir(folder).filePath(fileName);
    // An older file of the same name is replaced whole.
    {
        // The inner block closes the old file before it is replaced. Its 4096 bytes are longer
        // than any content in the rows, so a write that did not shorten the file would leave some
        // of them behind.
        QFile old(expectedPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'o'));
    }

    QVERIFY(m_manager->writeTextFile(target.arg(folder), content));
    QFile written(expectedPath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The bytes are decoded as UTF-8, which fixes the encoding for the Vietnamese row.
    QCOMPARE(QString::fromUtf8(written.readAll()), content);
}

void tst_EventAppSettings::writeTextFileFailures()
{
    const QString missingFolder = m_fixture.tempPath(QStringLiteral("nope"));
    QVERIFY(!m_manager->writeTextFile(missingFolder + QStringLiteral("/a.txt"), "x"));
    // A failed write must not leave the folder behind as a side effect.
    QVERIFY(!QFileInfo::exists(missingFolder));
    QVERIFY(!m_manager->writeTextFile(QString(), "x"));
    // A folder in the file's place is left alone.
    const QString folder = m_fixture.tempPath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!m_manager->writeTextFile(folder, "x"));
    QVERIFY(QFileInfo(folder).isDir());
}

void tst_EventAppSettings::folderHelpers()
{
    const QString selfBooth = m_manager->getSelfBoothBaseDir();
    QCOMPARE(selfBooth, QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                            .filePath(QStringLiteral("Viroridizi/SelfBooth")));
    // The call must return the path and also leave the folder in place, so that callers can write
    // to it at once.
    QVERIFY(QFileInfo(selfBooth).isDir());

    const QString beauty = m_manager->getBeautyTestStorageDir();
    QCOMPARE(beauty, AppPaths::tempDir() + QStringLiteral("/zq_beauty_test"));
    QVERIFY(QFileInfo(beauty).isDir());

    // The two clock readings enclose the call, so the time in the name can be checked without
    // knowing it: with 1000 before and 1003 after, 1000 to 1003 pass.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString temp = m_manager->getTempFilePath(QStringLiteral("sig"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(QFileInfo(temp).path(), AppPaths::tempDir());
    // The digits between the given "sig" and the ending are captured as the time in milliseconds.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^zq_sig_(\\d+)\\.png$"))
            .match(QFileInfo(temp).fileName());
    QVERIFY2(match.hasMatch(), qPrintable(temp));
    const qint64 stamp = match.captured(1).toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
    // Only a name is handed out; creating the file is left to the caller.
    QVERIFY(!QFileInfo::exists(temp));
}

QTEST_GUILESS_MAIN(tst_EventAppSettings)
#include "tst_eventappsettings.moc"
