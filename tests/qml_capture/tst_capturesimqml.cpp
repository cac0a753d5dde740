// Runs the guest capture page against the real camera controller on the simulated camera, with
// the real "live" provider and EventManager on a temporary database.
#include "apppaths.h"
#include "cameracontroller.h"
#include "qmltestenvironment.h"
#include "simcamera.h"

#include <QQmlContext>
#include <QSettings>
#include <QtQuickTest>

#include <memory>

class Setup : public QmlTestEnvironment
{
protected:
    void beforeDatabase() override
    {
        QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
        SimCamera::Settings settings;
        settings.captureDelayMs = 100;
        settings.captureWidth = 640;
        settings.captureHeight = 400;
        SimCamera::configure(settings);
    }

    void setUp() override { m_camera = std::make_unique<CameraController>(); }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        m_camera->setLiveViewImageProvider(addLiveProvider(engine));
    }

    void tearDown() override { m_camera.reset(); }

private:
    std::unique_ptr<CameraController> m_camera;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_capturesimqml, Setup)
