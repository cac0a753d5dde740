#pragma once

#include "apppaths.h"
#include "databasemanager.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A real DatabaseManager on a fresh temporary file, and an empty events folder
// under the test's private Pictures folder.
class EventTestFixture
{
public:
    bool setUp()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        QDir(eventsBase()).removeRecursively();
        if (!QDir().mkpath(eventsBase()))
            return false;
        const QString path = m_dir->filePath(QStringLiteral("photobooth.db"));
        if (!QFile::copy(templateDatabase(), path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_db = std::make_unique<DatabaseManager>(connectionName());
        return m_db->initialize(path);
    }

    void tearDown()
    {
        m_db.reset();
        QSqlDatabase::removeDatabase(connectionName());
        m_dir.reset();
    }

    DatabaseManager *db() const { return m_db.get(); }
    QString tempPath(const QString &name) const { return m_dir->filePath(name); }
    static QString eventsBase() { return AppPaths::instance().eventsBaseDir(); }

    // Runs one statement on the manager's own connection.
    bool exec(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }

    // Makes every later write fail: on the manager's connection, and on the settings writer's
    // own connection to the file (a trigger refuses every settings row).
    bool makeReadOnly() const
    {
        return exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS refuse_settings_insert BEFORE "
                                   "INSERT ON app_settings BEGIN SELECT RAISE(ABORT, "
                                   "'attempt to write a readonly database'); END"))
               && exec(QStringLiteral("PRAGMA query_only = ON"));
    }

    static QString connectionName() { return QStringLiteral("events_test"); }

private:
    // A freshly created database, made once per test program: creating the
    // schema takes far longer than copying the file.
    static QString templateDatabase()
    {
        static QTemporaryDir dir;
        static const QString path = [] {
            const QString file = dir.filePath(QStringLiteral("template.db"));
            const QString name = QStringLiteral("events_test_template");
            {
                DatabaseManager db(name);
                if (!db.initialize(file))
                    qWarning() << "cannot create the template database" << file;
            }
            QSqlDatabase::removeDatabase(name);
            return file;
        }();
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseManager> m_db;
};
