// Loads the device pages with the program's real controller objects: the
// camera controller on the simulated camera and the printer manager on the
// simulated spooler. Every QML warning is collected so a test can demand none.
#include "cameracontroller.h"
#include "filtermanager.h"
#include "liveviewimageprovider.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qmltestenvironment.h"
#include "qmlwarninglog.h"
#include "simulatedspooler.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override
    {
        m_printerConfig = createPrinterConfig(true);
        m_printerManager = std::make_unique<PrinterManager>(
            std::make_shared<SimulatedSpooler>(tempFilePath(QStringLiteral("spool"))));
        m_printerManager->setPrinterConfig(m_printerConfig.get());
        m_filterManager = std::make_unique<FilterManager>(tempFilePath(QStringLiteral("filters")));
        m_camera = std::make_unique<CameraController>();
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        // As the program does: the live-view panel asks this provider for its frames, and a
        // frame that arrives while a page is open must find it.
        auto *liveProvider = new LiveViewImageProvider;
        engine->addImageProvider(QStringLiteral("live"), liveProvider);
        m_camera->setLiveViewImageProvider(liveProvider);
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("printerManager"), m_printerManager.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filterManager.get());
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        context->setContextProperty(QStringLiteral("warningLog"), new QmlWarningLog(engine));
    }

    void tearDown() override
    {
        m_camera.reset();
        m_filterManager.reset();
        m_printerManager.reset();
    }

private:
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<PrinterManager> m_printerManager;
    std::unique_ptr<FilterManager> m_filterManager;
    std::unique_ptr<CameraController> m_camera;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_devicesrealqml, Setup)

#include "tst_devicesrealqml.moc"
