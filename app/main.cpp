#include "apppaths.h"
#include "appsettings.h"
#include "billacceptor.h"
#include "paymentcalculator.h"
#include "camera/cameracontroller.h" // the UI-facing controller, not the library's
#include "cameralog.h"
#include "camerastream.h"
#include "canonsdkadapter.h"
#include "capturehandover.h"
#include "capturesession.h"
#include "cloudcopies.h"
#include "configmanager.h"
#include "databasemachinestore.h"
#include "databasemanager.h"
#include "dynamodbclient.h"
#include "eventmanager.h"
#include "filtermanager.h"
#include "holepunchimageprovider.h"
#include "layoutsservice.h"
#include "httpbridge.h"
#include "instancelock.h"
#include "liveviewimageprovider.h"
#include "machineidentity.h"
#include "memoryrelease.h"
#include "logger.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qrimageprovider.h"
#include "shotimageprovider.h"
#include "renderingbackend.h"
#include "s3uploader.h"
#include "sessionmanager.h"
#include "sessionmediaservice.h"
#include "staffaccounts.h"
#include "stickermanager.h"
#include "stripjobqueue.h"
#include "userauthmanager.h"
#include "videocreator.h"
#include "visitbook.h"
#include "websyncclient.h"
#include "applog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A termination request (service stop, session end) closes the window like the
// operator would, so the managers shut down in their normal order. The signal
// handler only writes one byte; the GUI thread does the rest.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    Q_UNUSED(written);
}

void closeWindowsOnTermination(QCoreApplication *app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
        char byte = 0;
        const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        Q_UNUSED(got);
        notifier->setEnabled(false);
        qDebug() << "Shutdown: termination requested, closing the window";
        for (QWindow *window : QGuiApplication::topLevelWindows())
            window->close();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#endif

// The whole program: everything it saves is saved when this returns.
int runProgram(int argc, char *argv[])
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QSG_INFO", "1");

    QGuiApplication app(argc, argv);
    // Before the logs are opened (a start rotates them) and before anything is read or cleaned
    // up in the data folder.
    InstanceLock instanceLock(QFileInfo(AppPaths::instance().databasePath()).absolutePath());
    if (!instanceLock.acquire(
            QDir(AppPaths::instance().logsDir()).filePath(QStringLiteral("app.log"))))
        return InstanceLock::kExitCode;
    // After the application object, whose platform the probe's OpenGL context
    // needs, and before the first window.
    QString openGlRenderer;
    const QString renderingBackend = selectRenderingBackend(&openGlRenderer);

    Logger::instance().initialize();
    qInstallMessageHandler(Logger::messageHandler);
    // The camera library keeps its own file beside the program's log, rotated the same way,
    // instead of a never-rotated file in whatever the working directory is.
    CameraApp::setLogFile(
        QDir(AppPaths::instance().logsDir()).filePath(QStringLiteral("camera.log")).toStdString(),
        Logger::kMaxAppLogBytes, Logger::kGenerations);
#ifdef Q_OS_UNIX
    // Acted on once the event loop runs, so a request during start-up also
    // ends with the normal shut-down.
    closeWindowsOnTermination(&app);
#endif

    const QString rule(40, QLatin1Char('='));
    qDebug().noquote() << rule;
    qDebug() << "Quorlenta Starting...";
    qDebug().noquote() << rule;

    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(QThread::idealThreadCount() * 2, 8));
    qCDebug(AppLog::sys) << "Global QThreadPool max threads:" << pool->maxThreadCount();
    qCDebug(AppLog::sys) << "OS:" << QSysInfo::prettyProductName();
    qCDebug(AppLog::sys) << "Kernel:" << QSysInfo::kernelVersion();
    qCDebug(AppLog::sys) << "CPU arch:" << QSysInfo::currentCpuArchitecture();
    qCDebug(AppLog::sys) << "Qt version:" << qVersion();
    qCDebug(AppLog::sys) << "RHI backend env:" << renderingBackend;
    if (!openGlRenderer.isEmpty())
        qCDebug(AppLog::sys) << "OpenGL renderer:" << openGlRenderer;

    // A 40-megapixel digital strip is larger than Qt's default decode limit.
    QImageReader::setAllocationLimit(512);

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qDebug() << "Startup: Creating Managers...";

    // 1. Database.
    DatabaseManager dbManager;
    const QString databasePath = AppPaths::instance().databasePath();
    if (!dbManager.initialize(databasePath)) {
        qCritical() << "Failed to initialize database at:" << databasePath;
        return -1;
    }
    qDebug() << "Database initialized successfully at:" << databasePath;

    // 2. key.json.
    ConfigManager *config = ConfigManager::instance();
    if (!config->loadConfig(AppPaths::instance().appDir() + QStringLiteral("/key.json")))
        qCritical() << "Failed to load key.json. Some features may not work.";

    // 3. Managers, in creation order. The heap objects without parent live
    // until the process ends; the automatic ones are destroyed in reverse order
    // after the UI engine.

    auto *machineStore = new DatabaseMachineStore(&dbManager);
    auto *machineIdentity = new MachineIdentity(machineStore);
    auto *webSyncClient = new WebSyncClient(config, machineStore, machineIdentity);
    QObject::connect(machineIdentity, &MachineIdentity::hwidChanged, webSyncClient,
                     &WebSyncClient::adoptMachineToken);

    auto *userAuth = new UserAuthManager(&dbManager);
    auto *sessionManager = new SessionManager(&dbManager);

    EventManager eventManager(&dbManager);
    {
        // Live-view values that an earlier version kept only in the platform store.
        QSettings platform(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
        eventManager.appSettings()->adoptPlatformValues(platform);
    }

    // Created before the camera library starts: its constructor installs the
    // hot-plug callback that the library's first initialisation registers.
    CameraController cameraController;
    S3Uploader s3Uploader;

    VideoCreator videoCreator;

    PrinterManager printerManager;
    PrinterConfig printerConfig;
    printerConfig.setDatabaseManager(&dbManager); // also reads the saved global row
    qmlRegisterType<PrinterConfig>("com.photobooth.printer", 1, 0, "PrinterConfig");
    CaptureSession::registerQmlType();
    FilterManager filterManager;
    StickerManager stickerManager;

    BillAcceptor billAcceptor;
    // The background port search writes to every serial port of the machine:
    // only booths that take cash (or have a validator port) allow it.
    billAcceptor.setScanAllowed([&dbManager] {
        return dbManager.getAppSetting(QStringLiteral("cash_payment_enabled"))
                   == QLatin1String("true")
               || !dbManager.getAppSetting(QStringLiteral("bill_acceptor_port")).isEmpty();
    });

    // 4. Banknote validator on its saved port.
    const QString billPort = dbManager.getAppSetting(QStringLiteral("bill_acceptor_port"));
    if (!billPort.isEmpty()) {
        if (billAcceptor.openPort(billPort))
            qDebug() << "BillAcceptor: auto-connected on" << billPort;
        else
            qWarning() << "BillAcceptor: failed to auto-connect on" << billPort;
    }

    // 5. Object store from key.json (only when it loaded).
    s3Uploader.configureFrom(*config);

    // 6. Wiring, in this order.
    eventManager.setSessionManager(sessionManager);
    eventManager.setS3Uploader(&s3Uploader);
    eventManager.setVideoCreator(&videoCreator);
    eventManager.setWebSyncClient(webSyncClient);
    eventManager.setMachineIdentity(machineIdentity);
    DynamoDBClient revenueDynamoClient(config);
    CloudCopies::connectPayments(eventManager.paymentsService(), webSyncClient,
                                 &revenueDynamoClient, machineIdentity, &dbManager);
    CloudCopies::connectLayouts(eventManager.layoutsService(), webSyncClient);
    eventManager.setPrinterConfig(&printerConfig);
    printerManager.setPrinterConfig(&printerConfig);
    // Prints are kept on disk from sending to outcome; a notice of a failed one
    // is dismissed with the admin PIN.
    printerManager.setDatabaseManager(&dbManager);
    printerManager.setStaffCheck([&dbManager](const QString &pin) {
        return StaffAccounts(&dbManager).signIn(QStringLiteral("root"), pin).error.isEmpty();
    });
    eventManager.setPrinterManager(&printerManager);
    // Layout uploads that a stop cut off between the new picture and its side file.
    eventManager.layoutsService()->finishInterruptedLayoutWork();
    // Session saves that a stop cut off: their photos are stored and handed to the uploader.
    eventManager.sessionMediaService()->finishInterruptedSaves();
    // The guests' visits: their money is booked under them; the visits a stop
    // left open are settled before a page can start a new one.
    VisitBook visitBook(&dbManager, eventManager.paymentsService());
    visitBook.setBillAcceptor(&billAcceptor);
    visitBook.recover();
    qDebug() << "Startup: EventManager connected to SessionManager, S3Uploader, VideoCreator,"
             << "WebSyncClient, MachineIdentity, PrinterConfig and PrinterManager";

    // The fallback of "admin_pin" is a deployment setting, not a constant here.
    const QString defaultAdminPin = StaffAccounts::defaultAdminPin();
    if (dbManager.getAppSetting(QStringLiteral("admin_pin")) == defaultAdminPin)
        qCWarning(AppLog::security) << "The default admin PIN is in use; set a new one in Settings";

    // 7. Local HTTP bridge on the loopback interface.
    HttpBridge httpBridge;
    httpBridge.setCameraController(&cameraController);
    httpBridge.setEventManager(&eventManager);
    httpBridge.setSessionManager(sessionManager);
    // Tests run the program beside others: they pick another port (0: any free one).
    quint16 bridgePort = 5514;
    if (qEnvironmentVariableIsSet("BOOTH_HTTP_BRIDGE_PORT")) {
        bool ok = false;
        const uint port = qEnvironmentVariable("BOOTH_HTTP_BRIDGE_PORT").toUInt(&ok);
        if (ok && port <= 65535)
            bridgePort = quint16(port);
        else
            qWarning() << "HttpBridge: BOOTH_HTTP_BRIDGE_PORT is no port number; using"
                       << bridgePort;
    }
    if (httpBridge.start(bridgePort)) {
        qDebug() << "HttpBridge: scripting API available on 127.0.0.1 port" << httpBridge.port();
        CameraStream::connect(&cameraController, &httpBridge);
    } else {
        qWarning() << "HttpBridge: không thể khởi động — Python SDK sẽ không hoạt động";
    }

    qDebug() << "Startup: Setting up QML Engine...";
    // Outlives the engine: pages that close at shutdown still book their money.
    PaymentCalculator paymentCalculator;
    QQmlApplicationEngine engine;

    // 8. Image providers; the engine owns them once registered.
    auto *liveProvider = new LiveViewImageProvider;
    engine.addImageProvider(QStringLiteral("live"), liveProvider);
    cameraController.setLiveViewImageProvider(liveProvider);
    engine.addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
    engine.addImageProvider(QStringLiteral("shot"), new ShotImageProvider);
    auto *holePunchProvider = new HolePunchImageProvider;
    engine.addImageProvider(QStringLiteral("holepunch"), holePunchProvider);
    eventManager.setHolePunchImageProvider(holePunchProvider);

    // 9. Root-context objects, in this order.
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("eventManager"), &eventManager);
    context->setContextProperty(QStringLiteral("appSettings"), eventManager.appSettings());
    context->setContextProperty(QStringLiteral("cameraController"), &cameraController);
    context->setContextProperty(QStringLiteral("s3Uploader"), &s3Uploader);
    context->setContextProperty(QStringLiteral("videoCreator"), &videoCreator);
    context->setContextProperty(QStringLiteral("printerManager"), &printerManager);
    context->setContextProperty(QStringLiteral("printerConfig"), &printerConfig);
    context->setContextProperty(QStringLiteral("machineIdentity"), machineIdentity);
    context->setContextProperty(QStringLiteral("sessionManager"), sessionManager);
    context->setContextProperty(QStringLiteral("userAuth"), userAuth);
    context->setContextProperty(QStringLiteral("filterManager"), &filterManager);
    context->setContextProperty(QStringLiteral("stickerManager"), &stickerManager);
    context->setContextProperty(QStringLiteral("billAcceptor"), &billAcceptor);
    context->setContextProperty(QStringLiteral("visitBook"), &visitBook);
    context->setContextProperty(QStringLiteral("paymentCalculator"), &paymentCalculator);
    ShotImages shotImages;
    context->setContextProperty(QStringLiteral("shotImages"), &shotImages);
    // Every photo a visit asked for goes up with that visit's session, whatever page shows.
    CaptureHandover captureHandover(&cameraController);
    captureHandover.setGuidedUpload([&eventManager](const QString &sessionId, int eventId,
                                                    const QString &path, int index) {
        eventManager.uploadPhotoImmediate(sessionId, eventId, path, index);
    });
    captureHandover.setSelfBoothUpload([&s3Uploader, machineIdentity](const QString &path,
                                                                      const QString &sessionId) {
        s3Uploader.uploadSelfBoothPhoto(path, machineIdentity->hwid(), sessionId);
    });
    captureHandover.setSavedSessionPhoto([&eventManager](const QString &sessionId,
                                                         const QString &path) {
        eventManager.sessionMediaService()->addPhotoToSavedSession(sessionId, path);
    });
    context->setContextProperty(QStringLiteral("captureHandover"), &captureHandover);

    engine.setInitialProperties({{QStringLiteral("defaultAdminPin"), defaultAdminPin}});

    qDebug() << "Startup: Loading main.qml...";
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &app,
                     [](const QList<QQmlError> &warnings) {
                         for (const QQmlError &warning : warnings)
                             qCritical() << "QML Warning:" << warning.toString();
                     });
    const QUrl rootUrl(QStringLiteral("qrc:/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [rootUrl, &cameraController, machineIdentity](QObject *object, const QUrl &url) {
            if (!object && url == rootUrl) {
                qCritical() << "Startup Error: Failed to create root object for" << url;
                QCoreApplication::exit(-1);
                return;
            }
            qDebug() << "Startup: Root object created";
            qCDebug(AppLog::sys) << "Scene graph graphics API:"
                                 << sceneGraphApiName(qobject_cast<QQuickWindow *>(object));
            QTimer::singleShot(500, [&cameraController, machineIdentity] {
                machineIdentity->loadOrCreate();
                QTimer::singleShot(0, [&cameraController] {
                    if (CanonSDKAdapter::instance().initialize())
                        cameraController.connectAsync();
                    else
                        qWarning() << "Canon EDSDK initialization failed";
                });
            });
        },
        Qt::QueuedConnection);
    engine.load(rootUrl);

    qDebug() << "Startup: Entering app event loop...";
    const int exitCode = app.exec();
    qDebug() << "Shutdown: event loop ended with" << exitCode;
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    MemoryRelease::configureAllocator();
    const int exitCode = runProgram(argc, argv);
    // A camera that stopped answering while the program shut down still has calls stuck in the
    // camera library, and the library's clean-up at exit would wait for them (and for every
    // later call, each up to its time limit). Everything is saved and every log line written by
    // now: the process ends without that clean-up.
    // An uncut strip still being composed is abandoned the same way: its file is only a copy
    // made for the visit's record, and waiting for it could take minutes on a loaded machine.
    if (CameraController::cameraCallsLeftBehind() || StripJobQueue::runningCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
