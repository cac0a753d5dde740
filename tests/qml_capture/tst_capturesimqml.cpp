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

// The simulated camera's faults a page test asks for, as "simCamera".
class SimCameraControl : public QObject
{
    Q_OBJECT
public:
    // The next count downloads wait for releaseHeldDownload(), one each, in order.
    Q_INVOKABLE void holdDownloads(int count) { SimCamera::holdDownloads(count); }
    Q_INVOKABLE void releaseHeldDownload() { SimCamera::releaseHeldDownload(); }
    Q_INVOKABLE int heldDownloads() const { return SimCamera::heldDownloads(); }
    Q_INVOKABLE int shotsTaken() const { return SimCamera::shotsTaken(0); }
};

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

    void setUp() override
    {
        m_camera = std::make_unique<CameraController>();
        m_control = std::make_unique<SimCameraControl>();
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        context->setContextProperty(QStringLiteral("simCamera"), m_control.get());
        m_camera->setLiveViewImageProvider(addLiveProvider(engine));
    }

    void tearDown() override
    {
        SimCamera::clearFaults(); // a held download never outlives the test
        m_control.reset();
        m_camera.reset();
    }

private:
    std::unique_ptr<CameraController> m_camera;
    std::unique_ptr<SimCameraControl> m_control;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_capturesimqml, Setup)

#include "tst_capturesimqml.moc"
