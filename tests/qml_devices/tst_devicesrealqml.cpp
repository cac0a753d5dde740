// Loads the device pages with the program's real controller objects: the
// camera controller on the simulated camera and the printer manager on the
// simulated spooler. Every QML warning is collected so a test can demand none.
#include "cameracontroller.h"
#include "filtermanager.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qmltestenvironment.h"
#include "simulatedspooler.h"

#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {
QMutex warningMutex;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Binding and script errors name their document ("file:..." or "qrc:...").
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml = category == QLatin1String("qml") || category == QLatin1String("js")
                         || category.startsWith(QLatin1String("qt.qml"))
                         || message.contains(QLatin1String("file:"))
                         || message.contains(QLatin1String("qrc:"))
                         || message.contains(QLatin1String(".qml"));
    if (type >= QtWarningMsg && fromQml) {
        QMutexLocker lock(&warningMutex);
        warnings.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

class WarningLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts collecting; called once the test framework has set up its own
    // message handler, which keeps receiving every message.
    Q_INVOKABLE void install()
    {
        if (!m_installed)
            previousHandler = qInstallMessageHandler(collectWarnings);
        m_installed = true;
    }
    // The warnings since the last call.
    Q_INVOKABLE QStringList take()
    {
        QMutexLocker lock(&warningMutex);
        return std::exchange(warnings, {});
    }

private:
    bool m_installed = false;
};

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
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("printerManager"), m_printerManager.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filterManager.get());
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        context->setContextProperty(QStringLiteral("warningLog"), new WarningLog(engine));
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
