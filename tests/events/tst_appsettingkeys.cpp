// The app-settings table and the settings object the UI documents use: one
// default per key, unknown keys reported, values through EventManager's store,
// and the one-time take-over of the live-view values from the platform store.
#include "appsettingkeys.h"
#include "appsettings.h"
#include "eventmanager.h"
#include "eventtestfixture.h"

#include <QSet>
#include <QSettings>
#include <QSignalSpy>

// The tests read AppSettings through m_manager and touch rows directly through m_fixture.db(), so
// what the settings object answers can be checked against what the table really holds.
class tst_AppSettingKeys : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so a row
    // such as "flag absent" never sees a setting stored by an earlier one.
    void init();
    void cleanup();

    void tableIsConsistent();
    void lookup_data();
    void lookup();
    void values_data();
    void values();
    void unknownKeysAreReported();
    void writesAndChangeSignal();
    void pinsFallBackToTheDeploymentPin();
    void adoptPlatformValues_data();
    void adoptPlatformValues();
    void adoptionWaitsForAReadableStore();

private:
    // Declared before m_manager, which is built on this fixture's database: members are destroyed
    // in reverse order, so the manager goes first.
    EventTestFixture m_fixture;
    std::unique_ptr<EventManager> m_manager;
};

void tst_AppSettingKeys::init()
{
    QVERIFY(m_fixture.setUp());
    m_manager = std::make_unique<EventManager>(m_fixture.db());
}

void tst_AppSettingKeys::cleanup()
{
    // The manager has to go before tearDown, which destroys the DatabaseManager it was given and
    // then removes the SQL connection.
    m_manager.reset();
    m_fixture.tearDown();
}

void tst_AppSettingKeys::tableIsConsistent()
{
    using namespace AppSettingKeys;
    // Serves two checks: it catches a key listed twice, and its final size is the number of
    // entries walked.
    QSet<QString> seen;
    for (const Entry *entry = begin(); entry != end(); ++entry) {
        const QString key = QString::fromLatin1(entry->key);
        QVERIFY2(!key.isEmpty(), "an entry without a key");
        // One default per key: a key listed twice could carry two.
        QVERIFY2(!seen.contains(key), qPrintable(key + QStringLiteral(" is listed twice")));
        seen.insert(key);
        // Defaults are decoded as UTF-8 because some hold Vietnamese text; keys are read as
        // Latin-1.
        const QString value = QString::fromUtf8(entry->defaultValue);
        switch (entry->kind) {
        case Kind::Flag:
            // Only these two lower-case spellings pass; "True", "1" or an empty default would fail
            // here.
            QVERIFY2(value == QLatin1String("true") || value == QLatin1String("false"),
                     qPrintable(key));
            break;
        case Kind::Integer: {
            // toInt returns 0 for text it cannot parse, so only ok tells a default of "0" from a
            // broken one.
            bool ok = false;
            const int number = value.toInt(&ok);
            QVERIFY2(ok, qPrintable(key + QStringLiteral(": default is not an integer")));
            // Both limits are inclusive, and an entry without a range may hold any integer.
            if (entry->hasRange())
                QVERIFY2(number >= entry->minimum && number <= entry->maximum, qPrintable(key));
            break;
        }
        case Kind::Text:
            break;
        }
        // Every exact key finds its own entry (no family shadows it).
        if (!entry->prefix)
            QCOMPARE(find(key), entry);
    }
    // As duplicates were refused above, the set has one element per entry, so count() must agree
    // with the walk from begin() to end().
    QCOMPARE(seen.size(), count());
}

void tst_AppSettingKeys::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entryKey"); // "" = not in the table
    QTest::newRow("exact") << "payment_enabled"
                           << "payment_enabled";
    // A family entry is found by its prefix: "cate_thumb_Cưới" must lead to the entry whose own
    // key is "cate_thumb_".
    QTest::newRow("family member") << "cate_thumb_Cưới"
                                   << "cate_thumb_";
    QTest::newRow("other family") << "cate_template_Tiệc"
                                  << "cate_template_";
    // The bare prefix names no member, so at least one character has to follow it.
    QTest::newRow("family name alone") << "cate_thumb_"
                                       << "";
    // One letter short of "payment_enabled": an exact entry must not match on a partial key.
    QTest::newRow("unknown") << "payment_enable"
                             << "";
    QTest::newRow("case differs") << "Payment_Enabled"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_AppSettingKeys::lookup()
{
    QFETCH(QString, key);
    QFETCH(QString, entryKey);
    const AppSettingKeys::Entry *entry = AppSettingKeys::find(key);
    // A null entry becomes a null QString, which compares equal to the "" that the data rows use
    // for "not in the table".
    QCOMPARE(entry ? QString::fromLatin1(entry->key) : QString(), entryKey);
}

void tst_AppSettingKeys::values_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // null = no stored row
    QTest::addColumn<QString>("expected");
    // The default in the type of the entry's kind: bool, int or string. It stays the same whether
    // or not a row is stored.
    QTest::addColumn<QVariant>("typedDefault");
    QTest::newRow("flag absent") << "payment_enabled" << QString() << "false" << QVariant(false);
    QTest::newRow("flag on by default")
        << "bank_transfer_enabled" << QString() << "true" << QVariant(true);
    QTest::newRow("flag stored") << "payment_enabled"
                                 << "true"
                                 << "true" << QVariant(false);
    QTest::newRow("integer absent") << "live_view_target_fps" << QString() << "30" << QVariant(30);
    // Stored text comes back untouched, even where the entry is an integer; value() neither
    // converts it nor falls back to 30.
    QTest::newRow("integer stored as text") << "live_view_target_fps"
                                            << "abc"
                                            << "abc" << QVariant(30);
    // An empty text is still a stored row: the answer is "", not the default 180.
    QTest::newRow("stored empty text") << "idle_timeout_seconds"
                                       << ""
                                       << "" << QVariant(180);
    QTest::newRow("text default") << "landing_touch_text" << QString()
                                  << QString::fromUtf8("CHẠM ĐỂ BẮT ĐẦU")
                                  << QVariant(QString::fromUtf8("CHẠM ĐỂ BẮT ĐẦU"));
    QTest::newRow("theme colour") << "app_bg_color" << QString() << "#0D0D14"
                                  << QVariant(QStringLiteral("#0D0D14"));
    QTest::newRow("family default")
        << "cate_template_Cưới" << QString() << "false" << QVariant(false);
    QTest::newRow("family stored") << "cate_thumb_Cưới"
                                   << "/a/b.png"
                                   << "/a/b.png" << QVariant(QString());
}

void tst_AppSettingKeys::values()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QVariant, typedDefault);
    // isNull and not isEmpty: the "" of the "stored empty text" row is empty but not null, so it
    // must be written.
    if (!stored.isNull())
        QVERIFY(m_fixture.db()->setAppSetting(key, stored));
    AppSettings *settings = m_manager->appSettings();
    QCOMPARE(settings->value(key), expected);
    QCOMPARE(settings->isStored(key), !stored.isNull());
    QCOMPARE(settings->defaultValue(key), typedDefault);
    // Without a store every key answers its default.
    AppSettings storeless(nullptr);
    // find() is dereferenced unchecked, so every key in the data rows must be in the table. For
    // "flag stored" this expects "false" although the database holds "true".
    QCOMPARE(storeless.value(key), QString::fromUtf8(AppSettingKeys::find(key)->defaultValue));
}

void tst_AppSettingKeys::unknownKeysAreReported()
{
    AppSettings *settings = m_manager->appSettings();
    // Written straight through the database manager, because setValue refuses a key outside the
    // table, as the check further down shows.
    QVERIFY(m_fixture.db()->setAppSetting(QStringLiteral("not_a_setting"), QStringLiteral("x")));
    // A key outside the table is a fault of the page that asks: it is reported
    // (once per key) and answers "", even when a row happens to exist.
    QTest::ignoreMessage(QtWarningMsg, "AppSettings: unknown setting key not_a_setting");
    // The warning announced above has to arrive during the test, or Qt Test fails it.
    QCOMPARE(settings->value(QStringLiteral("not_a_setting")), QString());
    QCOMPARE(settings->value(QStringLiteral("not_a_setting")), QString());
    QVERIFY(!settings->isKnown(QStringLiteral("not_a_setting")));
    QTest::ignoreMessage(QtWarningMsg, "AppSettings: unknown setting key paymentenabled");
    QSignalSpy changed(settings, &AppSettings::valueChanged);
    QVERIFY(!settings->setValue(QStringLiteral("paymentenabled"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 0);
    // The fallback text makes a missing row distinguishable from a row holding an empty value.
    QCOMPARE(m_fixture.db()->getAppSetting(QStringLiteral("paymentenabled"),
                                           QStringLiteral("<absent>")),
             QStringLiteral("<absent>"));
    QCOMPARE(settings->defaultValue(QStringLiteral("paymentenabled")), QVariant(QString()));
}

void tst_AppSettingKeys::writesAndChangeSignal()
{
    AppSettings *settings = m_manager->appSettings();
    QSignalSpy changed(settings, &AppSettings::valueChanged);
    QVERIFY(settings->setValue(QStringLiteral("mirror_mode"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 1);
    // The signal carries the key first and the new value second.
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("mirror_mode"));
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("true"));
    // Stored under the same key and text as before.
    QCOMPARE(m_fixture.db()->getAppSetting(QStringLiteral("mirror_mode")), QStringLiteral("true"));
    // A write through EventManager (cloud pull, HTTP bridge) is announced too.
    QVERIFY(m_manager->setAppSetting(QStringLiteral("payment_enabled"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(settings->value(QStringLiteral("payment_enabled")), QStringLiteral("true"));
    // A refused write is no change.
    QVERIFY(m_fixture.makeReadOnly());
    // The database now refuses writes, so setValue must return false, emit nothing and leave the
    // earlier "true" readable.
    QVERIFY(!settings->setValue(QStringLiteral("mirror_mode"), QStringLiteral("false")));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(settings->value(QStringLiteral("mirror_mode")), QStringLiteral("true"));
}

void tst_AppSettingKeys::pinsFallBackToTheDeploymentPin()
{
    AppSettings *settings = m_manager->appSettings();
    const QString deployment = m_manager->defaultAdminPin();
    // The loop needs a non-empty PIN: otherwise the fallback and a stored empty PIN would look
    // alike.
    QVERIFY(!deployment.isEmpty());
    for (const QString &key : {QStringLiteral("admin_pin"), QStringLiteral("staff_lock_pin")}) {
        QCOMPARE(settings->value(key), deployment);
        // Reading the fallback must not write it to the table as a row.
        QVERIFY(!settings->isStored(key));
        QVERIFY(settings->setValue(key, QString()));
        // A stored empty PIN is a PIN, not a missing one.
        QVERIFY(settings->isStored(key));
        QCOMPARE(settings->value(key), QString());
    }
}

void tst_AppSettingKeys::adoptPlatformValues_data()
{
    QTest::addColumn<QString>("platformValue"); // null = not in the platform store
    QTest::addColumn<QString>("storedValue");   // null = no app-settings row
    QTest::addColumn<QString>("expected");
    // The number of values the first call takes over. In the "in both" row it is 0, since 20 stays
    // and 15 is dropped, yet the key still has to leave the platform store.
    QTest::addColumn<int>("adopted");
    QTest::newRow("only in the platform store") << "15" << QString() << "15" << 1;
    QTest::newRow("in both: the app setting wins") << "15"
                                                   << "20"
                                                   << "20" << 0;
    QTest::newRow("only in the app settings") << QString() << "10"
                                              << "10" << 0;
    QTest::newRow("in neither") << QString() << QString() << "30" << 0;
}

void tst_AppSettingKeys::adoptPlatformValues()
{
    QFETCH(QString, platformValue);
    QFETCH(QString, storedValue);
    QFETCH(QString, expected);
    QFETCH(int, adopted);
    const QString key = QStringLiteral("live_view_target_fps");
    // An INI file in the fixture's temporary folder keeps the machine's real settings out of the
    // test.
    QSettings platform(m_fixture.tempPath(QStringLiteral("platform.ini")), QSettings::IniFormat);
    platform.setValue(QStringLiteral("camera_type"), QStringLiteral("Nikon"));
    // Put in as a number, while the app setting is expected back as text: 15 becomes "15".
    if (!platformValue.isNull())
        platform.setValue(key, platformValue.toInt());
    if (!storedValue.isNull())
        QVERIFY(m_fixture.db()->setAppSetting(key, storedValue));

    AppSettings *settings = m_manager->appSettings();
    QCOMPARE(settings->adoptPlatformValues(platform), adopted);
    QCOMPARE(settings->value(key), expected);
    // The platform store keeps only the camera's own keys; a second start changes nothing.
    QVERIFY(!platform.contains(key));
    QCOMPARE(platform.value(QStringLiteral("camera_type")).toString(), QStringLiteral("Nikon"));
    // The first call removed the key, so there is nothing left to count.
    QCOMPARE(settings->adoptPlatformValues(platform), 0);
    QCOMPARE(settings->value(key), expected);
}

// Two failures in turn, first a store that refuses writes, then one whose settings table has been
// renamed away. In both the count is 0 and the platform store still holds 640.
void tst_AppSettingKeys::adoptionWaitsForAReadableStore()
{
    // Settings that cannot be read (or written) keep the platform value for the next start.
    QSettings platform(m_fixture.tempPath(QStringLiteral("platform.ini")), QSettings::IniFormat);
    platform.setValue(QStringLiteral("live_view_max_width"), 640);
    QVERIFY(m_fixture.makeReadOnly());
    QTest::ignoreMessage(QtWarningMsg,
                         "AppSettings: could not take over live_view_max_width from the "
                         "platform settings; kept there");
    QCOMPARE(m_manager->appSettings()->adoptPlatformValues(platform), 0);
    QCOMPARE(platform.value(QStringLiteral("live_view_max_width")).toInt(), 640);

    // Renaming a table is itself a write, so the connection has to accept writes again first.
    QVERIFY(m_fixture.exec(QStringLiteral("PRAGMA query_only = OFF")));
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE app_settings RENAME TO lost")));
    // A connection name of its own, because Qt keeps connections by name and the fixture's is
    // still open on the same file.
    DatabaseManager reopened(QStringLiteral("unreadable_store"));
    QVERIFY(reopened.initialize(m_fixture.tempPath(QStringLiteral("photobooth.db"))));
    // Declared after the database it uses, so it is destroyed before it.
    EventManager onDamaged(&reopened);
    QCOMPARE(onDamaged.appSettings()->adoptPlatformValues(platform), 0);
    QCOMPARE(platform.value(QStringLiteral("live_view_max_width")).toInt(), 640);
}

QTEST_GUILESS_MAIN(tst_AppSettingKeys)

#include "tst_appsettingkeys.moc"
