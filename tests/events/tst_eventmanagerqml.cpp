// Runs the QML tests under qml/ with "eventManager" published as start-up
// publishes it, backed by a real database on a temporary file.
#include "apppaths.h"
#include "appsettings.h"
#include "databasemanager.h"
#include "eventmanager.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// Qt Quick Test finds these slots by name through the meta-object: applicationAvailable() runs
// first, qmlEngineAvailable() follows for each engine before its tests load, and cleanupTestCase()
// runs last. The QML tests all share one database and one manager, so what one test stores is
// there for the next.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QDir(AppPaths::instance().eventsBaseDir()).removeRecursively();
        m_database = std::make_unique<DatabaseManager>();
        if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
            qFatal("cannot open the test database");
        m_eventManager = std::make_unique<EventManager>(m_database.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("eventManager"),
                                                  m_eventManager.get());
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"),
                                                  m_eventManager->appSettings());
        engine->rootContext()->setContextProperty(QStringLiteral("eventsBaseDir"),
                                                  AppPaths::instance().eventsBaseDir());
    }

    // Setup outlives the application object, so the manager is destroyed here while that object
    // still exists, and before the database it points to.
    void cleanupTestCase() { m_eventManager.reset(); }

private:
    // Declared first and so destroyed last, after the database file inside it is closed.
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_eventmanagerqml, Setup)

#include "tst_eventmanagerqml.moc"
