#include "databasemachinestore.h"
#include "databasemanager.h"
#include "machineidentity.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The machines table through the real database: the identifier is stored
// once and reused on the next start, and the machine token is read back.
class TestDatabaseMachineStore : public QObject
{
    Q_OBJECT

private slots:
    void identityPersistsAndTokenReads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseManager database;
        QVERIFY(database.initialize(dir.filePath("photobooth.db")));
        DatabaseMachineStore store(&database);
        QCOMPARE(store.getMachineToken("nobody"), QString());

        MachineIdentity first(&store);
        first.setFactSources({[] { return QStringLiteral("BFEBFBFF"); },
                              [] { return QStringLiteral("001A2B3C4D5E"); },
                              [] { return QStringLiteral("ABCDEF"); }});
        first.loadOrCreate();
        const QString hwid = first.hwid();
        QCOMPARE(hwid.size(), 16);
        QCOMPARE(database.getHwid(), hwid);

        // Next start on other hardware: the stored identifier wins.
        MachineIdentity second(&store);
        second.setFactSources({[] { return QStringLiteral("1"); }, [] { return QString(); },
                               [] { return QString(); }});
        QSignalSpy changed(&second, &MachineIdentity::hwidChanged);
        second.loadOrCreate();
        QCOMPARE(second.hwid(), hwid);
        QCOMPARE(changed.count(), 1);

        // The token is written by the step that obtains it; tests write it here.
        QSqlQuery query(QSqlDatabase::database());
        query.prepare("UPDATE machines SET machine_token = ? WHERE hwid = ?");
        query.addBindValue(QStringLiteral("tok' OR '1'='1"));
        query.addBindValue(hwid);
        QVERIFY(query.exec());
        QCOMPARE(store.getMachineToken(hwid), QStringLiteral("tok' OR '1'='1"));
        QCOMPARE(store.getMachineToken("x' OR '1'='1"), QString());
    }
};

QTEST_GUILESS_MAIN(TestDatabaseMachineStore)
#include "tst_databasemachinestore.moc"
