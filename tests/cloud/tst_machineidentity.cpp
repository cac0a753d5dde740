/*
 * Checks how MachineIdentity turns hardware facts into an identifier and when it stores or
 * announces one. Static helpers are tested directly from tables of rows; the generation and load
 * tests replace the hardware queries with lambdas and the database with a FakeMachineStore, whose
 * public members they set before and read after the call. The store is declared before the
 * identity that holds its pointer, so it is destroyed after it. The last test leaves the fact
 * sources alone and runs the real queries.
 */
#include "fakemachinestore.h"
#include "machineidentity.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Machine identity from injected facts: the fact formats, the address walk,
// the hash and the load-or-create step over an in-memory machines table.
class TestMachineIdentity : public QObject
{
    Q_OBJECT

private:
    // Computes the expected identifier independently of the class: SHA-256 over the UTF-8 text, in
    // upper-case hex, cut to the first 16 of its 64 digits, which is 8 of the 32 bytes.
    static QString expectedHash(const QString &joined)
    {
        return QString::fromLatin1(
                   QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex())
            .toUpper()
            .left(16);
    }

private slots:
    // Numbers are written without leading zeros, so the text can be shorter than eight digits:
    // 0x0FEBFBFF gives seven and 0x00ABCDEF six. Padding them would change the joined text and
    // with it the identifier.
    void hexFacts_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("full word") << quint32(0xBFEBFBFF) << "BFEBFBFF";
        QTest::newRow("highest digit zero") << quint32(0x0FEBFBFF) << "FEBFBFF";
        QTest::newRow("two highest digits zero") << quint32(0x00ABCDEF) << "ABCDEF";
        // Zero still gives one digit, so it does not turn into an empty, missing fact.
        QTest::newRow("zero") << quint32(0) << "0";
    }
    void hexFacts()
    {
        QFETCH(quint32, value);
        QTEST(MachineIdentity::formatHex32(value), "text");
    }

    // An interface qualifies when it is up, is not loopback and has an address. The first such one
    // in list order wins, and its colons are removed.
    void addressWalk_data()
    {
        using Iface = MachineIdentity::InterfaceFacts;
        QTest::addColumn<QList<Iface>>("interfaces");
        QTest::addColumn<QString>("mac");
        const Iface loopbackUp{true, true, "00:00:00:00:00:00"};
        // The address is well formed, so only the down state can exclude this interface.
        const Iface down{false, false, "AA:AA:AA:AA:AA:AA"};
        const Iface upEmpty{true, false, ""};
        const Iface good{true, false, "00:1A:2B:3C:4D:5E"};
        const Iface other{true, false, "11:22:33:44:55:66"};
        QTest::newRow("first down, second up") << QList<Iface>{down, good} << "001A2B3C4D5E";
        QTest::newRow("loopback first is skipped")
            << QList<Iface>{loopbackUp, good} << "001A2B3C4D5E";
        QTest::newRow("empty address skipped") << QList<Iface>{upEmpty, good} << "001A2B3C4D5E";
        QTest::newRow("first qualifying wins") << QList<Iface>{good, other} << "001A2B3C4D5E";
        // Each entry fails a different condition, and the result is empty text, which the
        // identifier treats as a missing fact.
        QTest::newRow("none") << QList<Iface>{loopbackUp, down, upEmpty} << "";
    }
    void addressWalk()
    {
        QFETCH(QList<MachineIdentity::InterfaceFacts>, interfaces);
        QTEST(MachineIdentity::pickMacAddress(interfaces), "mac");
    }

    // The facts are joined in the order processor, adapter, volume with no separator, and a
    // missing one simply drops out. The joined column holds the text that gets hashed.
    void identifier_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("joined");
        QTest::newRow("all facts") << "BFEBFBFF"
                                   << "001A2B3C4D5E"
                                   << "ABCDEF"
                                   << "BFEBFBFF001A2B3C4D5EABCDEF";
        QTest::newRow("no adapter") << "BFEBFBFF"
                                    << ""
                                    << "ABCDEF"
                                    << "BFEBFBFFABCDEF";
        QTest::newRow("no volume") << "BFEBFBFF"
                                   << "001A2B3C4D5E"
                                   << ""
                                   << "BFEBFBFF001A2B3C4D5E";
        // The single digit 0 counts as a fact, so an identifier is still produced from it.
        QTest::newRow("only cpu") << "0"
                                  << ""
                                  << ""
                                  << "0";
        // With no facts the result must be empty and not the hash of empty text, which would give
        // all such machines the same identifier.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
    }
    void identifier()
    {
        QFETCH(QString, cpu);
        QFETCH(QString, mac);
        QFETCH(QString, volume);
        QFETCH(QString, joined);
        FakeMachineStore store;
        MachineIdentity identity(&store);
        identity.setFactSources({[=] { return cpu; }, [=] { return mac; }, [=] { return volume; }});
        const QString hwid = identity.generateHWID();
        if (joined.isEmpty()) {
            QVERIFY(hwid.isEmpty());
            return;
        }
        QCOMPARE(hwid, expectedHash(joined));
        QVERIFY(QRegularExpression("^[0-9A-F]{16}$").match(hwid).hasMatch());
    }

    // Losing the adapter changes the identifier, which is why a stored one has to win over a fresh
    // computation.
    void noAdapterDiffersFromWithAdapter()
    {
        QVERIFY(MachineIdentity::hwidFromFacts("BFEBFBFF", "", "ABCDEF")
                != MachineIdentity::hwidFromFacts("BFEBFBFF", "001A2B3C4D5E", "ABCDEF"));
    }

    // Each row gives the table contents and the available facts, then the expected identifier,
    // number of signals and table contents afterwards.
    void loadOrCreate_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("failInsert");
        QTest::addColumn<bool>("haveFacts");
        QTest::addColumn<QString>("hwid");
        QTest::addColumn<int>("signals");
        QTest::addColumn<QStringList>("rowsAfter");
        const QString generated = expectedHash("BFEBFBFF001A2B3C4D5EABCDEF");
        QTest::newRow("empty table: generate and store")
            << QStringList() << false << true << generated << 1 << QStringList{generated};
        // The stored text is not 16 hex digits and facts are available, yet it is used unchanged:
        // a stored value is neither checked for form nor computed again.
        QTest::newRow("stored row wins, kept as stored")
            << QStringList{"stored-odd-form"} << false << true << "stored-odd-form" << 1
            << QStringList{"stored-odd-form"};
        // A failed insert does not withhold the identifier. It is still published once, while the
        // table stays empty.
        QTest::newRow("insert fails: still published")
            << QStringList() << true << true << generated << 1 << QStringList();
        QTest::newRow("no facts: nothing")
            << QStringList() << false << false << "" << 0 << QStringList();
    }
    void loadOrCreate()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, failInsert);
        QFETCH(bool, haveFacts);
        FakeMachineStore store;
        store.rows = rows;
        store.failInsert = failInsert;
        MachineIdentity identity(&store);
        if (haveFacts)
            identity.setFactSources({[] { return QStringLiteral("BFEBFBFF"); },
                                     [] { return QStringLiteral("001A2B3C4D5E"); },
                                     [] { return QStringLiteral("ABCDEF"); }});
        else
            identity.setFactSources({[] { return QString(); }, [] { return QString(); },
                                     [] { return QString(); }});
        // Connected before loadOrCreate, because the signal is emitted during that call and would
        // be missed later.
        QSignalSpy changed(&identity, &MachineIdentity::hwidChanged);
        identity.loadOrCreate();
        QTEST(identity.hwid(), "hwid");
        QTEST(int(changed.count()), "signals");
        QTEST(store.rows, "rowsAfter");
        // The device name is set only when an insert was tried, so rows that never reach that step
        // are left out.
        if (store.addCalls > 0)
            QCOMPARE(store.lastDeviceName, QStringLiteral("Viroridizi"));
        // A second call after success changes nothing and emits nothing.
        const int before = changed.count();
        identity.loadOrCreate();
        // This also covers the row with the failing insert, where the table is still empty on the
        // second call. Without facts there was no success to repeat, so that row is not compared.
        if (!identity.hwid().isEmpty())
            QCOMPARE(changed.count(), before);
    }

    void platformFactsOnThisMachine()
    {
        // The real queries: whatever this machine reports, the identifier
        // has the right form and is the same on a second computation.
        FakeMachineStore store;
        MachineIdentity identity(&store);
        const QString first = identity.generateHWID();
        // This requires the machine running the test to report at least one fact, since without
        // any the identifier would be empty.
        QVERIFY(QRegularExpression("^[0-9A-F]{16}$").match(first).hasMatch());
        QCOMPARE(identity.generateHWID(), first);
        QVERIFY(!identity.getVolumeSerialNumber().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMachineIdentity)
#include "tst_machineidentity.moc"
