#include "apppaths.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "logger.h"
#include "renderingprobe.h"
#include "sessionmanager.h"
#include "userauthmanager.h"

#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>

int main(int argc, char *argv[])
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    if (qgetenv("QSG_RHI_BACKEND").isEmpty())
        qputenv("QSG_RHI_BACKEND", probeRenderingBackend().toUtf8());
    qputenv("QSG_INFO", "1");

    QGuiApplication app(argc, argv);

    Logger::instance().initialize();
    qInstallMessageHandler(Logger::messageHandler);

    const QString rule(40, QLatin1Char('='));
    qDebug().noquote() << rule;
    qDebug() << "Quorlenta Starting...";
    qDebug().noquote() << rule;

    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(QThread::idealThreadCount() * 2, 8));
    qDebug() << "[SYS] Global QThreadPool max threads:" << pool->maxThreadCount();
    qDebug() << "[SYS] OS:" << QSysInfo::prettyProductName();
    qDebug() << "[SYS] Kernel:" << QSysInfo::kernelVersion();
    qDebug() << "[SYS] CPU arch:" << QSysInfo::currentCpuArchitecture();
    qDebug() << "[SYS] Qt version:" << qVersion();
    qDebug() << "[SYS] RHI backend env:" << qEnvironmentVariable("QSG_RHI_BACKEND");

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qDebug() << "Startup: Creating Managers...";

    DatabaseManager dbManager;
    const QString databasePath = AppPaths::instance().databasePath();
    if (!dbManager.initialize(databasePath)) {
        qCritical() << "Failed to initialize database at:" << databasePath;
        return -1;
    }
    qDebug() << "Database initialized successfully at:" << databasePath;

    ConfigManager *config = ConfigManager::instance();
    if (!config->loadConfig(AppPaths::instance().appDir() + QStringLiteral("/key.json")))
        qCritical() << "Failed to load key.json. Some features may not work.";

    // Heap objects without parent: they live until the process ends.
    auto *userAuth = new UserAuthManager(&dbManager);
    auto *sessionManager = new SessionManager(&dbManager);

    qDebug() << "Startup: Setting up QML Engine...";
    QQmlApplicationEngine engine;

    engine.rootContext()->setContextProperty(QStringLiteral("sessionManager"), sessionManager);
    engine.rootContext()->setContextProperty(QStringLiteral("userAuth"), userAuth);

    qDebug() << "Startup: Loading main.qml...";
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &app,
                     [](const QList<QQmlError> &warnings) {
                         for (const QQmlError &warning : warnings)
                             qCritical() << "QML Warning:" << warning.toString();
                     });
    const QUrl rootUrl(QStringLiteral("qrc:/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [rootUrl](QObject *object, const QUrl &url) {
            if (!object && url == rootUrl) {
                qCritical() << "Startup Error: Failed to create root object for" << url;
                QCoreApplication::exit(-1);
                return;
            }
            qDebug() << "Startup: Root object created";
            QTimer::singleShot(500, [] {
                // Machine identity, then the camera, once their subsystems exist.
                QTimer::singleShot(0, [] {});
            });
        },
        Qt::QueuedConnection);
    engine.load(rootUrl);

    qDebug() << "Startup: Entering app event loop...";
    return app.exec();
}
