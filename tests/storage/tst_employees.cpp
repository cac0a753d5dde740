// Staff account rows.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

namespace {
// Runs the staff account calls of DatabaseManager against one temporary database that the test
// functions share. The database is opened once, and Qt Test then calls the private slots in
// declaration order, so rows left by an earlier function are still present in a later one. Tests
// about failing calls swap in a message handler that collects log text in this list, which is
// cleared before each capture.
QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}
} // namespace

// The directory is declared before the database, so destruction runs the other way round: the
// database object goes first, then the folder holding its file.
class tst_Employees : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void prefixIsUpperCasedAndUnique();
    void changesNeedAnExistingId();
    void lookupsAndList();

private:
    QTemporaryDir m_dir;
    DatabaseManager m_db;
};

void tst_Employees::initTestCase()
{
    QVERIFY(m_db.initialize(m_dir.filePath("staff.db")));
    QVERIFY(m_db.getEmployees().isEmpty());
}

void tst_Employees::prefixIsUpperCasedAndUnique()
{
    const int id = m_db.createEmployee("Lan", "nv7", "hash-a");
    QVERIFY(id > 0);
    QCOMPARE(m_db.getEmployeeById(id).value("prefix").toString(), QString("NV7"));
    QVERIFY(m_db.employeePrefixExists("nv7"));
    QVERIFY(m_db.employeePrefixExists("NV7"));
    QVERIFY(!m_db.employeePrefixExists("NV8"));

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const int again = m_db.createEmployee("Other", "NV7", "hash-b");
    // Restored before the checks because a failing QCOMPARE returns from the function at once.
    qInstallMessageHandler(previous);
    QCOMPARE(again, -1);
    QVERIFY(g_messages.join('\n').contains("createEmployee failed:"));
}

void tst_Employees::changesNeedAnExistingId()
{
    const int id = m_db.createEmployee("Minh", "NV20", "old");
    QVERIFY(m_db.updateEmployeePassword(id, "new"));
    QCOMPARE(m_db.getEmployeeById(id).value("pass_hash").toString(), QString("new"));
    QVERIFY(m_db.updateEmployeeName(id, "Minh Anh"));
    QCOMPARE(m_db.getEmployeeById(id).value("full_name").toString(), QString("Minh Anh"));

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QVERIFY(!m_db.updateEmployeePassword(9999, "x"));
    QVERIFY(!m_db.updateEmployeeName(9999, "x"));
    QVERIFY(!m_db.deleteEmployee(9999));
    qInstallMessageHandler(previous);
    // An unknown id is reported by the false result alone, whereas the duplicate prefix above also
    // logs a message.
    QVERIFY(g_messages.isEmpty());

    QVERIFY(m_db.deleteEmployee(id));
    QCOMPARE(m_db.getEmployeeById(id).value("found").toBool(), false);
    // A missing employee gives a map with just the "found" key.
    QCOMPARE(m_db.getEmployeeById(id).size(), 1);
}

void tst_Employees::lookupsAndList()
{
    const int id = m_db.createEmployee("Hoa", "nv30", "h30");
    const EmployeeInfo byName = m_db.getEmployeeByName("Hoa");
    QCOMPARE(byName.value("found").toBool(), true);
    QCOMPARE(byName.value("id").toInt(), id);
    QCOMPARE(byName.value("pass_hash").toString(), QString("h30"));
    QCOMPARE(byName.value("active").toBool(), true);
    QVERIFY(!byName.value("created_at").toString().isEmpty());
    // Names match exactly: a trailing space or a different case finds nothing.
    QCOMPARE(m_db.getEmployeeByName("Hoa ").value("found").toBool(), false);
    QCOMPARE(m_db.getEmployeeByName("hoa").value("found").toBool(), false);

    const QVariantList list = m_db.getEmployees();
    // Counts on the row "Lan" left by prefixIsUpperCasedAndUnique as well as "Hoa".
    QVERIFY(list.size() >= 2);
    int previousId = 0;
    for (const QVariant &row : list) {
        const QVariantMap map = row.toMap();
        QVERIFY(!map.contains("pass_hash"));
        QVERIFY(!map.contains("found"));
        QCOMPARE(map.size(), 5);
        // Starting from 0, this demands positive ids in strictly rising order, which also rules
        // out a row listed twice.
        QVERIFY(map.value("id").toInt() > previousId);
        previousId = map.value("id").toInt();
    }
}

QTEST_GUILESS_MAIN(tst_Employees)
#include "tst_employees.moc"
