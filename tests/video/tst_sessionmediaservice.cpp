#include "apppaths.h"
#include "awssigner.h"
#include "cameracontroller.h"
#include "capturehandover.h"
#include "cloudtestutil.h"
#include "databasemanager.h"
#include "faultpoint.h"
#include "../events/eventtestfixture.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "s3uploader.h"
#include "sessionmanager.h"
#include "sessionmediaservice.h"
#include "simcamera.h"
#include "simulatedspooler.h"
#include "videocreator.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

const QString kBucket = QStringLiteral("booth-test");

// A stand-in encoder: answers the probe, waits a little so that requests
// overlap, then writes the output file (the last argument).
const char *kFakeFfmpeg = R"(#!/bin/bash
[ "$1" = "-version" ] && exit 0
sleep 0.2
printf 'video' > "${@: -1}"
exit 0
)";

QString writeImage(const QString &path, const QSize &size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static QByteArray s3rverGet(const QString &key, int *status)
{
    return CloudTest::s3rverGet(kBucket, key, status);
}


// Child mode of the kill test: one booth run that takes a session's shots and
// saves them, reporting each stage on stdout until it is killed.
// SESSIONMEDIA_CHILD holds the database path, the upload folder, the event id
// and the session id; SESSIONMEDIA_SHOTS the shot paths; SESSIONMEDIA_OFFLINE
// makes the uploader stage everything; SESSIONMEDIA_RESUME makes it the next
// start, which settles the saves a stop cut off and ends.
int runSaveChild()
{
    const QStringList args = qEnvironmentVariable("SESSIONMEDIA_CHILD").split('|');
    const QStringList shots = qEnvironmentVariable("SESSIONMEDIA_SHOTS").split('|');
    DatabaseManager db(QStringLiteral("save_child"));
    if (args.size() != 4 || !db.initialize(args.at(0)))
        return 2;
    SessionManager sessions(&db);
    S3Uploader uploader(args.at(1), args.at(1) + "/key.json");
    uploader.setConfig(kBucket, "ap-southeast-1");
    uploader.setSimulateOffline(qEnvironmentVariableIsSet("SESSIONMEDIA_OFFLINE"));
    SessionMediaService events(&db);
    events.setSessionManager(&sessions);
    events.setS3Uploader(&uploader);
    const int eventId = args.at(2).toInt();
    const QString session = args.at(3);
    auto say = [](const char *line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    // The next start: the saves a stop cut off are settled, nothing else.
    if (qEnvironmentVariableIsSet("SESSIONMEDIA_RESUME")) {
        std::printf("settled %d\n", events.finishInterruptedSaves());
        std::fflush(stdout);
        return 0;
    }
    // A late photo of the session, whose save the test ran before.
    if (qEnvironmentVariableIsSet("SESSIONMEDIA_LATE")) {
        events.addPhotoToSavedSession(session, qEnvironmentVariable("SESSIONMEDIA_LATE"));
        return 0;
    }
    QObject::connect(&events, &SessionMediaService::sessionPhotosSaved, [&] { say("saved"); });
    QObject::connect(&uploader, &S3Uploader::uploadFinished, [&] { say("uploaded"); });
    // As the capture page does: each shot is sent as it arrives (unless the test
    // wants the save alone to hand the shots over).
    if (!qEnvironmentVariableIsSet("SESSIONMEDIA_SAVE_ONLY")) {
        for (int i = 0; i < shots.size(); ++i)
            events.uploadPhotoImmediate(session, eventId, shots.at(i), i + 1);
    }
    say("shots");
    events.saveSessionPhotosAsync(eventId, shots, session);
    say("handed");
    return QCoreApplication::exec();
}

} // namespace

// SessionMediaService against real collaborators: the database, the session
// manager, the uploader (s3rver or offline staging), the
// video creator with a stand-in encoder and the printer manager on the
// simulated spooler.
class TestSessionMediaService : public QObject
{
    Q_OBJECT

private:
    EventTestFixture m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SessionManager> m_sessions;
    std::unique_ptr<SessionMediaService> m_events;
    int m_eventId = 0;
    QString m_rawPath;

    QString appDir() const { return m_dir->path() + "/app"; }

    // What a child booth that saves these shots of the session needs (see runSaveChild).
    QProcessEnvironment childEnvironment(const QString &session, const QStringList &shots) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SESSIONMEDIA_CHILD",
                           QStringList{m_fixture.tempPath("photobooth.db"), appDir(),
                                       QString::number(m_eventId), session}
                               .join('|'));
        environment.insert("SESSIONMEDIA_SHOTS", shots.join('|'));
        return environment;
    }

    std::unique_ptr<S3Uploader> makeUploader()
    {
        QDir().mkpath(appDir());
        const QJsonObject s3{{"bucket_name", kBucket},
                             {"region", "ap-southeast-1"},
                             {"access_key_id", "S3RVER"},
                             {"secret_access_key", "S3RVER"},
                             {"endpoint",
                              QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::s3rverPort())}};
        QFile key(appDir() + "/key.json");
        key.open(QIODevice::WriteOnly);
        key.write(QJsonDocument(QJsonObject{{"aws_s3_settings", s3}}).toJson());
        key.close();
        auto uploader = std::make_unique<S3Uploader>(appDir(), appDir() + "/key.json");
        uploader->setConfig(kBucket, "ap-southeast-1");
        return uploader;
    }

    // Every staged file under the event's raw folder, relative to it.
    QStringList stagedFiles() const
    {
        QStringList out;
        QDirIterator it(m_rawPath + "/pending", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith("meta.json"))
                out << QDir(m_rawPath).relativeFilePath(path);
        }
        out.sort();
        return out;
    }

    // The object keys the staged uploads of one session wait for, relative
    // to the session's folder in the bucket.
    QStringList stagedKeys(const QString &sessionId) const
    {
        QStringList out;
        QDirIterator it(m_rawPath + "/pending", {"meta.json"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QJsonObject files =
                QJsonDocument::fromJson(readAll(it.next())).object().value("files").toObject();
            for (const QJsonValue &key : files) {
                const QString text = key.toString();
                const int at = text.indexOf("/" + sessionId + "/");
                out << (at < 0 ? text : text.mid(at + sessionId.size() + 2));
            }
        }
        out.sort();
        return out;
    }

    // The session's photo rows as another connection to the file sees them: committed ones only.
    int committedPhotoCount(const QString &sessionId) const
    {
        const QString name = QStringLiteral("separate_reader");
        int count = -1;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(m_fixture.tempPath("photobooth.db"));
            if (other.open()) {
                QSqlQuery query(other);
                query.prepare("SELECT COUNT(*) FROM photos WHERE session_id = ?");
                query.addBindValue(sessionId);
                if (query.exec() && query.next())
                    count = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    }

private slots:
    void initTestCase()
    {
        // No printer status library: only the spooler side takes part here.
        qputenv("BOOTH_PRINTER_STATUS_LIBRARY", "/nonexistent/CyStat64");
    }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sessions = std::make_unique<SessionManager>(m_fixture.db());
        m_events = std::make_unique<SessionMediaService>(m_fixture.db());
        m_events->setSessionManager(m_sessions.get());
        // The row and folders event creation leaves.
        const QString folder = AppPaths::instance().eventDir("Media Event");
        QVERIFY(QDir().mkpath(folder + "/Originals") && QDir().mkpath(folder + "/Final")
                && QDir().mkpath(folder + "/Layouts"));
        EventData event;
        event.name = QStringLiteral("Media Event");
        event.rawPath = folder + "/Originals";
        event.finalPath = folder + "/Final";
        QVERIFY(m_fixture.db()->createEvent(event) > 0);
        m_eventId = m_fixture.db()->getAllEvents().constFirst().id;
        m_rawPath = m_fixture.db()->getEvent(m_eventId).rawPath;
    }

    void cleanup()
    {
        m_events.reset();
        m_sessions.reset();
        m_dir.reset();
        m_fixture.tearDown();
    }

    void manifestText()
    {
        QCOMPARE(SessionMediaService::sessionManifestJson(7, "HW\"1", {"001_a.jpg"}, "s1"),
                 QByteArray("{\"eventId\":7,\"hwid\":\"HW\\\"1\",\"photoCount\":1,"
                            "\"photos\":[\"001_a.jpg\"],\"sessionId\":\"s1\"}"));
        // One manifest file per session, always inside the manifests folder.
        const QString base = AppPaths::tempDir() + "/session_manifests/";
        QVERIFY(SessionMediaService::sessionManifestPath("s1")
                != SessionMediaService::sessionManifestPath("s2"));
        QVERIFY(SessionMediaService::sessionManifestPath("../../x").startsWith(base));
        QVERIFY(!SessionMediaService::sessionManifestPath("../../x").contains(".."));
    }

    void refusedSavesStillSignal()
    {
        QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
        m_events->saveSessionPhotosAsync(0, {"/tmp/a.jpg"});
        m_events->saveSessionPhotosAsync(m_eventId, {});
        m_events->saveSessionPhotosAsync(m_eventId + 50, {"/tmp/a.jpg"});
        QCOMPARE(saved.count(), 3);
        QCOMPARE(m_events->getEventPhotos(m_eventId).size(), 0);
        QCOMPARE(m_events->getEventUploadStats(0),
                 (QVariantMap{{"totalPhotos", 0}, {"pendingFiles", 0}, {"isOnline", true}}));
    }

    // The sharing tab's "Online": only with credentials for the store.
    void uploadStatsOnlineNeedsCredentials()
    {
        QDir().mkpath(appDir() + "/bare");
        S3Uploader bare(appDir() + "/bare", appDir() + "/bare/key.json");
        m_events->setS3Uploader(&bare);
        QCOMPARE(m_events->getEventUploadStats(m_eventId).value("isOnline").toBool(), false);
        auto configured = makeUploader();
        m_events->setS3Uploader(configured.get());
        QCOMPARE(m_events->getEventUploadStats(m_eventId).value("isOnline").toBool(), true);
        configured->setSimulateOffline(true);
        QCOMPARE(m_events->getEventUploadStats(m_eventId).value("isOnline").toBool(), false);
        m_events->setS3Uploader(nullptr);
    }

    // Two sessions saved back to back, in the same turn: rows, session rows,
    // every object on s3rver, and each session's own manifest.
    void wholeSessionsToS3()
    {
        if (!CloudTest::reachable(CloudTest::s3rverPort()))
            QSKIP("s3rver is not running on loopback (scripts/services/s3rver.sh start)");
        auto uploader = makeUploader();
        m_events->setS3Uploader(uploader.get());
        const QString hwid = QStringLiteral("HW%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_fixture.db()->addMachine(hwid, "Booth"));

        // Session A has more shots than the uploader sends at once, so its
        // manifest is read only after session B's save has run.
        const QString a1 = writeImage(m_rawPath + "/IMG 0001.jpg", QSize(640, 480));
        const QString a2 = writeImage(m_rawPath + "/IMG_0002.jpg", QSize(640, 480));
        const QString a3 = writeImage(m_rawPath + "/IMG_0003.jpg", QSize(640, 480));
        const QString a4 = writeImage(m_rawPath + "/IMG_0004.jpg", QSize(640, 480));
        const QString b1 = writeImage(m_rawPath + "/IMG_0005.jpg", QSize(480, 640));
        const QString sessionA = m_sessions->createSession(m_eventId, hwid);
        QVERIFY(!sessionA.isEmpty());

        QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
        QSignalSpy uploaded(uploader.get(), &S3Uploader::uploadFinished);
        QSignalSpy failed(uploader.get(), &S3Uploader::uploadError);
        m_events->saveSessionPhotosAsync(
            m_eventId, {AppPaths::toFileUrl(a1), "http://example.invalid/x.jpg", "", a2, a3, a4},
            sessionA);
        // No session given: the save opens one of its own.
        m_events->saveSessionPhotosAsync(m_eventId, {b1});
        QCOMPARE(saved.count(), 0); // nothing is written during the call
        QTRY_COMPARE(saved.count(), 2);

        const QVariantList photos = m_events->getEventPhotos(m_eventId);
        QCOMPARE(photos.size(), 5);
        QStringList paths;
        QSet<QString> sessions;
        for (const QVariant &entry : photos) {
            const QVariantMap photo = entry.toMap();
            QCOMPARE(photo.value("type").toString(), QStringLiteral("original"));
            paths << AppPaths::toLocalPath(photo.value("filePath").toString());
            sessions << photo.value("sessionId").toString();
        }
        paths.sort();
        QCOMPARE(paths, (QStringList{a1, a2, a3, a4, b1}));
        QCOMPARE(sessions.size(), 2);
        QVERIFY(sessions.contains(sessionA));
        const QString sessionB = *std::find_if(sessions.cbegin(), sessions.cend(),
                                               [&](const QString &s) { return s != sessionA; });
        for (const QString &session : {sessionA, sessionB})
            QVERIFY(!m_fixture.db()->getSession(session).value("ended_at").toString().isEmpty());

        // Five photos and two manifests.
        QTRY_COMPARE_WITH_TIMEOUT(uploaded.count() + failed.count(), 7, 30000);
        QCOMPARE(failed.count(), 0);
        const QString prefixA = QStringLiteral("%1/%2/%3/").arg(hwid).arg(m_eventId).arg(sessionA);
        const QString prefixB = QStringLiteral("%1/%2/%3/").arg(hwid).arg(m_eventId).arg(sessionB);
        int status = 0;
        QCOMPARE(s3rverGet(prefixA + "photos/001_IMG 0001.jpg", &status), readAll(a1));
        QCOMPARE(status, 200);
        QCOMPARE(s3rverGet(prefixA + "photos/002_IMG_0002.jpg", &status), readAll(a2));
        QCOMPARE(s3rverGet(prefixA + "photos/004_IMG_0004.jpg", &status), readAll(a4));
        QCOMPARE(s3rverGet(prefixB + "photos/001_IMG_0005.jpg", &status), readAll(b1));
        QCOMPARE(status, 200);
        QCOMPARE(s3rverGet(prefixA + "photos.json", &status),
                 SessionMediaService::sessionManifestJson(m_eventId, hwid,
                                                          {"001_IMG 0001.jpg", "002_IMG_0002.jpg",
                                                           "003_IMG_0003.jpg", "004_IMG_0004.jpg"},
                                                          sessionA));
        QCOMPARE(s3rverGet(prefixB + "photos.json", &status),
                 SessionMediaService::sessionManifestJson(m_eventId, hwid, {"001_IMG_0005.jpg"},
                                                          sessionB));
        QCOMPARE(m_events->getEventUploadStats(m_eventId).value("totalPhotos").toInt(), 5);
    }

    // A row that cannot be written is left out of uploads and manifest, and
    // the photos after it keep numbering on: in the synchronous save (which
    // then answers false but still closes the session) and in the
    // asynchronous one that guest sessions use.
    void failedRowsAreLeftOut_data()
    {
        QTest::addColumn<bool>("async");
        QTest::newRow("synchronous save") << false;
        QTest::newRow("asynchronous save") << true;
    }

    void failedRowsAreLeftOut()
    {
        QFETCH(bool, async);
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setS3Uploader(uploader.get());
        const QString first = writeImage(m_rawPath + "/first.jpg", QSize(32, 32));
        const QString last = writeImage(m_rawPath + "/last.jpg", QSize(32, 32));
        const QString session = m_sessions->createSession(m_eventId, "HW");
        QVERIFY(m_fixture.exec("CREATE TRIGGER refuse BEFORE INSERT ON photos "
                               "WHEN NEW.file_path LIKE '%refused%' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QStringList shots{first, "/x/refused.jpg", last};
        // The event statistics are announced after a guest session's save,
        // not after a synchronous save that lost a row.
        QSignalSpy statistics(m_events.get(), &SessionMediaService::eventStatisticsChanged);
        if (async) {
            QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
            m_events->saveSessionPhotosAsync(m_eventId, shots, session);
            QVERIFY(saved.wait(120000));
        } else {
            QVERIFY(!m_events->saveSessionPhotos(m_eventId, shots, session));
        }
        QCOMPARE(m_events->getEventPhotos(m_eventId).size(), 2);
        // Committed, not only visible to the connection that wrote them: a refused row leaves
        // no transaction open that would hold back the rows after it.
        QCOMPARE(committedPhotoCount(session), 2);
        QCOMPARE(statistics.count(), async ? 1 : 0);
        QVERIFY(!m_fixture.db()->getSession(session).value("ended_at").toString().isEmpty());
        const QJsonObject manifest =
            QJsonDocument::fromJson(readAll(SessionMediaService::sessionManifestPath(session)))
                .object();
        QCOMPARE(manifest.value("photoCount").toInt(), 2);
        QCOMPARE(manifest.value("photos").toVariant().toStringList(),
                 (QStringList{"001_first.jpg", "002_last.jpg"}));
        QCOMPARE(stagedKeys(session),
                 (QStringList{"photos.json", "photos/001_first.jpg", "photos/002_last.jpg"}));
    }

    // The guest goes back from the result page, retakes a shot and finishes
    // again: the second save stores and uploads only the new photo, numbered
    // after the earlier ones, and the session's manifest lists every photo.
    // A third save with nothing new leaves the manifest alone.
    void secondSaveListsEveryPhoto()
    {
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setS3Uploader(uploader.get());
        const QString first = writeImage(m_rawPath + "/first.jpg", QSize(32, 32));
        const QString second = writeImage(m_rawPath + "/second.jpg", QSize(32, 32));
        const QString retaken = writeImage(m_rawPath + "/retaken.jpg", QSize(32, 32));
        const QString session = m_sessions->createSession(m_eventId, "HW");
        QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
        m_events->saveSessionPhotosAsync(m_eventId, {first, second}, session);
        QVERIFY(saved.wait(120000));
        m_events->saveSessionPhotosAsync(m_eventId, {AppPaths::toFileUrl(first), retaken}, session);
        QVERIFY(saved.wait(120000));

        QStringList stored;
        for (const QVariant &row : m_events->getEventPhotos(m_eventId))
            stored << AppPaths::toLocalPath(row.toMap().value("filePath").toString());
        stored.sort();
        QCOMPARE(stored, (QStringList{first, retaken, second}));
        const QString manifestPath = SessionMediaService::sessionManifestPath(session);
        const QByteArray expected = SessionMediaService::sessionManifestJson(
            m_eventId, "default_machine", {"001_first.jpg", "002_second.jpg", "003_retaken.jpg"},
            session);
        QCOMPARE(readAll(manifestPath), expected);
        QCOMPARE(stagedKeys(session),
                 (QStringList{"photos.json", "photos/001_first.jpg", "photos/002_second.jpg",
                              "photos/003_retaken.jpg"}));

        m_events->saveSessionPhotosAsync(m_eventId, {first, retaken}, session);
        QVERIFY(saved.wait(120000));
        QCOMPARE(m_events->getEventPhotos(m_eventId).size(), 3);
        QCOMPARE(readAll(manifestPath), expected);
    }

    // A photo of a visit that lands once its session's save has run (a late download, any page
    // showing) joins that session's rows, uploads and manifest once, numbered after the others;
    // one landing while the save waits for its turn is stored by that save after the page's
    // photos; one landing before any save is left to the save, as before. The next session's
    // save holds its own photo only.
    void latePhotoJoinsSavedSession_data()
    {
        QTest::addColumn<int>("offerAt"); // 0: before the save, 1: while it waits, 2: after it
        QTest::addColumn<int>("offers");
        QTest::addColumn<bool>("listed"); // the page's list names the photo too
        QTest::addColumn<QStringList>("manifest");
        const QStringList saved{"001_first.jpg", "002_second.jpg"};
        const QStringList joined = saved + QStringList{"003_late.jpg"};
        QTest::newRow("before the save") << 0 << 1 << false << saved;
        QTest::newRow("while the save waits") << 1 << 1 << false << joined;
        QTest::newRow("while the save waits, twice") << 1 << 2 << false << joined;
        QTest::newRow("while the save waits, in its list") << 1 << 1 << true << joined;
        QTest::newRow("after the save") << 2 << 1 << false << joined;
        QTest::newRow("after the save, twice") << 2 << 2 << false << joined;
        QTest::newRow("after a save that listed it") << 2 << 1 << true << joined;
    }

    void latePhotoJoinsSavedSession()
    {
        QFETCH(int, offerAt);
        QFETCH(int, offers);
        QFETCH(bool, listed);
        QFETCH(QStringList, manifest);
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setS3Uploader(uploader.get());
        const QString first = writeImage(m_rawPath + "/first.jpg", QSize(32, 32));
        const QString second = writeImage(m_rawPath + "/second.jpg", QSize(32, 32));
        const QString late = writeImage(m_rawPath + "/late.jpg", QSize(32, 32));
        const QString next = writeImage(m_rawPath + "/next.jpg", QSize(32, 32));
        const QString sessionA = m_sessions->createSession(m_eventId, "HW");
        const QString sessionB = m_sessions->createSession(m_eventId, "HW");
        QVERIFY(!sessionA.isEmpty() && !sessionB.isEmpty() && sessionA != sessionB);
        const auto offer = [&](int at) {
            for (int i = 0; i < offers && at == offerAt; ++i)
                m_events->addPhotoToSavedSession(sessionA,
                                                 i == 0 ? late : AppPaths::toFileUrl(late));
        };

        QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
        offer(0);
        m_events->saveSessionPhotosAsync(
            m_eventId, listed ? QStringList{first, second, late} : QStringList{first, second},
            sessionA);
        offer(1);
        QVERIFY(saved.wait(120000));
        offer(2);
        m_events->saveSessionPhotosAsync(m_eventId, {next}, sessionB);
        QVERIFY(saved.wait(120000));

        const auto manifestOf = [](const QString &session) {
            return QJsonDocument::fromJson(
                       readAll(SessionMediaService::sessionManifestPath(session)))
                .object()
                .value("photos")
                .toVariant()
                .toStringList();
        };
        QCOMPARE(manifestOf(sessionA), manifest);
        QCOMPARE(committedPhotoCount(sessionA), int(manifest.size()));
        QStringList keys{"photos.json"};
        for (const QString &name : manifest)
            keys << "photos/" + name;
        // The keys of the other session keep their full path: left out here.
        const QRegularExpression ownKey("^photos");
        QCOMPARE(stagedKeys(sessionA).filter(ownKey), keys);
        QCOMPARE(manifestOf(sessionB), QStringList{"001_next.jpg"});
        QCOMPARE(committedPhotoCount(sessionB), 1);
        QCOMPARE(stagedKeys(sessionB).filter(ownKey),
                 (QStringList{"photos.json", "photos/001_next.jpg"}));
        // Every save is over: nothing is left for the next start.
        QCOMPARE(m_fixture.db()->getSessionSaves().size(), 0);
    }

    // The real controller on the simulated camera, wired as the program wires it: visit A's
    // second photo is held until A's page saved the visit and visit B shot; it lands named and
    // kept in A's folder and joins A's rows and manifest once, and B's save holds B's only.
    void heldPhotoJoinsItsSavedSession()
    {
        SimCamera::Settings settings;
        settings.captureDelayMs = 100;
        settings.captureWidth = 640;
        settings.captureHeight = 400;
        SimCamera::configure(settings);
        const auto released = qScopeGuard([] { SimCamera::clearFaults(); });
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setS3Uploader(uploader.get());
        CameraController camera;
        CaptureHandover handover(&camera);
        handover.setSavedSessionPhoto([this](const QString &sessionId, const QString &path) {
            m_events->addPhotoToSavedSession(sessionId, path);
        });
        QVERIFY(camera.connectToServer());
        QTRY_VERIFY_WITH_TIMEOUT(camera.isConnected(), 120000);
        QSignalSpy photos(&camera, &CameraController::photoCaptured);
        const auto photoOf = [&photos](int capture) {
            for (const QList<QVariant> &arguments : photos) {
                if (arguments.at(0).toInt() == capture)
                    return arguments.at(1).toString();
            }
            return QString();
        };
        const QString sessionA = m_sessions->createSession(m_eventId, "HW");
        const QString sessionB = m_sessions->createSession(m_eventId, "HW");
        const QString folderA = m_rawPath + "/A";
        const QString folderB = m_rawPath + "/B";

        camera.setSessionStoragePath(folderA);
        camera.setCurrentSessionId(sessionA);
        handover.routeGuided(sessionA, m_eventId);
        QVERIFY(camera.takePicture(sessionA));
        const int a1 = camera.lastCaptureId();
        QTRY_VERIFY_WITH_TIMEOUT(!photoOf(a1).isEmpty(), 120000);
        SimCamera::holdDownloads(1);
        QVERIFY(camera.takePicture(sessionA));
        const int a2 = camera.lastCaptureId();
        QTRY_COMPARE_WITH_TIMEOUT(SimCamera::heldDownloads(), 1, 120000);
        // A's page saves what it has, and the next visit shoots.
        QSignalSpy saved(m_events.get(), &SessionMediaService::sessionPhotosSaved);
        m_events->saveSessionPhotosAsync(m_eventId, {photoOf(a1)}, sessionA);
        QVERIFY(saved.wait(120000));
        QCOMPARE(committedPhotoCount(sessionA), 1);
        camera.setSessionStoragePath(folderB);
        camera.setCurrentSessionId(sessionB);
        handover.routeSelfBooth(sessionB);
        QVERIFY(camera.takePicture(sessionB));
        const int b1 = camera.lastCaptureId();
        QTRY_VERIFY_WITH_TIMEOUT(!photoOf(b1).isEmpty(), 120000);

        SimCamera::releaseHeldDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!photoOf(a2).isEmpty(), 120000);
        const QString nameA2 = sessionA + "_photo_002.jpg";
        QCOMPARE(photoOf(a2), QDir(folderA).filePath(nameA2));
        QCOMPARE(committedPhotoCount(sessionA), 2);
        QCOMPARE(committedPhotoCount(sessionB), 0);
        m_events->saveSessionPhotosAsync(m_eventId, {photoOf(b1)}, sessionB);
        QVERIFY(saved.wait(120000));

        const QString nameA1 = sessionA + "_photo_001.jpg";
        QCOMPARE(
            QJsonDocument::fromJson(readAll(SessionMediaService::sessionManifestPath(sessionA)))
                .object()
                .value("photos")
                .toVariant()
                .toStringList(),
            (QStringList{"001_" + nameA1, "002_" + nameA2}));
        QCOMPARE(committedPhotoCount(sessionA), 2);
        QCOMPARE(committedPhotoCount(sessionB), 1);
    }

    // The capture page's upload of each shot as it arrives: a path written
    // with backslashes is uploaded as the same path with forward slashes,
    // under the shot's number; without a session, event or path nothing goes.
    void uploadPhotoImmediate_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("eventOffset"); // 0: the test's event; -1: no event
        QTest::addColumn<bool>("backslashes");
        QTest::addColumn<bool>("emptyPath");
        QTest::addColumn<QStringList>("keys");
        const QStringList shot{"photos/007_shot 1.jpg"};
        QTest::newRow("forward slashes") << "immediate-a" << 0 << false << false << shot;
        QTest::newRow("backslashes") << "immediate-b" << 0 << true << false << shot;
        QTest::newRow("no session") << "" << 0 << true << false << QStringList();
        QTest::newRow("no event") << "immediate-c" << -1 << false << false << QStringList();
        QTest::newRow("no path") << "immediate-d" << 0 << false << true << QStringList();
    }

    void uploadPhotoImmediate()
    {
        QFETCH(QString, session);
        QFETCH(int, eventOffset);
        QFETCH(bool, backslashes);
        QFETCH(bool, emptyPath);
        QFETCH(QStringList, keys);
        QVERIFY(m_fixture.db()->addMachine("HW-IMMEDIATE", "Booth"));
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        uploader->setCurrentEventRawPath(m_rawPath);
        m_events->setS3Uploader(uploader.get());
        const QString shot = writeImage(m_rawPath + "/shots/shot 1.jpg", QSize(24, 24));
        QString given = emptyPath ? QString() : shot;
        if (backslashes)
            given.replace('/', '\\');
        m_events->uploadPhotoImmediate(session, eventOffset < 0 ? 0 : m_eventId, given, 7);
        QCOMPARE(stagedKeys(session.isEmpty() ? QStringLiteral("no-session") : session), keys);
        if (!keys.isEmpty()) {
            QStringList staged = stagedFiles();
            QCOMPARE(staged.size(), 1);
            QCOMPARE(readAll(m_rawPath + "/" + staged.constFirst()), readAll(shot));
        } else {
            QCOMPARE(stagedFiles(), QStringList());
        }
        // No photo row is written for it.
        QCOMPARE(m_events->getEventPhotos(m_eventId).size(), 0);
    }

    // Two sessions' videos and timelapses requested back to back: every
    // finished one is handed to the uploader (staged here, offline) and every
    // session's recordings go, whatever the outcome.
    void videosOfBackToBackSessions()
    {
        QTemporaryDir tools;
        const QString ffmpeg = tools.filePath("fake-ffmpeg");
        QFile script(ffmpeg);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kFakeFfmpeg);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        VideoCreator creator;
        creator.setFfmpegPath(ffmpeg);
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setVideoCreator(&creator);
        m_events->setS3Uploader(uploader.get());

        const QStringList sessions{"session_video_a", "session_video_b"};
        for (const QString &session : sessions) {
            const QString recordings = m_events->getSessionRecordingDir(session);
            QVERIFY(QFileInfo(recordings).isDir());
            writeImage(recordings + "/slot_0/frame.jpg", QSize(16, 16));
        }
        // Session A recorded timelapse frames; session B's list names none.
        const QString framesA = m_events->getSessionTimelapseRecordingDir(sessions.at(0));
        writeImage(framesA + "/f1.jpg", QSize(16, 16));
        QFile listA(framesA + "/manifest.txt");
        QVERIFY(listA.open(QIODevice::WriteOnly));
        listA.write("f1.jpg 0\n");
        listA.close();
        const QString framesB = m_events->getSessionTimelapseRecordingDir(sessions.at(1));
        const QString photo = writeImage(m_rawPath + "/v1.jpg", QSize(64, 48));
        QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
        QSignalSpy timelapses(&creator, &VideoCreator::timelapseCreationFinished);
        QSignalSpy timelapseErrors(&creator, &VideoCreator::timelapseCreationError);
        for (const QString &session : sessions) {
            m_events->createTimelapseFromSession(m_eventId, session);
            m_events->createVideoFromSession(m_eventId, session, {AppPaths::toFileUrl(photo)});
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QCOMPARE(timelapses.count(), 1);
        QCOMPARE(timelapseErrors.count(), 1);

        const QString finalDir = m_fixture.db()->getEvent(m_eventId).finalPath;
        QCOMPARE(stagedFiles(),
                 (QStringList{"pending/session_video_a/timelapse_session_video_a.mp4",
                              "pending/session_video_a/video_session_video_a.mp4",
                              "pending/session_video_b/video_session_video_b.mp4"}));
        for (const QString &session : sessions) {
            QVERIFY(QFileInfo::exists(finalDir + "/video_" + session + ".mp4"));
            QVERIFY(!QFileInfo::exists(AppPaths::sessionRecordingDir(session)));
        }
        // A failed timelapse removes its frames all the same.
        QVERIFY(!QFileInfo::exists(framesA));
        QVERIFY(!QFileInfo::exists(framesB));
    }

    // The selected layout's side file decides the kind of session video: the
    // process video fills the layout's canvas, the slide show keeps the size
    // of the photos. Real encoder; its output's frame size tells them apart.
    void sessionVideoKind_data()
    {
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QSize>("frame");

        const QString slot = R"({"x":20,"y":20,"width":160,"height":120})";
        QTest::newRow("layout with slots: process video")
            << QStringLiteral(R"({"width":200,"height":300,"slots":[%1]})").arg(slot)
            << QSize(200, 300);
        QTest::newRow("width 0: slide show")
            << QStringLiteral(R"({"width":0,"height":300,"slots":[%1]})").arg(slot)
            << QSize(64, 48);
        QTest::newRow("no slots: slide show")
            << QStringLiteral(R"({"width":200,"height":300,"slots":[]})") << QSize(64, 48);
        QTest::newRow("no layout selected: slide show") << QString() << QSize(64, 48);
    }

    void sessionVideoKind()
    {
        QFETCH(QString, metadata);
        QFETCH(QSize, frame);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty()
            || QStandardPaths::findExecutable("ffprobe").isEmpty())
            QSKIP("ffmpeg is not installed");

        if (!metadata.isEmpty()) {
            const QString layout = writeImage(m_dir->filePath("layout.png"), QSize(200, 300));
            QFile side(m_dir->filePath("layout.json"));
            QVERIFY(side.open(QIODevice::WriteOnly));
            side.write(metadata.toUtf8());
            side.close();
            EventData event = m_fixture.db()->getEvent(m_eventId);
            event.selectedLayout = AppPaths::toFileUrl(layout);
            QVERIFY(m_fixture.db()->updateEvent(event));
        }
        VideoCreator creator;
        m_events->setVideoCreator(&creator);
        const QString photo = writeImage(m_rawPath + "/v1.jpg", QSize(64, 48));
        QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
        QSignalSpy failed(&creator, &VideoCreator::videoCreationError);
        m_events->createVideoFromSession(m_eventId, "session_kind", {AppPaths::toFileUrl(photo)});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 60000);
        QCOMPARE(failed.count(), 0);

        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "stream=width,height", "-of", "csv=p=0",
                                  finished.first().first().toString()});
        QVERIFY(ffprobe.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed(),
                 QStringLiteral("%1,%2").arg(frame.width()).arg(frame.height()));
    }

    // Without an encoder a session asks for no video at all: nothing is
    // started, so nothing fails later, and the operator reads why.
    void sessionVideoWithoutEncoder()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        VideoCreator creator;
        creator.setFfmpegPath(empty.filePath("ffmpeg"));
        m_events->setVideoCreator(&creator);
        QSignalSpy started(&creator, &VideoCreator::videoCreationStarted);
        QSignalSpy failed(&creator, &VideoCreator::videoCreationError);
        const QString photo = writeImage(m_rawPath + "/v1.jpg", QSize(64, 48));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("ffmpeg.exe not found — video creation skipped"));
        m_events->createVideoFromSession(m_eventId, "session_none", {AppPaths::toFileUrl(photo)});
        qputenv("PATH", path);
        QTest::qWait(300);
        QCOMPARE(started.count(), 0);
        QCOMPARE(failed.count(), 0);
        const QString finalDir = m_fixture.db()->getEvent(m_eventId).finalPath;
        QVERIFY(!QFileInfo::exists(finalDir + "/video_session_none.mp4"));
    }

    // The booth is killed at a random moment of a long save whose shots were not sent
    // before (the save alone hands them to the uploader), offline: after the restart
    // every photo row of the session is staged, and no half-written copy is left.
    void killDuringSaveLeavesEveryRowStaged()
    {
        const int rounds = qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS")
                               : 4;
        constexpr int kShots = 40;
        QStringList shots;
        for (int i = 1; i <= kShots; ++i)
            shots << writeImage(m_rawPath + QStringLiteral("/long_%1.jpg").arg(i),
                                QSize(900 + i, 700));
        makeUploader(); // writes key.json
        const QString hwid = QStringLiteral("SAVEKILL");
        QVERIFY(m_fixture.db()->addMachine(hwid, "Booth"));
        QRandomGenerator random(QRandomGenerator::global()->generate());
        int rows = 0;
        int killedInside = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString session = m_sessions->createSession(m_eventId, hwid);
            QProcess child;
            QProcessEnvironment environment = childEnvironment(session, shots);
            environment.insert("SESSIONMEDIA_OFFLINE", "1");
            environment.insert("SESSIONMEDIA_SAVE_ONLY", "1");
            environment.insert("QT_LOGGING_RULES", "*.debug=false");
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            QByteArray seen;
            while (!seen.split('\n').contains("handed")) {
                QVERIFY2(child.waitForReadyRead(20000), seen.constData());
                seen += child.readAllStandardOutput();
            }
            QThread::usleep(random.bounded(0, 600000));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            seen += child.readAllStandardOutput();
            QStringList stored;
            for (const PhotoData &row : m_fixture.db()->getPhotos(m_eventId)) {
                if (row.sessionId == session)
                    stored << row.filePath;
            }
            if (!seen.contains("saved") && !stored.isEmpty() && stored.size() < kShots)
                ++killedInside;

            // The restart's pass over the staged uploads (s3rver may be absent: the
            // store's answer does not matter here).
            auto restarted = makeUploader();
            restarted->setSimulateOffline(true);
            restarted->retryPendingSessions();
            const QString folder = m_rawPath + "/pending/" + session;
            const QJsonObject named = QJsonDocument::fromJson(readAll(folder + "/meta.json"))
                                          .object()
                                          .value("files")
                                          .toObject();
            for (const QString &path : qAsConst(stored)) {
                const QString name = QFileInfo(path).fileName();
                QVERIFY2(named.contains(name) && readAll(folder + "/" + name) == readAll(path),
                         qPrintable(QStringLiteral("round %1: stored photo %2 is not staged")
                                        .arg(round)
                                        .arg(name)));
            }
            QDirIterator leftovers(m_rawPath + "/pending", {"*.part"}, QDir::Files,
                                   QDirIterator::Subdirectories);
            QVERIFY2(!leftovers.hasNext(), qPrintable("left behind: " + leftovers.next()));
            rows += stored.size();
        }
        qInfo("%d kills during a %d-photo save (%d inside the row loop): %d stored rows, "
              "all staged",
              rounds, kShots, killedInside, rows);
    }

    // The program stops after a photo row is written and before its upload is handed over:
    // the row was never committed, so no stored photo is left that nothing will send.
    void stopBetweenRowAndHandOverLeavesNoUnsentPhoto()
    {
        const QStringList shots{writeImage(m_rawPath + "/a.jpg", QSize(64, 48)),
                                writeImage(m_rawPath + "/b.jpg", QSize(64, 48))};
        makeUploader(); // writes key.json
        const QString session = m_sessions->createSession(m_eventId, "HW");
        QProcess child;
        QProcessEnvironment environment = childEnvironment(session, shots);
        environment.insert("SESSIONMEDIA_OFFLINE", "1");
        environment.insert("SESSIONMEDIA_SAVE_ONLY", "1");
        environment.insert("BOOTH_FAULT_POINT", "photo-row-before-handover");
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), FaultPoint::kExitCode);

        auto restarted = makeUploader();
        restarted->setSimulateOffline(true);
        restarted->retryPendingSessions();
        const QJsonObject staged =
            QJsonDocument::fromJson(readAll(m_rawPath + "/pending/" + session + "/meta.json"))
                .object()
                .value("files")
                .toObject();
        int stored = 0;
        for (const PhotoData &row : m_fixture.db()->getPhotos(m_eventId)) {
            if (row.sessionId != session)
                continue;
            ++stored;
            QVERIFY2(staged.contains(QFileInfo(row.filePath).fileName()),
                     qPrintable("stored but never handed over: " + row.filePath));
        }
        QCOMPARE(committedPhotoCount(session), stored);
    }

    void saveStoppedMidwayIsFinishedAtNextStart_data()
    {
        QTest::addColumn<QByteArray>("faultPoint");
        QTest::addColumn<int>("rowsBefore"); // committed when the program stopped
        QTest::newRow("after a row, before its hand-over")
            << QByteArray("photo-row-before-handover") << 0;
        QTest::newRow("after the rows, before the manifest")
            << QByteArray("session-save-before-manifest") << 3;
    }

    // The program stops inside a save, then starts again on the same database: the start
    // finishes the save. Every shot has its photo row and its staged upload, the manifest lists
    // them, the session is closed and the save's record is gone; a further start changes nothing.
    void saveStoppedMidwayIsFinishedAtNextStart()
    {
        QFETCH(QByteArray, faultPoint);
        QFETCH(int, rowsBefore);
        const QStringList shots{writeImage(m_rawPath + "/s1.jpg", QSize(64, 48)),
                                writeImage(m_rawPath + "/s2.jpg", QSize(64, 48)),
                                writeImage(m_rawPath + "/s3.jpg", QSize(64, 48))};
        makeUploader(); // writes key.json
        const QString session = m_sessions->createSession(m_eventId, "HWRESUME");
        auto runChild = [&](const QByteArray &faultPoint, QByteArray *output) {
            QProcess child;
            QProcessEnvironment environment = childEnvironment(session, shots);
            environment.insert("SESSIONMEDIA_OFFLINE", "1");
            environment.insert("SESSIONMEDIA_SAVE_ONLY", "1");
            if (faultPoint.isEmpty())
                environment.insert("SESSIONMEDIA_RESUME", "1");
            else
                environment.insert("BOOTH_FAULT_POINT", QString::fromLatin1(faultPoint));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForFinished(120000))
                return -1;
            *output = child.readAllStandardOutput() + child.readAllStandardError();
            return child.exitCode();
        };
        QByteArray output;
        QCOMPARE(runChild(faultPoint, &output), FaultPoint::kExitCode);
        QCOMPARE(committedPhotoCount(session), rowsBefore);
        QCOMPARE(m_fixture.db()->getSession(session).value("status").toString(), "active");
        QCOMPARE(m_fixture.db()->getSessionSave(session).filePaths, shots);

        QCOMPARE(runChild(QByteArray(), &output), 0);
        QVERIFY2(output.contains("settled 1"), output.constData());
        QVERIFY2(output.contains("Start-up: finished the interrupted save of session "
                                 + session.toUtf8()),
                 output.constData());
        for (int round = 0; round < 2; ++round) {
            QStringList stored;
            for (const PhotoData &row : m_fixture.db()->getPhotos(m_eventId)) {
                if (row.sessionId == session && row.type == "original")
                    stored << row.filePath;
            }
            stored.sort();
            QCOMPARE(stored, shots);
            QCOMPARE(committedPhotoCount(session), shots.size());
            QCOMPARE(m_fixture.db()->getSession(session).value("status").toString(), "completed");
            QVERIFY(m_fixture.db()->getSessionSave(session).sessionId.isEmpty());
            QCOMPARE(stagedKeys(session), QStringList({"photos.json", "photos/001_s1.jpg",
                                                       "photos/002_s2.jpg", "photos/003_s3.jpg"}));
            const QString manifestPath = SessionMediaService::sessionManifestPath(session);
            QCOMPARE(QJsonDocument::fromJson(readAll(manifestPath)).object().value("photos"),
                     QJsonValue(QJsonArray{"001_s1.jpg", "002_s2.jpg", "003_s3.jpg"}));
            // A further start finds nothing left to do.
            QCOMPARE(runChild(QByteArray(), &output), 0);
            QVERIFY2(output.contains("settled 0"), output.constData());
        }
    }

    // The program stops while a late photo joins its saved session; the next start finishes
    // the join: the photo has its one row and staged upload, and the manifest lists it.
    void lateJoinStoppedIsFinishedAtNextStart_data()
    {
        QTest::addColumn<QByteArray>("faultPoint");
        QTest::addColumn<int>("rowsBefore");
        QTest::newRow("after its row, before the hand-over")
            << QByteArray("photo-row-before-handover") << 2;
        QTest::newRow("before the manifest") << QByteArray("session-save-before-manifest") << 3;
    }

    void lateJoinStoppedIsFinishedAtNextStart()
    {
        QFETCH(QByteArray, faultPoint);
        QFETCH(int, rowsBefore);
        auto uploader = makeUploader();
        uploader->setSimulateOffline(true);
        m_events->setS3Uploader(uploader.get());
        const QStringList shots{writeImage(m_rawPath + "/s1.jpg", QSize(64, 48)),
                                writeImage(m_rawPath + "/s2.jpg", QSize(64, 48))};
        const QString late = writeImage(m_rawPath + "/late.jpg", QSize(64, 48));
        const QString session = m_sessions->createSession(m_eventId, "HWLATE");
        QVERIFY(m_events->saveSessionPhotos(m_eventId, shots, session));
        m_events->setS3Uploader(nullptr);
        uploader.reset(); // the children stage beside what it staged
        auto runChild = [&](const QByteArray &faultPoint, QByteArray *output) {
            QProcess child;
            QProcessEnvironment environment = childEnvironment(session, shots);
            environment.insert("SESSIONMEDIA_OFFLINE", "1");
            if (faultPoint.isEmpty()) {
                environment.insert("SESSIONMEDIA_RESUME", "1");
            } else {
                environment.insert("SESSIONMEDIA_LATE", late);
                environment.insert("BOOTH_FAULT_POINT", QString::fromLatin1(faultPoint));
            }
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForFinished(120000))
                return -1;
            *output = child.readAllStandardOutput() + child.readAllStandardError();
            return child.exitCode();
        };
        QByteArray output;
        QCOMPARE(runChild(faultPoint, &output), FaultPoint::kExitCode);
        QCOMPARE(committedPhotoCount(session), rowsBefore);
        QCOMPARE(runChild(QByteArray(), &output), 0);
        QVERIFY2(output.contains("settled 1"), output.constData());
        QCOMPARE(committedPhotoCount(session), 3);
        QVERIFY(m_fixture.db()->getSessionSave(session).sessionId.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(readAll(SessionMediaService::sessionManifestPath(session)))
                     .object()
                     .value("photos"),
                 QJsonValue(QJsonArray{"001_s1.jpg", "002_s2.jpg", "003_late.jpg"}));
        QCOMPARE(stagedKeys(session).filter(QRegularExpression("^photos")),
                 QStringList({"photos.json", "photos/001_s1.jpg", "photos/002_s2.jpg",
                              "photos/003_late.jpg"}));
    }

    void killDuringSaveLosesNoOriginal_data()
    {
        QTest::addColumn<QByteArray>("killAfter");
        QTest::addColumn<bool>("offline");
        // The child's stages: every shot sent at once, the save handed over,
        // the save's completion, the first finished upload.
        for (const char *stage : {"shots", "handed", "saved", "uploaded"}) {
            QTest::addRow("online, kill after %s", stage) << QByteArray(stage) << false;
            if (qstrcmp(stage, "uploaded") != 0)
                QTest::addRow("offline, kill after %s", stage) << QByteArray(stage) << true;
        }
    }

    // The booth is killed after a session's shots were taken and before their
    // save is over, then started again: every original is still on disk,
    // unchanged, and uploaded or queued; the figures are logged.
    void killDuringSaveLosesNoOriginal()
    {
        QFETCH(QByteArray, killAfter);
        QFETCH(bool, offline);
        const bool s3rverUp = CloudTest::reachable(CloudTest::s3rverPort());
        if (!offline && !s3rverUp)
            QSKIP("s3rver is not running on loopback (scripts/services/s3rver.sh start)");
        makeUploader(); // writes key.json
        const QString hwid = QStringLiteral("KILL%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_fixture.db()->addMachine(hwid, "Booth"));
        const QString session = m_sessions->createSession(m_eventId, hwid);

        constexpr int kShots = 6;
        QStringList shots;
        QHash<QString, QByteArray> digests;
        for (int i = 1; i <= kShots; ++i) {
            const QString path = writeImage(m_rawPath + QStringLiteral("/shot_%1.jpg").arg(i),
                                            QSize(1600 + i, 1200));
            shots << path;
            digests.insert(path,
                           QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256));
        }

        QProcess child;
        QProcessEnvironment environment = childEnvironment(session, shots);
        if (offline)
            environment.insert("SESSIONMEDIA_OFFLINE", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray seen;
        while (!seen.split('\n').contains(killAfter)) {
            QVERIFY2(child.waitForReadyRead(20000), seen.constData());
            seen += child.readAllStandardOutput();
        }
        child.kill();
        child.waitForFinished();
        const qint64 killedAtMs = clock.elapsed();

        // The restart: a new uploader delivers whatever was staged, and sends
        // again what was under way when the booth died.
        auto uploader = makeUploader();
        int onDisk = 0;
        int uploaded = 0;
        int staged = 0;
        QStringList lost;
        auto count = [&] {
            onDisk = uploaded = staged = 0;
            lost.clear();
            for (int i = 0; i < kShots; ++i) {
                const QString path = shots.at(i);
                const QString name = QFileInfo(path).fileName();
                if (QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256)
                    == digests.value(path))
                    ++onDisk;
                int status = 0;
                const QString key = QStringLiteral("%1/%2/%3/photos/%4_%5")
                                        .arg(hwid)
                                        .arg(m_eventId)
                                        .arg(session)
                                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                                        .arg(name);
                const bool isUploaded = s3rverUp && s3rverGet(key, &status) == readAll(path)
                                        && status == 200;
                // Staged under the event's raw folder, or under the program's
                // own pending folder when no event folder was known yet.
                const QString pointer = QStringLiteral("%1/%2/%3/%4/%5")
                                            .arg(uploader->pendingRoot(), hwid)
                                            .arg(m_eventId)
                                            .arg(session, name);
                const bool isStaged =
                    QFileInfo::exists(m_rawPath + "/pending/" + session + "/" + name)
                    || QFileInfo::exists(pointer);
                uploaded += isUploaded;
                staged += isStaged;
                if (!isUploaded && !isStaged)
                    lost << name;
            }
            return lost.isEmpty();
        };
        if (s3rverUp) {
            uploader->retryPendingSessions();
            QTRY_COMPARE_WITH_TIMEOUT(uploader->pendingCountForEvent(hwid, m_eventId), 0, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(count(), 20000);
        }
        count();
        qInfo().noquote() << QStringLiteral("kill after \"%1\" (%2, %3 ms): %4/%5 on disk, "
                                            "%6 uploaded, %7 staged, %8 photo rows; "
                                            "neither uploaded nor staged: %9")
                                 .arg(QString::fromLatin1(killAfter),
                                      offline ? "offline" : "online")
                                 .arg(killedAtMs)
                                 .arg(onDisk)
                                 .arg(kShots)
                                 .arg(uploaded)
                                 .arg(staged)
                                 .arg(m_events->getEventPhotos(m_eventId).size())
                                 .arg(lost.isEmpty() ? QStringLiteral("none") : lost.join(' '));
        QCOMPARE(onDisk, kShots);
        // Offline, staging is written before the hand-off returns; online,
        // the in-flight journal is. Either way every shot reaches the store
        // (or its queue) after the restart.
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(' ')));
    }

    void printCounters_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("photos");

        // Copies are sheets; counters count photos.
        QTest::newRow("RX1 cut, 2 sheets") << "DS-RX1" << true << 2 << 4;
        QTest::newRow("RX1 no-cut, 2 sheets") << "DS-RX1" << false << 2 << 2;
        QTest::newRow("RX1 cut, 1 sheet") << "DS-RX1" << true << 1 << 2;
        QTest::newRow("QW410 cut, 1 sheet") << "DNP QW-410" << true << 1 << 3;
        QTest::newRow("QW410 cut, 3 sheets") << "DNP QW-410" << true << 3 << 9;
        QTest::newRow("QW410 no-cut, 3 sheets") << "DNP QW-410" << false << 3 << 3;
    }

    // A gallery print on the simulated spooler, counted as the gallery does
    // once the printer reports success.
    void printCounters()
    {
        QFETCH(QString, printer);
        QFETCH(bool, cut);
        QFETCH(int, copies);
        QFETCH(int, photos);

        auto spooler = std::make_shared<SimulatedSpooler>(m_dir->filePath("spool"));
        spooler->setWriteFiles(false);
        spooler->setPrinters({{"DS-RX1", "DS-RX1 Driver"}, {"DNP QW-410", "QW410 Driver"}});
        PrinterManager manager(spooler);
        PrinterConfig config;
        config.setSelectedPrinter(printer);
        manager.setPrinterConfig(&config);
        manager.setDatabaseManager(m_fixture.db());
        m_events->setPrinterConfig(&config);
        m_events->setPrinterManager(&manager);
        connect(&manager, &PrinterManager::printFinished, m_events.get(), [this](bool ok) {
            if (ok)
                m_events->incrementPrintCount(m_eventId, m_events->getLastGalleryPrintPhotoCount(),
                                              m_events->getLastGalleryPrintCutMode());
        });
        const QString strip = writeImage(m_rawPath + "/strip.png", QSize(600, 1800));

        QSignalSpy done(&manager, &PrinterManager::printFinished);
        QSignalSpy changed(m_events.get(), &SessionMediaService::printCountChanged);
        QSignalSpy statistics(m_events.get(), &SessionMediaService::eventStatisticsChanged);
        const int jobId = m_events->printPhotoFromGalleryWithOptions(
            m_eventId, AppPaths::toFileUrl(strip), copies, cut, QStringLiteral("session_gallery"));
        QVERIFY(jobId > 0);
        QVERIFY(done.wait(120000));
        QVERIFY(done.at(0).at(0).toBool());
        // The print is recorded under the visit the re-print is for.
        QVariantMap record;
        for (int id = 1;; ++id) {
            const QVariantMap row = m_fixture.db()->getPrintRecord(id);
            if (row.isEmpty())
                break;
            if (row.value("job_id").toInt() == jobId)
                record = row;
        }
        QCOMPARE(record.value("session_id").toString(), QString("session_gallery"));
        QCOMPARE(spooler->documents().size(), copies); // one document per sheet
        QCOMPARE(m_events->getLastGalleryPrintPhotoCount(), photos);
        QCOMPARE(m_events->getLastGalleryPrintCutMode(), cut);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(statistics.count(), 1);
        QCOMPARE(statistics.first().first().toInt(), m_eventId);
        QCOMPARE(m_events->getEventPrintCount(m_eventId), photos);
        QCOMPARE(m_events->getEventCutPrintCount(m_eventId), cut ? photos : 0);
        QCOMPARE(m_events->getEventNoCutPrintCount(m_eventId), cut ? 0 : photos);
    }

    void galleryCutDecision_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("printerCut");
        QTest::addColumn<bool>("eventAutoCut");
        QTest::addColumn<bool>("cut");

        QTest::newRow("strip, printer cuts")
            << "Originals" << QSize(600, 1800) << true << false << true;
        QTest::newRow("strip, printer does not cut")
            << "Originals" << QSize(600, 1800) << false << true << false;
        QTest::newRow("wide photo") << "Originals" << QSize(1200, 1800) << true << true << false;
        QTest::newRow("collage, event without auto-cut")
            << "Final" << QSize(600, 1800) << true << false << false;
        QTest::newRow("collage, event with auto-cut")
            << "final" << QSize(1200, 1800) << true << true << true;
    }

    // The automatic cut decision of a gallery print with the printer's copies.
    void galleryCutDecision()
    {
        QFETCH(QString, folder);
        QFETCH(QSize, size);
        QFETCH(bool, printerCut);
        QFETCH(bool, eventAutoCut);
        QFETCH(bool, cut);

        auto spooler = std::make_shared<SimulatedSpooler>(m_dir->filePath("spool"));
        spooler->setWriteFiles(false);
        spooler->setPrinters({{"DS-RX1", "DS-RX1 Driver"}});
        PrinterManager manager(spooler);
        PrinterConfig config;
        config.setSelectedPrinter("DS-RX1");
        config.setPrintCopies(3);
        config.setCutMode(printerCut);
        manager.setPrinterConfig(&config);
        m_events->setPrinterConfig(&config);
        m_events->setPrinterManager(&manager);
        EventData event = m_fixture.db()->getEvent(m_eventId);
        event.autoCut = eventAutoCut;
        QVERIFY(m_fixture.db()->updateEvent(event));
        const QString photo = writeImage(m_dir->filePath(folder + "/photo.png"), size);

        QSignalSpy done(&manager, &PrinterManager::printFinished);
        m_events->printPhotoFromGallery(m_eventId, AppPaths::toFileUrl(photo));
        QCOMPARE(m_events->getLastGalleryPrintCutMode(), cut);
        QCOMPARE(m_events->getLastGalleryPrintPhotoCount(), cut ? 6 : 3);
        QVERIFY(done.wait(20000));
        QCOMPARE(spooler->documents().size(), 3);
    }

    void galleryPrintQuality_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("quality");

        QTest::newRow("600dpi") << "600dpi" << 600;
        QTest::newRow("300dpi") << "300dpi" << 300;
        // Only the exact text asks for the high resolution.
        QTest::newRow("600DPI in capitals") << "600DPI" << 300;
    }

    // The print quality a gallery print asks the driver for, from the
    // resolution text stored as the global print configuration.
    void galleryPrintQuality()
    {
        QFETCH(QString, resolution);
        QFETCH(int, quality);

        QVERIFY(m_fixture.exec(
            QStringLiteral(
                "INSERT OR REPLACE INTO printer_settings (event_id, printer_name, print_copies, "
                "print_mode, resolution, cut_mode) VALUES (-1, 'DS-RX1', 1, 'Color', '%1', 0)")
                .arg(resolution)));
        // The configuration reads the application's default connection.
        const auto closeDefault = qScopeGuard([] {
            QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        });
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            db.setDatabaseName(m_fixture.tempPath("photobooth.db"));
            QVERIFY(db.open());
        }
        PrinterConfig config;
        config.setDatabaseManager(m_fixture.db());
        QCOMPARE(config.resolution(), resolution);

        auto spooler = std::make_shared<SimulatedSpooler>(m_dir->filePath("spool"));
        spooler->setWriteFiles(false);
        spooler->setPrinters({{"DS-RX1", "DS-RX1 Driver"}});
        PrinterManager manager(spooler);
        manager.setPrinterConfig(&config);
        m_events->setPrinterConfig(&config);
        m_events->setPrinterManager(&manager);
        const QString photo = writeImage(m_rawPath + "/photo.png", QSize(1200, 1800));

        QSignalSpy done(&manager, &PrinterManager::printFinished);
        m_events->printPhotoFromGalleryWithOptions(m_eventId, AppPaths::toFileUrl(photo), 1, false);
        QVERIFY(done.wait(20000));
        QVERIFY(done.at(0).at(0).toBool());
        QCOMPARE(spooler->documents().size(), 1);
        QCOMPARE(spooler->documents().first().value("quality").toInt(), quality);
    }

    // Refusals: a failing spooler, no copies, a missing file and a missing
    // printer manager leave the counters (and the last gallery print) alone.
    void refusedPrintsCountNothing()
    {
        auto spooler = std::make_shared<SimulatedSpooler>(m_dir->filePath("spool"));
        spooler->setWriteFiles(false);
        SimulatedSpooler::Printer broken{"DS-RX1", "DS-RX1 Driver"};
        broken.failAt = QStringLiteral("startDoc");
        spooler->setPrinters({broken});
        PrinterManager manager(spooler);
        PrinterConfig config;
        config.setSelectedPrinter("DS-RX1");
        manager.setPrinterConfig(&config);
        connect(&manager, &PrinterManager::printFinished, m_events.get(), [this](bool ok) {
            if (ok)
                m_events->incrementPrintCount(m_eventId, m_events->getLastGalleryPrintPhotoCount(),
                                              m_events->getLastGalleryPrintCutMode());
        });
        const QString strip = writeImage(m_rawPath + "/strip.png", QSize(600, 1800));
        QSignalSpy errors(m_events.get(), &SessionMediaService::error);

        m_events->printPhotoFromGalleryWithOptions(m_eventId, strip, 1, true);
        QCOMPARE(errors.takeFirst().at(0).toString(),
                 QStringLiteral("Printer manager not available"));
        m_events->setPrinterManager(&manager);
        m_events->printPhotoFromGalleryWithOptions(m_eventId, strip, 1, true);
        QCOMPARE(errors.takeFirst().at(0).toString(),
                 QStringLiteral("Printer config not available"));
        m_events->setPrinterConfig(&config);

        for (int copies : {0, -2}) {
            m_events->printPhotoFromGalleryWithOptions(m_eventId, strip, copies, true);
            QCOMPARE(errors.takeFirst().at(0).toString(),
                     QStringLiteral("Invalid number of copies"));
        }
        m_events->printPhotoFromGalleryWithOptions(m_eventId, strip + ".missing", 1, true);
        QCOMPARE(errors.takeFirst().at(0).toString(), QStringLiteral("Cannot load image file"));
        QCOMPARE(m_events->getLastGalleryPrintPhotoCount(), 0);

        QSignalSpy done(&manager, &PrinterManager::printFinished);
        m_events->printPhotoFromGalleryWithOptions(m_eventId, strip, 2, false);
        QVERIFY(done.wait(20000));
        QVERIFY(!done.at(0).at(0).toBool());
        QCOMPARE(m_events->getEventPrintCount(m_eventId), 0);
        QCOMPARE(m_events->getEventNoCutPrintCount(m_eventId), 0);

        m_events->incrementPrintCount(m_eventId, 0, true);
        QCOMPARE(m_events->getEventPrintCount(m_eventId), 0);
        QVERIFY(errors.isEmpty());
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SESSIONMEDIA_CHILD"))
        return runSaveChild();
    TestSessionMediaService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sessionmediaservice.moc"
