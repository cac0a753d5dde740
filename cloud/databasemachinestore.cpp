/*
 * Forwards each call to the DatabaseManager passed to the constructor, which is held by plain
 * pointer and not deleted here. With a null database, reads return an empty string and writes
 * return false.
 */
#include "databasemachinestore.h"

#include "databasemanager.h"

DatabaseMachineStore::DatabaseMachineStore(DatabaseManager *database)
    : m_database(database)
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
    return m_database ? m_database->getMachineToken(hwid) : QString();
}

bool DatabaseMachineStore::setMachineToken(const QString &hwid, const QString &token)
{
    return m_database && m_database->setMachineToken(hwid, token);
}
