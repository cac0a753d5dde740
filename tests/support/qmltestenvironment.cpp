/*
 * Builds the database and EventManager before any QML is loaded, then publishes them to each
 * engine's root context. Qt Quick Test calls applicationAvailable() first, qmlEngineAvailable()
 * for each engine and cleanupTestCase() at the end; the subclass hooks run inside these steps.
 */
#include "qmltestenvironment.h"

#include "appsettings.h"
#include "capturesession.h"
#include "databasemanager.h"
#include "eventmanager.h"
#include "paymentcalculator.h"
#include "liveviewimageprovider.h"
#include "printerconfig.h"
#include "qrimageprovider.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

QmlTestEnvironment::QmlTestEnvironment(QObject *parent)
    : QObject(parent)
{
}

// Defined here, where DatabaseManager and EventManager are complete types, as deleting them
// through unique_ptr requires.
QmlTestEnvironment::~QmlTestEnvironment() = default;

std::unique_ptr<PrinterConfig> QmlTestEnvironment::createPrinterConfig(bool stored)
{
    auto config = std::make_unique<PrinterConfig>();
    if (stored)
        config->setDatabaseManager(m_database.get());
    // EventManager gets a raw pointer; ownership goes to the caller with the return value.
    m_eventManager->setPrinterConfig(config.get());
    qmlRegisterType<PrinterConfig>("com.photobooth.printer", 1, 0, "PrinterConfig");
    return config;
}

void QmlTestEnvironment::addQrProvider(QQmlEngine *engine)
{
    engine->addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
}

LiveViewImageProvider *QmlTestEnvironment::addLiveProvider(QQmlEngine *engine)
{
    // The engine takes ownership of the provider, so the returned pointer is valid only as long as
    // the engine.
    auto *live = new LiveViewImageProvider;
    engine->addImageProvider(QStringLiteral("live"), live);
    return live;
}

PlantedSettings::PlantedSettings(DatabaseManager *database, EventManager *events, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_events(events)
{
}

bool PlantedSettings::plant(const QString &key, const QString &value)
{
    const bool stored = m_database->setAppSetting(key, value);
    // Writing to the database directly bypasses EventManager, so it has to be told to read again.
    m_events->reloadAppSettings();
    return stored;
}

void QmlTestEnvironment::applicationAvailable()
{
    CaptureSession::registerQmlType();
    beforeDatabase();
    m_database = std::make_unique<DatabaseManager>();
    // Without a database no page test can run, so the whole program stops.
    if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
        qFatal("cannot open the test database");
    m_eventManager = std::make_unique<EventManager>(m_database.get());
    setUp();
}

void QmlTestEnvironment::qmlEngineAvailable(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
    context->setContextProperty(QStringLiteral("appSettings"), m_eventManager->appSettings());
    // Context properties do not own their objects; the engine as parent deletes this one.
    context->setContextProperty(QStringLiteral("paymentCalculator"), new PaymentCalculator(engine));
    context->setContextProperty(QStringLiteral("testSettings"),
                                new PlantedSettings(m_database.get(), m_eventManager.get(),
                                                    engine));
    const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    context->setContextProperty(QStringLiteral("screenshotDir"), shots);
    publish(engine, context);
}

void QmlTestEnvironment::cleanupTestCase()
{
    // The subclass lets go of its objects while EventManager and the database still exist.
    tearDown();
    m_eventManager.reset();
}

void QmlTestEnvironment::publish(QQmlEngine *engine, QQmlContext *context)
{
    Q_UNUSED(engine)
    Q_UNUSED(context)
}
