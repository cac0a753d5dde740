// Runs the looks pages' QML tests with the context objects start-up publishes:
// the real EventManager on a temporary database, the real filter and sticker
// libraries in temporary folders and the printer manager on the simulated
// spooler.
#include "databasemanager.h"
#include "eventmanager.h"
#include "filtermanager.h"
#include "lookstesthelper.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qrimageprovider.h"
#include "simulatedspooler.h"
#include "stickermanager.h"

#include <QDir>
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
        m_filters = std::make_unique<FilterManager>(m_dir.filePath(QStringLiteral("filters")));
        m_stickers = std::make_unique<StickerManager>(m_dir.filePath(QStringLiteral("stickers")));

        m_spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath(QStringLiteral("spool")));
        m_spooler->setWriteFiles(false);
        m_spooler->setPrinters({{QStringLiteral("DS-RX1"), QStringLiteral("DS-RX1 Driver")}});
        m_printerManager = std::make_unique<PrinterManager>(m_spooler);
        m_printerConfig = std::make_unique<PrinterConfig>();
        m_printerConfig->setSelectedPrinter(QStringLiteral("DS-RX1"));
        m_printerManager->setPrinterConfig(m_printerConfig.get());
        m_eventManager->setPrinterConfig(m_printerConfig.get());
        m_eventManager->setPrinterManager(m_printerManager.get());

        m_helper = std::make_unique<LooksTestHelper>(m_dir.filePath(QStringLiteral("work")),
                                                     m_database.get(), m_spooler);
        QDir().mkpath(m_helper->tempDir());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filters.get());
        context->setContextProperty(QStringLiteral("stickerManager"), m_stickers.get());
        context->setContextProperty(QStringLiteral("printerManager"), m_printerManager.get());
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_s3Uploader);
        context->setContextProperty(QStringLiteral("testHelper"), m_helper.get());
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    }

    void cleanupTestCase()
    {
        m_eventManager.reset();
        m_filters.reset();
        m_printerManager.reset();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<FilterManager> m_filters;
    std::unique_ptr<StickerManager> m_stickers;
    std::shared_ptr<SimulatedSpooler> m_spooler;
    std::unique_ptr<PrinterManager> m_printerManager;
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<LooksTestHelper> m_helper;
    FakeS3Uploader m_s3Uploader;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_looksqml, Setup)

#include "tst_looksqml.moc"
