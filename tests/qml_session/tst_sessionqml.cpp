// Runs the guest session pages' QML tests with "eventManager" backed by a real
// database on a temporary file and stand-ins for the device-bound objects.
#include "printerconfig.h"
#include "qmltestenvironment.h"
#include "stubbillacceptor.h"
#include "stubcameracontroller.h"
#include "stubmachineidentity.h"
#include "stubprintermanager.h"
#include "stubsessionmanager.h"
#include "stubuploader.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override { m_printerConfig = createPrinterConfig(false); }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        // Each test file gets fresh stand-ins; the guest pages start on a connected
        // camera showing its live view.
        auto *camera = new StubCameraController(engine);
        camera->m_isConnected = true;
        camera->m_isLiveViewActive = true;
        camera->keepStateForReset();
        context->setContextProperty(QStringLiteral("sessionManager"),
                                    new StubSessionManager(engine));
        context->setContextProperty(QStringLiteral("cameraController"), camera);
        context->setContextProperty(QStringLiteral("machineIdentity"),
                                    new StubMachineIdentity(engine));
        context->setContextProperty(QStringLiteral("s3Uploader"), new StubUploader(engine));
        context->setContextProperty(QStringLiteral("billAcceptor"), new StubBillAcceptor(engine));
        context->setContextProperty(QStringLiteral("tempDir"), tempPath());
        // A short looping video and a picture for the idle screen's background.
        context->setContextProperty(QStringLiteral("testDataDir"),
                                    QStringLiteral(BOOTH_TEST_DATA_DIR));
        // The real result page prints through these.
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("printerManager"),
                                    new StubPrinterManager(engine));
        addQrProvider(engine);
    }

private:
    std::unique_ptr<PrinterConfig> m_printerConfig;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_sessionqml, Setup)
