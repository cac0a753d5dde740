// Runs the guest capture page against the real camera controller on the simulated camera, with
// the real "live" provider and EventManager on a temporary database.
#include "apppaths.h"
#include "cameracontroller.h"
#include "capturehandover.h"
#include "qmltestenvironment.h"
#include "simcamera.h"

#include <QFileInfo>
#include <QQmlContext>
#include <QSettings>
#include <QStringList>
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

// What the photo handover sent up, one line each: "session eventId index name" for a guided
// visit's photo, "session self name" for a self-booth one; as "uploadLog".
class UploadLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
public:
    QStringList lines() const { return m_lines; }
    void add(const QString &line)
    {
        m_lines.append(line);
        emit linesChanged();
    }
signals:
    void linesChanged();

private:
    QStringList m_lines;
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
        m_uploads = std::make_unique<UploadLog>();
        m_handover = std::make_unique<CaptureHandover>(m_camera.get());
        UploadLog *log = m_uploads.get();
        m_handover->setGuidedUpload([log](const QString &session, int eventId, const QString &path,
                                          int index) {
            log->add(QStringLiteral("%1 %2 %3 %4")
                         .arg(session)
                         .arg(eventId)
                         .arg(index)
                         .arg(QFileInfo(path).fileName()));
        });
        m_handover->setSelfBoothUpload([log](const QString &path, const QString &session) {
            log->add(QStringLiteral("%1 self %2").arg(session, QFileInfo(path).fileName()));
        });
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        context->setContextProperty(QStringLiteral("simCamera"), m_control.get());
        context->setContextProperty(QStringLiteral("captureHandover"), m_handover.get());
        context->setContextProperty(QStringLiteral("uploadLog"), m_uploads.get());
        m_camera->setLiveViewImageProvider(addLiveProvider(engine));
    }

    void tearDown() override
    {
        SimCamera::clearFaults(); // a held download never outlives the test
        m_control.reset();
        m_handover.reset();
        m_uploads.reset();
        m_camera.reset();
    }

private:
    std::unique_ptr<CameraController> m_camera;
    std::unique_ptr<SimCameraControl> m_control;
    std::unique_ptr<UploadLog> m_uploads;
    std::unique_ptr<CaptureHandover> m_handover;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_capturesimqml, Setup)

#include "tst_capturesimqml.moc"
