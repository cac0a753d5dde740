// Runs the guest session pages' QML tests with "eventManager" backed by a real
// database on a temporary file and QML stand-ins for the device-bound objects.
#include "databasemanager.h"
#include "eventmanager.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_database = std::make_unique<DatabaseManager>();
        if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
            qFatal("cannot open the test database");
        m_eventManager = std::make_unique<EventManager>(m_database.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        const struct { const char *name; const char *file; } stubs[] = {
            { "sessionManager", "StubSessionManager.qml" },
            { "cameraController", "StubCamera.qml" },
            { "machineIdentity", "StubIdentity.qml" },
            { "s3Uploader", "StubUploader.qml" },
            { "billAcceptor", "StubBillAcceptor.qml" },
        };
        for (const auto &stub : stubs) {
            QQmlComponent component(engine, QUrl::fromLocalFile(
                QStringLiteral(QUICK_TEST_SOURCE_DIR "/stubs/") + QLatin1String(stub.file)));
            QObject *object = component.create();
            if (!object)
                qFatal("cannot create %s: %s", stub.file, qPrintable(component.errorString()));
            object->setParent(engine);
            context->setContextProperty(QLatin1String(stub.name), object);
        }
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
        context->setContextProperty(QStringLiteral("tempDir"), m_dir.path());
    }

    void cleanupTestCase() { m_eventManager.reset(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_sessionqml, Setup)

#include "tst_sessionqml.moc"
