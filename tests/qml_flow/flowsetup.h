// The program window's back-end objects, wired as start-up wires them, on
// temporary storage: the simulated camera, the simulated spooler, an
// unconfigured uploader (no network) and a validator without a port. Every
// QML warning is collected so a flow can demand none. Shared by the flow
// tests and the guest's-wait benchmark.
#pragma once

#include "apppaths.h"
#include "appsettings.h"
#include "billacceptor.h"
#include "camera/cameracontroller.h"
#include "capturesession.h"
#include "databasemachinestore.h"
#include "databasemanager.h"
#include "eventmanager.h"
#include "fixture.h"
#include "filtermanager.h"
#include "holepunchimageprovider.h"
#include "liveviewimageprovider.h"
#include "machineidentity.h"
#include "paymentcalculator.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qmlwarninglog.h"
#include "qrimageprovider.h"
#include "s3uploader.h"
#include "sessionmanager.h"
#include "shotimageprovider.h"
#include "simcamera.h"
#include "simulatedspooler.h"
#include "stickermanager.h"
#include "userauthmanager.h"
#include "videocreator.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQml>
#include <QtQuickTest>

#include <memory>

// What the flows need beside the program's own objects.
class FlowHelper : public QObject
{
    Q_OBJECT
public:
    FlowHelper(SimulatedSpooler *spooler, const QString &tempDir, QObject *parent)
        : QObject(parent)
        , m_spooler(spooler)
        , m_tempDir(tempDir)
    {
    }

    // A landscape 6x4 frame with two transparent photo openings; returns its path.
    Q_INVOKABLE QString makeFrame(const QString &name) const
    {
        QImage image(1800, 1200, QImage::Format_ARGB32);
        image.fill(qRgb(250, 220, 90));
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(100, 150, 760, 900), Qt::transparent);
        painter.fillRect(QRect(940, 150, 760, 900), Qt::transparent);
        painter.end();
        const QString path = QDir(m_tempDir).filePath(name);
        return image.save(path) ? path : QString();
    }

    // The same frame in the given folder (made when missing), as an operator's
    // own file would lie there; returns its path.
    Q_INVOKABLE QString makeFrameIn(const QString &dir, const QString &name) const
    {
        if (!QDir().mkpath(dir))
            return QString();
        const QString made = makeFrame(name);
        const QString path = QDir(dir).filePath(name);
        QFile::remove(path);
        return !made.isEmpty() && QFile::copy(made, path) ? path : QString();
    }

    // A strip frame (5x15 upright or 15x5 lying) with two transparent photo
    // openings one after the other along its length; returns its path.
    Q_INVOKABLE QString makeStripFrame(const QString &name, int width, int height) const
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(qRgb(250, 220, 90));
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const bool lying = width > height;
        const int length = lying ? width : height;
        const int across = lying ? height : width;
        const int margin = across / 10;
        const int opening = (length - 3 * margin) / 2;
        for (int i = 0; i < 2; ++i) {
            const int along = margin + i * (opening + margin);
            painter.fillRect(lying ? QRect(along, margin, opening, across - 2 * margin)
                                   : QRect(margin, along, across - 2 * margin, opening),
                             Qt::transparent);
        }
        painter.end();
        const QString path = QDir(m_tempDir).filePath(name);
        return image.save(path) ? path : QString();
    }

    void setDatabase(DatabaseManager *database) { m_database = database; }
    // The stored print records, oldest first (session_id, state, pages...).
    Q_INVOKABLE QVariantList printRecords() const
    {
        QVariantList records;
        for (int id = 1; m_database; ++id) {
            const QVariantMap record = m_database->getPrintRecord(id);
            if (record.isEmpty())
                break;
            records << record;
        }
        return records;
    }

    Q_INVOKABLE int printedDocuments() const { return m_spooler->documents().size(); }
    // The spooler's record of its latest document (printer, copies, cut,
    // pageSize, page...), empty when there is none.
    Q_INVOKABLE QVariantMap lastPrintedJob() const
    {
        const QList<QJsonObject> documents = m_spooler->documents();
        return documents.isEmpty() ? QVariantMap() : documents.constLast().toVariantMap();
    }
    // The page image of the latest spooler document, "" when there is none.
    Q_INVOKABLE QString lastPrintedPage() const
    {
        const QList<QJsonObject> documents = m_spooler->documents();
        return documents.isEmpty() ? QString()
                                   : documents.constLast().value(QStringLiteral("page")).toString();
    }

    // Keeps a copy of a printed page beside the screenshots.
    Q_INVOKABLE bool keepCopy(const QString &path, const QString &copyPath) const
    {
        QFile::remove(copyPath);
        return QFile::copy(AppPaths::toLocalPath(path), copyPath);
    }

    // What a phone would read from a screenshot: zbarimg's text of the one
    // QR code in the image, "" when it finds none. On a loaded machine the
    // tool takes minutes on a full page: the limit is only a cut-off for a
    // tool that hangs.
    Q_INVOKABLE QString decodeQr(const QString &imagePath) const
    {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), imagePath});
        if (!zbar.waitForFinished(kZbarCutOffMs))
            return QStringLiteral("<zbarimg did not finish>");
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }
    Q_INVOKABLE bool exists(const QString &path) const
    {
        return QFile::exists(AppPaths::toLocalPath(path));
    }
    // Overwrites a photo with bytes no decoder reads (a shot the camera
    // handed over broken).
    Q_INVOKABLE bool breakPhoto(const QString &path) const
    {
        QFile file(AppPaths::toLocalPath(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write("not a picture") > 0;
    }
    Q_INVOKABLE QStringList files(const QString &dir) const
    {
        return QDir(AppPaths::toLocalPath(dir)).entryList(QDir::Files, QDir::Name);
    }

private:
    SimulatedSpooler *m_spooler;
    DatabaseManager *m_database = nullptr;
    QString m_tempDir;
};

class FlowSetup : public QObject
{
    Q_OBJECT
public:
    // The simulated camera's settings: quick shots of a small size.
    virtual SimCamera::Settings cameraSettings() const
    {
        SimCamera::Settings camera;
        camera.captureDelayMs = 50;
        camera.captureWidth = 900;
        camera.captureHeight = 600;
        camera.frameWidth = 640;
        camera.frameHeight = 426;
        return camera;
    }

public slots:
    void applicationAvailable()
    {
        QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
        // The test's home folder outlives a run: start without old event folders.
        QDir(AppPaths::instance().eventsBaseDir()).removeRecursively();
        SimCamera::configure(cameraSettings());

        m_database = std::make_unique<DatabaseManager>();
        if (!m_database->initialize(m_dir.filePath(QStringLiteral("photobooth.db"))))
            qFatal("cannot open the test database");
        m_machineStore = std::make_unique<DatabaseMachineStore>(m_database.get());
        m_identity = std::make_unique<MachineIdentity>(m_machineStore.get());
        // Fixed facts: the same 16-digit identifier on every machine.
        m_identity->setFactSources({[] { return QStringLiteral("BFEBFBFF"); },
                                    [] { return QStringLiteral("001A2B3C4D5E"); },
                                    [] { return QStringLiteral("1234ABCD"); }});
        m_userAuth = std::make_unique<UserAuthManager>(m_database.get());
        m_sessions = std::make_unique<SessionManager>(m_database.get());
        m_eventManager = std::make_unique<EventManager>(m_database.get());
        m_camera = std::make_unique<CameraController>();
        m_s3 = std::make_unique<S3Uploader>();
        m_video = std::make_unique<VideoCreator>();
        m_spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath(QStringLiteral("spool")));
        m_printerManager = std::make_unique<PrinterManager>(m_spooler);
        m_printerConfig = std::make_unique<PrinterConfig>();
        m_printerConfig->setDatabaseManager(m_database.get());
        qmlRegisterType<PrinterConfig>("com.photobooth.printer", 1, 0, "PrinterConfig");
        CaptureSession::registerQmlType();
        m_filters = std::make_unique<FilterManager>(m_dir.filePath(QStringLiteral("filters")));
        m_stickers = std::make_unique<StickerManager>(m_dir.filePath(QStringLiteral("stickers")));
        m_bills = std::make_unique<BillAcceptor>();
        m_bills->setScanAllowed([] { return false; });

        m_eventManager->setSessionManager(m_sessions.get());
        m_eventManager->setS3Uploader(m_s3.get());
        m_eventManager->setVideoCreator(m_video.get());
        m_eventManager->setMachineIdentity(m_identity.get());
        m_eventManager->setPrinterConfig(m_printerConfig.get());
        m_printerManager->setPrinterConfig(m_printerConfig.get());
        m_printerManager->setDatabaseManager(m_database.get()); // prints on disk, as at start-up
        m_eventManager->setPrinterManager(m_printerManager.get());
        m_identity->loadOrCreate();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *live = new LiveViewImageProvider;
        engine->addImageProvider(QStringLiteral("live"), live);
        m_camera->setLiveViewImageProvider(live);
        engine->addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
        engine->addImageProvider(QStringLiteral("shot"), new ShotImageProvider);
        auto *holePunch = new HolePunchImageProvider;
        engine->addImageProvider(QStringLiteral("holepunch"), holePunch);
        m_eventManager->setHolePunchImageProvider(holePunch);

        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("eventManager"), m_eventManager.get());
        context->setContextProperty(QStringLiteral("appSettings"), m_eventManager->appSettings());
        context->setContextProperty(QStringLiteral("cameraController"), m_camera.get());
        context->setContextProperty(QStringLiteral("s3Uploader"), m_s3.get());
        context->setContextProperty(QStringLiteral("shotImages"), new ShotImages(engine));
        context->setContextProperty(QStringLiteral("videoCreator"), m_video.get());
        context->setContextProperty(QStringLiteral("printerManager"), m_printerManager.get());
        context->setContextProperty(QStringLiteral("printerConfig"), m_printerConfig.get());
        context->setContextProperty(QStringLiteral("machineIdentity"), m_identity.get());
        context->setContextProperty(QStringLiteral("sessionManager"), m_sessions.get());
        context->setContextProperty(QStringLiteral("userAuth"), m_userAuth.get());
        context->setContextProperty(QStringLiteral("filterManager"), m_filters.get());
        context->setContextProperty(QStringLiteral("stickerManager"), m_stickers.get());
        context->setContextProperty(QStringLiteral("billAcceptor"), m_bills.get());
        context->setContextProperty(QStringLiteral("paymentCalculator"), &m_calculator);

        auto *flow = new FlowHelper(m_spooler.get(), m_dir.path(), engine);
        flow->setDatabase(m_database.get());
        context->setContextProperty(QStringLiteral("flow"), flow);
        // The page tests' reader of printed sheets, piece by piece.
        context->setContextProperty(QStringLiteral("fixture"), new Fixture(engine));
        context->setContextProperty(QStringLiteral("warningLog"), new QmlWarningLog(engine));
        context->setContextProperty(QStringLiteral("mainQmlUrl"),
                                    QUrl(QStringLiteral("qrc:/main.qml")));
        const QString shots = qEnvironmentVariable("BOOTH_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        context->setContextProperty(QStringLiteral("screenshotDir"), shots);
        context->setContextProperty(QStringLiteral("screenRatio"),
                                    qEnvironmentVariable("BOOTH_TEST_RATIO"));
    }

    void cleanupTestCase()
    {
        m_camera.reset();
        m_eventManager.reset();
    }

protected:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<DatabaseMachineStore> m_machineStore;
    std::unique_ptr<MachineIdentity> m_identity;
    std::unique_ptr<UserAuthManager> m_userAuth;
    std::unique_ptr<SessionManager> m_sessions;
    std::unique_ptr<EventManager> m_eventManager;
    std::unique_ptr<CameraController> m_camera;
    std::unique_ptr<S3Uploader> m_s3;
    std::unique_ptr<VideoCreator> m_video;
    std::shared_ptr<SimulatedSpooler> m_spooler;
    std::unique_ptr<PrinterManager> m_printerManager;
    std::unique_ptr<PrinterConfig> m_printerConfig;
    std::unique_ptr<FilterManager> m_filters;
    std::unique_ptr<StickerManager> m_stickers;
    std::unique_ptr<BillAcceptor> m_bills;
    PaymentCalculator m_calculator;
};
