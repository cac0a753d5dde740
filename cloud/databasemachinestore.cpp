#include "databasemachinestore.h"

#include "databasemanager.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

DatabaseMachineStore::DatabaseMachineStore(DatabaseManager *database,
                                           const QString &connectionName)
    : m_database(database)
    , m_connectionName(connectionName.isEmpty()
                           ? QString::fromLatin1(QSqlDatabase::defaultConnection)
                           : connectionName)
{
}

QString DatabaseMachineStore::getHwid()
{
    return m_database ? m_database->getHwid() : QString();
}

bool DatabaseMachineStore::addMachine(const QString &hwid, const QString &deviceName)
{
    return m_database && m_database->addMachine(hwid, deviceName);
}

QString DatabaseMachineStore::getMachineToken(const QString &hwid)
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QString();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return QString();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT machine_token FROM machines WHERE hwid = ?"));
    query.addBindValue(hwid);
    if (!query.exec()) {
        qWarning().noquote() << "[MachineStore] machine token query failed:"
                             << query.lastError().text();
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}
