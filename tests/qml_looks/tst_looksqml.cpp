// Runs the looks pages' QML tests with the context objects start-up publishes:
// the real EventManager on a temporary database, the real filter and sticker
// libraries in temporary folders and the printer manager on the simulated
// spooler.
#include "apppaths.h"
#include "eventmanager.h"
#include "filtermanager.h"
#include "lookstesthelper.h"
#include "../qml_payments/notificationserver.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qmltestenvironment.h"
#include "simulatedspooler.h"
#include "stubbillacceptor.h"
#include "stickermanager.h"
#include "stubuploader.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QtQuickTest>

#include <memory>

// setUp() builds the objects and publish() hands plain pointers to them to the QML context. The
// context does not take ownership, so the members here have to stay alive while pages use them.
class Setup : public QmlTestEnvironment
{
protected:
    void setUp() override
    {
        m_filters = std::make_unique<FilterManager>(tempFilePath(QStringLiteral("filters")));
        m_stickers = std::make_unique<StickerManager>(tempFilePath(QStringLiteral("stickers")));

        m_spooler = std::make_shared<SimulatedSpooler>(tempFilePath(QStringLiteral("spool")));
        m_spooler->setWriteFiles(false);
        // The same printer name is selected in the configuration below; the two must change
        // together.
        m_spooler->setPrinters({{QStringLiteral("DS-RX1"), QStringLiteral("DS-RX1 Driver")}});
        m_printerManager = std::make_unique<PrinterManager>(m_spooler);
        m_printerConfig = createPrinterConfig(false);
        m_printerConfig->setSelectedPrinter(QStringLiteral("DS-RX1"));
        m_printerManager->setPrinterConfig(m_printerConfig.get());
        // Failed-print notices go only with the staff's PIN (the tests' is "2468").
        m_printerManager->setStaffCheck([](const QString &pin) {
            return pin == QLatin1String("2468");
        });
        eventManager()->setPrinterManager(m_printerManager.get());

        // The helper shares the spooler with the printer manager, so its counts show what the
        // pages really printed.
        m_helper = std::make_unique<LooksTestHelper>(tempFilePath(QStringLiteral("work")),
                                                     database(), m_spooler);
        // The helper's constructor only stores the path, so the folder is created here.
        QDir().mkpath(m_helper->tempDir());

        // The server has to listen before the address is built, because its port is chosen by the
        // system and known only afterwards.
        if (!m_notifyServer.listen())
            qFatal("cannot listen on loopback");
        QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_notifyServer.port());
        settings.setValue(QStringLiteral("payments/qr_image_service_url"), base);
        settings.setValue(QStringLiteral("payments/notification_service_url"), base);
        // Writes the values out now instead of leaving it to a later pass of the event loop.
        settings.sync();
    }

    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        addQrProvider(engine);
        context->setContextProperty(QStringLiteral("filterManager"), m_filters.get());
        context->setContextProperty(QStringLiteral("stickerManager"), m_stickers.get());
        context->setContextProperty(QStringLiteral("printerManager"), m_printerManager.get());
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_s3Uploader);
        // This stub belongs to the engine and is deleted with it, unlike the members published
        // around it.
        context->setContextProperty(QStringLiteral("billAcceptor"), new StubBillAcceptor(engine));
        context->setContextProperty(QStringLiteral("testHelper"), m_helper.get());
        context->setContextProperty(QStringLiteral("notifyServer"), &m_notifyServer);
    }

    // The filter library and the printer manager go with EventManager.
    void tearDown() override
    {
        // The printer manager was given a plain pointer to m_printerConfig, so the configuration
        // is left alone here and goes later with the other members. The spooler lasts until its
        // final shared owner, the helper included, has let go.
        m_filters.reset();
        m_printerManager.reset();
    }

private:
    std::unique_ptr<FilterManager> m_filters;
    std::unique_ptr<StickerManager> m_stickers;
    std::shared_ptr<SimulatedSpooler> m_spooler;
    std::unique_ptr<PrinterManager> m_printerManager;
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<LooksTestHelper> m_helper;
    StubUploader m_s3Uploader;
    NotificationServer m_notifyServer;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_looksqml, Setup)
