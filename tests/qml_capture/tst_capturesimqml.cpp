// Runs the guest capture page against the real camera controller on the simulated camera, with
// the real "live" provider and EventManager on a temporary database.
#include "apppaths.h"
#include "cameracontroller.h"
#include "databasemanager.h"
#include "eventmanager.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
        SimCamera::Settings settings;
        settings.captureDelayMs = 100;
        settings.captureWidth = 640;
        settings.captureHeight = 400;
        SimCamera::configure(settings);
        m_database = std::make_unique<DatabaseManager>();
        if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
            qFatal("cannot open the test database");
        m_eventManager = std::make_unique<EventManager>(m_database.get());
        m_camera = std::make_unique<CameraController>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        auto *live = new LiveViewImageProvider;
        engine->addImageProvider(QStringLiteral("live"), live);
        m_camera->setLiveViewImageProvider(live);
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    }

    void cleanupTestCase()
    {
        m_camera.reset();
        m_eventManager.reset();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<CameraController> m_camera;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_capturesimqml, Setup)

#include "tst_capturesimqml.moc"
