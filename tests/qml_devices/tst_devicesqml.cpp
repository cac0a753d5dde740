// Runs the device pages' QML tests. The event manager, the print
// configuration and the filter library are the real ones on temporary
// storage; the camera and the printer are recording stand-ins.
#include "databasemanager.h"
#include "devicestubs.h"
#include "eventmanager.h"
#include "filtermanager.h"
#include "printerconfig.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml>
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
        m_printerConfig = std::make_unique<PrinterConfig>();
        m_printerConfig->setDatabaseManager(m_database.get());
        m_eventManager->setPrinterConfig(m_printerConfig.get());
        m_filterManager =
            std::make_unique<FilterManager>(m_dir.filePath(QStringLiteral("filters")));
        qmlRegisterType<PrinterConfig>("com.photobooth.printer", 1, 0, "PrinterConfig");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Each test file gets fresh stand-ins, so no call log leaks between files.
        auto *camera = new CameraStub(engine);
        auto *printer = new PrinterStub(engine);
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filterManager.get());
        context->setContextProperty(QStringLiteral("cameraController"), camera);
        context->setContextProperty(QStringLiteral("printerManager"), printer);
        context->setContextProperty(QStringLiteral("qmlDir"),
                                    QUrl::fromLocalFile(QStringLiteral(BOOTH_QML_DIR)).toString());
        context->setContextProperty(QStringLiteral("dataDir"), m_dir.path());
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    }

    void cleanupTestCase()
    {
        m_filterManager.reset();
        m_eventManager.reset();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<FilterManager> m_filterManager;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_devicesqml, Setup)

#include "tst_devicesqml.moc"
