#include "databasemanager.h"

#include <QSqlQuery>

DatabaseManager::DatabaseManager(QObject *parent) : DatabaseManager(QLatin1String(QSqlDatabase::defaultConnection), parent) {}
DatabaseManager::DatabaseManager(const QString &connectionName, QObject *parent) : QObject(parent), m_connectionName(connectionName) {}
DatabaseManager::~DatabaseManager() { if (m_db.isOpen()) m_db.close(); }

bool DatabaseManager::initialize(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

QString DatabaseManager::getAppSetting(const QString &key, const QString &defaultValue)
{
    Q_UNUSED(key) Q_UNUSED(defaultValue)
    return {};
}

bool DatabaseManager::setAppSetting(const QString &key, const QString &value)
{
    Q_UNUSED(key) Q_UNUSED(value)
    return false;
}

int DatabaseManager::createEvent(const EventData &event)
{
    Q_UNUSED(event)
    return -1;
}

bool DatabaseManager::updateEvent(const EventData &event)
{
    Q_UNUSED(event)
    return false;
}

bool DatabaseManager::deleteEvent(int eventId)
{
    Q_UNUSED(eventId)
    return false;
}

EventData DatabaseManager::getEvent(int eventId)
{
    Q_UNUSED(eventId)
    return {};
}

QList<EventData> DatabaseManager::getAllEvents()
{
    
    return {};
}

QList<EventData> DatabaseManager::searchEvents(const QString &text)
{
    Q_UNUSED(text)
    return {};
}

bool DatabaseManager::duplicateEvent(int eventId)
{
    Q_UNUSED(eventId)
    return false;
}

int DatabaseManager::getEventCount()
{
    
    return 0;
}

bool DatabaseManager::incrementPrintCount(int eventId, int prints, bool cut)
{
    Q_UNUSED(eventId) Q_UNUSED(prints) Q_UNUSED(cut)
    return false;
}

int DatabaseManager::getPrintCount(int eventId)
{
    Q_UNUSED(eventId)
    return 0;
}

int DatabaseManager::getPrintCountCut(int eventId)
{
    Q_UNUSED(eventId)
    return 0;
}

int DatabaseManager::getPrintCountNoCut(int eventId)
{
    Q_UNUSED(eventId)
    return 0;
}

int DatabaseManager::getOriginalPhotoCount(int eventId)
{
    Q_UNUSED(eventId)
    return 0;
}

bool DatabaseManager::addPhoto(const PhotoData &photo)
{
    Q_UNUSED(photo)
    return false;
}

bool DatabaseManager::updateCollageFilePath(const QString &sessionId, const QString &filePath)
{
    Q_UNUSED(sessionId) Q_UNUSED(filePath)
    return false;
}

bool DatabaseManager::upsertPrintedPhoto(int eventId, const QString &sessionId, const QString &filePath)
{
    Q_UNUSED(eventId) Q_UNUSED(sessionId) Q_UNUSED(filePath)
    return false;
}

QList<PhotoData> DatabaseManager::getPhotos(int eventId)
{
    Q_UNUSED(eventId)
    return {};
}

QString DatabaseManager::getHwid()
{
    
    return {};
}

bool DatabaseManager::addMachine(const QString &hwid, const QString &deviceName)
{
    Q_UNUSED(hwid) Q_UNUSED(deviceName)
    return false;
}

bool DatabaseManager::createSession(const QString &sessionId, int eventId, const QString &hwid)
{
    Q_UNUSED(sessionId) Q_UNUSED(eventId) Q_UNUSED(hwid)
    return false;
}

bool DatabaseManager::endSession(const QString &sessionId)
{
    Q_UNUSED(sessionId)
    return false;
}

SessionInfo DatabaseManager::getSession(const QString &sessionId)
{
    Q_UNUSED(sessionId)
    return {};
}

int DatabaseManager::getSessionCount(int eventId)
{
    Q_UNUSED(eventId)
    return 0;
}

bool DatabaseManager::addPhotoToSession(int photoId, const QString &sessionId)
{
    Q_UNUSED(photoId) Q_UNUSED(sessionId)
    return false;
}

bool DatabaseManager::addToUploadQueue(int photoId, const QString &sessionId, const QString &s3Path, const QString &localPath)
{
    Q_UNUSED(photoId) Q_UNUSED(sessionId) Q_UNUSED(s3Path) Q_UNUSED(localPath)
    return false;
}

bool DatabaseManager::updateUploadStatus(int id, const QString &status)
{
    Q_UNUSED(id) Q_UNUSED(status)
    return false;
}

QVariantList DatabaseManager::getPendingUploads()
{
    
    return {};
}

bool DatabaseManager::insertVoucher(const QString &code, const QString &type, int value, int employeeId, const QString &validFrom, const QString &validUntil, const QString &shift, bool reusable, int maxUses)
{
    Q_UNUSED(code) Q_UNUSED(type) Q_UNUSED(value) Q_UNUSED(employeeId) Q_UNUSED(validFrom) Q_UNUSED(validUntil) Q_UNUSED(shift) Q_UNUSED(reusable) Q_UNUSED(maxUses)
    return false;
}

bool DatabaseManager::markVoucherUsed(const QString &code, const QString &sessionId, int employeeId, int paidAmount)
{
    Q_UNUSED(code) Q_UNUSED(sessionId) Q_UNUSED(employeeId) Q_UNUSED(paidAmount)
    return false;
}

bool DatabaseManager::deleteVoucher(const QString &code)
{
    Q_UNUSED(code)
    return false;
}

VoucherInfo DatabaseManager::getVoucher(const QString &code)
{
    Q_UNUSED(code)
    return {};
}

QVariantList DatabaseManager::getVouchers(const QString &filter, int employeeId)
{
    Q_UNUSED(filter) Q_UNUSED(employeeId)
    return {};
}

int DatabaseManager::countVouchers(const QString &filter, int employeeId)
{
    Q_UNUSED(filter) Q_UNUSED(employeeId)
    return 0;
}

int DatabaseManager::createEmployee(const QString &fullName, const QString &prefix, const QString &passHash)
{
    Q_UNUSED(fullName) Q_UNUSED(prefix) Q_UNUSED(passHash)
    return -1;
}

bool DatabaseManager::updateEmployeePassword(int id, const QString &passHash)
{
    Q_UNUSED(id) Q_UNUSED(passHash)
    return false;
}

bool DatabaseManager::updateEmployeeName(int id, const QString &fullName)
{
    Q_UNUSED(id) Q_UNUSED(fullName)
    return false;
}

bool DatabaseManager::deleteEmployee(int id)
{
    Q_UNUSED(id)
    return false;
}

bool DatabaseManager::employeePrefixExists(const QString &prefix)
{
    Q_UNUSED(prefix)
    return false;
}

EmployeeInfo DatabaseManager::getEmployeeById(int id)
{
    Q_UNUSED(id)
    return {};
}

EmployeeInfo DatabaseManager::getEmployeeByName(const QString &fullName)
{
    Q_UNUSED(fullName)
    return {};
}

QVariantList DatabaseManager::getEmployees()
{
    
    return {};
}

bool DatabaseManager::logRevenueRecord(const RevenueRecord &record)
{
    Q_UNUSED(record)
    return false;
}

bool DatabaseManager::clearRevenueRecords()
{
    
    return false;
}

RevenueSummary DatabaseManager::getRevenueSummary(int employeeId)
{
    Q_UNUSED(employeeId)
    return {};
}

QVariantList DatabaseManager::getRevenueRecords(const QString &sortBy, int employeeId)
{
    Q_UNUSED(sortBy) Q_UNUSED(employeeId)
    return {};
}

bool DatabaseManager::exportRevenueToCSV(const QString &filePath)
{
    Q_UNUSED(filePath)
    return false;
}

bool DatabaseManager::registerUser(const QString &fullName, const QString &phone, const QString &passwordHash)
{
    Q_UNUSED(fullName) Q_UNUSED(phone) Q_UNUSED(passwordHash)
    return false;
}

bool DatabaseManager::getUserByPhone(const QString &phone, UserRecord &record)
{
    Q_UNUSED(phone) Q_UNUSED(record)
    return false;
}

bool DatabaseManager::getUserByName(const QString &fullName, UserRecord &record)
{
    Q_UNUSED(fullName) Q_UNUSED(record)
    return false;
}

bool DatabaseManager::updateLastLogin(const QString &phone)
{
    Q_UNUSED(phone)
    return false;
}

bool DatabaseManager::userExists(const QString &phone)
{
    Q_UNUSED(phone)
    return false;
}

bool DatabaseManager::createTables()
{
    
    return false;
}

int DatabaseManager::getSchemaVersion()
{
    
    return 0;
}

bool DatabaseManager::setSchemaVersion(int version)
{
    Q_UNUSED(version)
    return false;
}

bool DatabaseManager::addColumnTolerant(QSqlQuery &query, const QString &statement, const QString &column)
{
    Q_UNUSED(query) Q_UNUSED(statement) Q_UNUSED(column)
    return false;
}

void DatabaseManager::createFailsafeTables()
{
    
    
}

void DatabaseManager::loadSettingsCache()
{
    
    
}

bool DatabaseManager::migrateToV1()
{
    
    return false;
}

bool DatabaseManager::migrateToV2()
{
    
    return false;
}

bool DatabaseManager::migrateToV3()
{
    
    return false;
}

bool DatabaseManager::migrateToV4()
{
    
    return false;
}

bool DatabaseManager::migrateToV5()
{
    
    return false;
}

bool DatabaseManager::migrateToV6()
{
    
    return false;
}

bool DatabaseManager::migrateToV7()
{
    
    return false;
}

bool DatabaseManager::migrateToV8()
{
    
    return false;
}

bool DatabaseManager::migrateToV9()
{
    
    return false;
}

bool DatabaseManager::migrateToV10()
{
    
    return false;
}

bool DatabaseManager::migrateToV11()
{
    
    return false;
}

bool DatabaseManager::migrateToV12()
{
    
    return false;
}

bool DatabaseManager::migrateToV13()
{
    
    return false;
}

bool DatabaseManager::migrateToV14()
{
    
    return false;
}

bool DatabaseManager::migrateToV15()
{
    
    return false;
}

bool DatabaseManager::migrateToV16()
{
    
    return false;
}

bool DatabaseManager::migrateToV17()
{
    
    return false;
}

bool DatabaseManager::migrateToV18()
{
    
    return false;
}

bool DatabaseManager::migrateToV19()
{
    
    return false;
}

bool DatabaseManager::migrateToV20()
{
    
    return false;
}

bool DatabaseManager::migrateToV21()
{
    
    return false;
}

bool DatabaseManager::migrateToV22()
{
    
    return false;
}

bool DatabaseManager::migrateToV23()
{
    
    return false;
}

bool DatabaseManager::migrateToV24()
{
    
    return false;
}

bool DatabaseManager::migrateToV25()
{
    
    return false;
}

bool DatabaseManager::migrateToV26()
{
    
    return false;
}
