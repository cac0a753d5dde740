// Runs the arrangement and result page tests with the context objects the
// program publishes: the real EventManager and PrinterConfig on a temporary
// database, the real "qrgen" provider, and recording stand-ins for the
// printer manager, the object store and the machine identity.
#include "databasemanager.h"
#include "eventmanager.h"
#include "printerconfig.h"
#include "qrimageprovider.h"
#include "teststubs.h"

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
        m_printerConfig = std::make_unique<PrinterConfig>();
        m_eventManager = std::make_unique<EventManager>(m_database.get());
        m_eventManager->setPrinterConfig(m_printerConfig.get());
        qmlRegisterType<PrinterConfig>("com.photobooth.printer", 1, 0, "PrinterConfig");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("printerManager"), &m_printer);
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_uploader);
        context->setContextProperty(QStringLiteral("machineIdentity"), &m_identity);
        context->setContextProperty(QStringLiteral("fixture"), &m_fixture);
        engine->addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    }

    void cleanupTestCase() { m_eventManager.reset(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<EventManager> m_eventManager;
    PrinterManagerStub m_printer;
    S3UploaderStub m_uploader;
    MachineIdentityStub m_identity;
    Fixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_resultqml, Setup)

#include "tst_resultqml.moc"
