/*
 * Exercises S3Uploader from the call to the stored object and back through its failure paths. Each
 * test gets a fresh directory with an app folder, a key file and a folder of originals; the key
 * file decides which peer receives the uploads, either s3rver or a LoopbackHttpServer that records
 * requests. Tests that use their own server rewrite this file before the uploads that should reach
 * it. A restart is imitated by creating a second uploader over the same folder, and a crash by
 * running this program again as a child and killing it. Signals, requests and the files left on
 * disk are then compared.
 */
#include "logcapture.h"
#include "apppaths.h"
#include "awssigner.h"
#include "cloudtestutil.h"
#include "loopbackhttpserver.h"
#include "s3uploader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {


// Has the 16-digit upper-case form of a real machine identifier. It is the first segment of
// session keys and of the staging folders.
const QString kHwid = QStringLiteral("ABCDEF0123456789");
// The s3rver tests need this bucket to exist there; one row of outcomes uses another name to get a
// 404.
const QString kBucket = QStringLiteral("booth-test");

// The generator fills whole 32-bit words, so the buffer is rounded up and cut back afterwards. For
// 200001 bytes it fills 200004, which is 50001 words, and drops three bytes.
QByteArray randomBytes(int size)
{
    QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / 4);
    bytes.truncate(size);
    return bytes;
}

// Creates missing parent folders and replaces an existing file. The data is flushed when the local
// QFile is destroyed, so the file is complete once the function returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the settings the uploader reads. Tests also rewrite this file to point later uploads at
// another peer, or to take the credentials away by passing empty ones.
void writeKeyJson(const QString &path, const QString &endpoint, const QString &access,
                  const QString &secret)
{
    QJsonObject s3{{"bucket_name", kBucket},
                   {"region", "ap-southeast-1"},
                   {"access_key_id", access},
                   {"secret_access_key", secret}};
    if (!endpoint.isEmpty())
        s3.insert("endpoint", endpoint);
    writeFile(path, QJsonDocument(QJsonObject{{"aws_s3_settings", s3}}).toJson());
}

// Hidden files are included so that stray temporaries cannot be missed, and the list is sorted to
// make failure messages comparable.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// Child mode for the crash test: stages files offline one after the other
// and reports each finished staging on stdout, until it is killed.
int stageChild(const QString &appDir, const QString &sourceDir, int count)
{
    S3Uploader uploader(appDir, appDir + "/key.json");
    // Switched on before the first upload, so the child only stages files and does not contact the
    // peer named in the key file.
    uploader.setSimulateOffline(true);
    uploader.setConfig(kBucket, "ap-southeast-1");
    for (int i = 1; i <= count; ++i) {
        // Padded to three digits, as in shot_007.jpg. The parent builds the same names for its
        // source files and for the line it waits for.
        const QString name = QStringLiteral("shot_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        std::printf("begin %s\n", qPrintable(name));
        // Standard output is buffered when it goes to a pipe. Without the flush the parent would
        // see this line too late to time the kill, and SIGKILL would discard whatever was still
        // buffered.
        std::fflush(stdout);
        // Files are spread over four sessions, so shot_001 goes to session_1 and shot_004 to
        // session_0; a kill therefore leaves several folders to recover.
        uploader.uploadSessionPhoto(sourceDir + "/" + name, kHwid, 3,
                                    QStringLiteral("session_%1").arg(i % 4), i);
        // Printed only after the call returned. The parent takes this line as a promise that the
        // staged copy survives a kill, so offline staging has to be complete at that point.
        std::printf("staged %s\n", qPrintable(name));
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

// S3Uploader and its worker: real uploads to s3rver, key building, in-flight
// suppression, the three-at-once limit, outcome classification, offline
// staging with its records, retries across a restart and a crash, hostile key
// segments and the saved credentials.
class TestS3Uploader : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() for every test and data row, which also deletes the files of the previous
    // one.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString appDir() const { return m_dir->path() + "/app"; }
    QString keyJson() const { return appDir() + "/key.json"; }
    QString s3rverUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::s3rverPort());
    }
    bool s3rverUp() const { return CloudTest::reachable(CloudTest::s3rverPort()); }

    // Opens an uploader on the test's app folder. The key file should already point at the
    // intended peer. A second call after the first uploader is gone behaves like a restart,
    // because only the files on disk carry over.
    std::unique_ptr<S3Uploader> makeUploader(const QString &bucket = kBucket)
    {
        auto uploader = std::make_unique<S3Uploader>(appDir(), keyJson());
        uploader->setConfig(bucket, "ap-southeast-1");
        return uploader;
    }

    // Creates a source photo where an event keeps its originals and returns its path. The same
    // name overwrites the earlier file.
    QString photo(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->path() + "/event/Originals/" + name;
        writeFile(path, bytes);
        return path;
    }

    static QByteArray s3rverGet(const QString &key, int *status)
    {
        return CloudTest::s3rverGet(kBucket, key, status);
    }

    // Keys of PUT requests a local server received, with their counts.
    static QHash<QString, int> putCounts(const LoopbackHttpServer &server)
    {
        // Keys are decoded, so they compare with plain text. A repeated PUT raises the count,
        // which lets a value of 1 prove that the object was sent exactly once.
        QHash<QString, int> counts;
        for (const auto &request : server.requests())
            if (request.method == "PUT")
                ++counts[QUrl::fromPercentEncoding(request.target)
                             .section('/', 2)]; // drop "/<bucket>/"
        return counts;
    }

private slots:
    void initTestCase()
    {
        static LogCapture capture; // from here to the end of the run
    }

    // Runs before each test and each data row. The default key file points at s3rver, and the log
    // is emptied so that searches cover the current test only.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(appDir());
        writeKeyJson(keyJson(), s3rverUrl(), "S3RVER", "S3RVER");
        LogCapture::clear();
    }

    // Uploads one file to s3rver, reads it back and checks the reported address, the gallery links
    // and the log.
    void uploadsToS3Peer()
    {
        if (!s3rverUp())
            QSKIP("s3rver is not running on loopback (scripts/services/s3rver.sh start)");
        auto uploader = makeUploader();
        const QByteArray bytes = randomBytes(300000);
        const QString path = photo("IMG 01.jpg", bytes);
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        QSignalSpy started(uploader.get(), &S3Uploader::uploadStarted);
        // The source is passed as a file URL here and as a plain path in the other tests, so both
        // forms have to work.
        uploader->uploadSessionPhoto(AppPaths::toFileUrl(path), kHwid, 12, "session_x", 7);
        QVERIFY(finished.wait(15000));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(started.count(), 1);
        // The index is padded, 7 to 007. The key keeps the space of the file name, while the
        // reported address has it encoded as %20.
        const QString key = kHwid + "/12/session_x/photos/007_IMG 01.jpg";
        QCOMPARE(finished.first().first().toString(),
                 s3rverUrl() + "/booth-test/" + kHwid + "/12/session_x/photos/007_IMG%2001.jpg");
        int status = 0;
        QCOMPARE(s3rverGet(key, &status), bytes);
        QCOMPARE(status, 200);
        // The original is never touched by a successful upload.
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(uploader->buildSessionUrl(kHwid, 12, "session_x"),
                 S3Uploader::galleryBaseUrl() + "/" + kHwid + "/12/session_x");
        // An empty identifier is not dropped or replaced; it leaves an empty segment, hence the
        // two slashes before the event number.
        QCOMPARE(uploader->buildEventUrl("", 5), S3Uploader::galleryBaseUrl() + "//5");
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains("Signature="), qPrintable(line));
    }

    // The operation number selects a call in the switch of objectKeys, and the key column is what
    // that call must produce after the bucket.
    void objectKeys_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("key");
        QTest::newRow("photo index 7") << 0 << "f.jpg" << kHwid + "/12/S/photos/007_f.jpg";
        // Three digits are a minimum width, so an index of 1000 is neither cut nor wrapped.
        QTest::newRow("photo index 1000") << 1 << "f.jpg" << kHwid + "/12/S/photos/1000_f.jpg";
        // The file is renamed to collage and only its extension is kept, in its original case. The
        // next row shows that a name without a dot still leaves the dot in the key.
        QTest::newRow("collage keeps case") << 2 << "x.PNG" << kHwid + "/12/S/collage.PNG";
        QTest::newRow("collage without dot") << 2 << "x" << kHwid + "/12/S/collage.";
        QTest::newRow("video") << 3 << "v.mp4" << kHwid + "/12/S/video.mp4";
        QTest::newRow("timelapse") << 4 << "t.mp4" << kHwid + "/12/S/timelapse.mp4";
        // The key does not follow the file name: the manifest is stored as photos.json.
        QTest::newRow("manifest") << 5 << "photos_manifest.json" << kHwid + "/12/S/photos.json";
        QTest::newRow("plain file") << 6 << "a.txt"
                                    << "a.txt";
        QTest::newRow("given key") << 7 << "a.txt"
                                   << "some/where/a.txt";
        // Self booth keys have no event number and no photo index, just the identifier, the
        // session and the file name.
        QTest::newRow("self booth") << 8 << "p.jpg" << kHwid + "/S/p.jpg";
    }
    void objectKeys()
    {
        QFETCH(int, operation);
        QFETCH(QString, fileName);
        LoopbackHttpServer server;
        // The key file is rewritten before the uploader is created, so that the upload goes to
        // this server and not to s3rver.
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto uploader = makeUploader("bkt");
        const QString path = photo(fileName, "data");
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        switch (operation) {
        case 0:
            uploader->uploadSessionPhoto(path, kHwid, 12, "S", 7);
            break;
        case 1:
            uploader->uploadSessionPhoto(path, kHwid, 12, "S", 1000);
            break;
        case 2:
            uploader->uploadCollage(path, kHwid, 12, "S");
            break;
        case 3:
            uploader->uploadVideo(path, kHwid, 12, "S");
            break;
        case 4:
            uploader->uploadTimelapse(path, kHwid, 12, "S");
            break;
        case 5:
            uploader->uploadManifest(path, kHwid, 12, "S");
            break;
        case 6:
            uploader->uploadFile(path);
            break;
        case 7:
            uploader->uploadFileWithPath(path, "some/where/a.txt");
            break;
        // Operation 8, the self booth photo, arrives here.
        default:
            uploader->uploadSelfBoothPhoto(path, kHwid, "S");
            break;
        }
        QVERIFY(finished.wait(10000));
        const auto request = server.requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QFETCH(QString, key);
        // The target is compared without decoding, which works because the names in these rows
        // contain nothing that needs encoding.
        QCOMPARE(QString::fromUtf8(request.target), "/bkt/" + key);
        QCOMPARE(request.body, QByteArray("data"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.headers.value("host"),
                 QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
        // The header must carry the hash of the bytes actually sent, since S3 checks the body
        // against it.
        QCOMPARE(request.headers.value("x-amz-content-sha256"),
                 AwsSigner::sha256Hex("data").toLatin1());
        // The signing scope names the region auto here, not the ap-southeast-1 given to setConfig.
        QVERIFY(request.headers.value("authorization").contains("/auto/s3/aws4_request"));
    }

    // Leaves out first the session, then the identifier. Either gap makes the call a silent no-op,
    // with no request and no error.
    void selfBoothWithoutSessionDoesNothing()
    {
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto uploader = makeUploader();
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        uploader->uploadSelfBoothPhoto(photo("p.jpg", "x"), kHwid, "");
        uploader->uploadSelfBoothPhoto(photo("p.jpg", "x"), "", "S");
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(errors.count(), 0);
    }

    // Makes five calls with four different keys against a slow server, to show that a repeated key
    // is dropped and that the rest share three slots.
    void duplicateInFlightAndThreeAtATime()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackHttpServer::Request &) {
            // The 600 ms delay keeps the first uploads open while the other calls are made; with
            // instant replies neither the duplicate nor the limit would be observed.
            return LoopbackHttpServer::Response{200, "", "text/plain", 600};
        });
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto uploader = makeUploader();
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        const QString a = photo("a.jpg", "a");
        uploader->uploadSessionPhoto(a, kHwid, 1, "S", 1);
        uploader->uploadSessionPhoto(a, kHwid, 1, "S", 1); // same key while in flight
        for (int i = 2; i <= 4; ++i)
            uploader->uploadSessionPhoto(photo(QStringLiteral("p%1.jpg").arg(i), "p"), kHwid, 1,
                                         "S", i);
        // The second call for a.jpg is dropped, so five calls give four finished uploads and four
        // requests.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, 15000);
        QCOMPARE(server.requests().size(), 4);
        // Exactly three shows both that uploads do run in parallel and that the fourth waits for a
        // free slot.
        QCOMPARE(server.maxOpen(), 3);
        const QStringList log = LogCapture::lines();
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const QString &l) {
            return l.contains("Skip duplicate in-flight:");
        }));
        // After the first finished, the same key uploads again.
        uploader->uploadSessionPhoto(a, kHwid, 1, "S", 1);
        // The count going from 4 to 5 shows that the key is released when its upload finishes and
        // is not blocked for good.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 5, 10000);
    }

    // A missing file and an empty one are each reported without a request, and the good file after
    // them still goes out.
    void missingFilesTakeNoSlot()
    {
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto uploader = makeUploader();
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        uploader->uploadFile(m_dir->path() + "/missing.jpg");
        uploader->uploadFile(photo("empty.jpg", QByteArray()));
        uploader->uploadFile(photo("ok.jpg", "ok"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(errors.count(), 2);
        QCOMPARE(errors.at(0).first().toString(), "Cannot open: " + m_dir->path() + "/missing.jpg");
        QCOMPARE(errors.at(1).first().toString(),
                 "Empty file: " + m_dir->path() + "/event/Originals/empty.jpg");
        QCOMPARE(server.requests().size(), 1);
    }

    // A true staged column marks failures that may pass with time, where the photo is kept for a
    // retry. The false rows are refusals that a retry would only repeat, so they are reported and
    // nothing is queued.
    void outcomes_data()
    {
        QTest::addColumn<QString>("peer"); // "local503", "refused", "s3rver"
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<int>("skewSeconds");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<QString>("error");
        QTest::newRow("HTTP 503") << "local503"
                                  << "S3RVER" << kBucket << 0 << true << "";
        QTest::newRow("connection refused") << "refused"
                                            << "S3RVER" << kBucket << 0 << true << "";
        // The skew of 1200 seconds is beyond the 15 minutes S3 tolerates. The server refuses the
        // request, yet the photo is staged, because it can succeed once the clock is right.
        QTest::newRow("clock 20 minutes off") << "s3rver"
                                              << "S3RVER" << kBucket << 1200 << true << "";
        QTest::newRow("wrong secret") << "s3rver"
                                      << "WRONG" << kBucket << 0 << false << "(HTTP 403)";
        QTest::newRow("missing bucket") << "s3rver"
                                        << "S3RVER"
                                        << "no-such-bucket" << 0 << false << "(HTTP 404)";
    }
    void outcomes()
    {
        QFETCH(QString, peer);
        QFETCH(QString, secret);
        QFETCH(QString, bucket);
        QFETCH(int, skewSeconds);
        QFETCH(bool, staged);
        QFETCH(QString, error);
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackHttpServer::Request &) {
            // Answers only in the local503 row; the other rows point the key file elsewhere and
            // leave this server idle.
            return LoopbackHttpServer::Response{503, "<Error>SlowDown</Error>", "text/xml"};
        });
        // The skip is decided per row, so the 503 and refused rows still run without s3rver.
        if (peer == "s3rver") {
            if (!s3rverUp())
                QSKIP("s3rver is not running on loopback (scripts/services/s3rver.sh start)");
            writeKeyJson(keyJson(), s3rverUrl(), "S3RVER", secret);
        } else if (peer == "refused") {
            // Nothing listens on this port, so the connection itself fails and there is no HTTP
            // status to classify.
            writeKeyJson(keyJson(),
                         QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::closedPort()),
                         "S3RVER", secret);
        } else {
            writeKeyJson(keyJson(), server.baseUrl(), "S3RVER", secret);
        }
        auto uploader = makeUploader(bucket);
        uploader->setClockSkewForTesting(skewSeconds);
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        QSignalSpy counts(uploader.get(), &S3Uploader::pendingCountChanged);
        const QString path = photo("shot.jpg", randomBytes(1000));
        uploader->uploadSessionPhoto(path, kHwid, 5, "sess", 1);
        // Both outcomes are announced through uploadError; the text and the files on disk tell
        // them apart.
        QVERIFY(errors.wait(15000));
        // No event folder was set, so the copy goes under the app folder, in subfolders for
        // identifier, event and session.
        const QString stagedPath = appDir() + "/pending_uploads/" + kHwid + "/5/sess/shot.jpg";
        if (staged) {
            QCOMPARE(errors.first().first().toString(),
                     QStringLiteral("No network — queued: shot.jpg"));
            QCOMPARE(readFile(stagedPath), readFile(path));
            // Only the latest count matters, since the number may be announced more than once.
            QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toInt() == 1);
        } else {
            QVERIFY2(errors.first().first().toString().endsWith(error),
                     qPrintable(errors.first().first().toString()));
            // Checks the root and not just the file: a refused upload must not even create the
            // staging tree.
            QVERIFY(!QFileInfo::exists(appDir() + "/pending_uploads"));
        }
    }

    // Stages two photos offline while an event folder is set. The copies and the full record go
    // below that folder, while the app folder gets a short record that leads there. Going online
    // must then send both and clean up.
    void offlineStagingRecordsAndReturn()
    {
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto uploader = makeUploader();
        const QString raw = m_dir->path() + "/event/Originals";
        // Set before the uploads, because it decides where the staged copies are placed.
        uploader->setCurrentEventRawPath(raw);
        uploader->setSimulateOffline(true);
        QSignalSpy started(uploader.get(), &S3Uploader::uploadStarted);
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        QSignalSpy counts(uploader.get(), &S3Uploader::pendingCountChanged);
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        const QString a = photo("a.jpg", "AAA");
        const QString b = photo("b.jpg", "BBB");
        uploader->uploadSessionPhoto(a, kHwid, 12, "S1", 1);
        // Waits for the first photo to be counted before the second is staged, so the counts are
        // seen in a known order.
        QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toInt() == 1);
        uploader->uploadSessionPhoto(b, kHwid, 12, "S1", 2);
        QTRY_VERIFY(counts.last().first().toInt() == 2);
        // Offline staging is not announced as an upload or as an error; only the pending count
        // changes.
        QCOMPARE(started.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(server.requests().size(), 0);

        // Compared byte for byte, which works because JSON objects are written with sorted keys.
        // Each staged file is mapped to its full key, so a retry needs nothing from the original
        // call.
        const QByteArray expectedRecord =
            "{\"eventId\":12,\"files\":{\"a.jpg\":\"" + kHwid.toUtf8()
            + "/12/S1/photos/001_a.jpg\",\"b.jpg\":\"" + kHwid.toUtf8()
            + "/12/S1/photos/002_b.jpg\"},\"hwid\":\"" + kHwid.toUtf8() + "\",\"rawPath\":\""
            + raw.toUtf8() + "\",\"sessionId\":\"S1\"}";
        QCOMPARE(readFile(raw + "/pending/S1/meta.json"), expectedRecord);
        QCOMPARE(readFile(raw + "/pending/S1/a.jpg"), QByteArray("AAA"));
        // This record has no files member. It holds the event folder in rawPath, which lets a
        // later start find copies stored outside the app folder.
        QCOMPARE(readFile(appDir() + "/pending_uploads/" + kHwid + "/12/S1/meta.json"),
                 "{\"eventId\":12,\"hwid\":\"" + kHwid.toUtf8() + "\",\"rawPath\":\"" + raw.toUtf8()
                     + "\",\"sessionId\":\"S1\"}");
        QCOMPARE(uploader->pendingCountForEvent(kHwid, 12), 2);
        // An empty identifier or event number 0 gives zero instead of matching everything.
        QCOMPARE(uploader->pendingCountForEvent(QString(), 12), 0);
        QCOMPARE(uploader->pendingCountForEvent(kHwid, 0), 0);
        QCOMPARE(uploader->pendingCountForEvent(kHwid, 13), 0);

        // Staging the same file again copies nothing new.
        uploader->uploadSessionPhoto(a, kHwid, 12, "S1", 1);
        QTRY_VERIFY(counts.last().first().toInt() == 2);

        // Back online: every staged copy goes, then the folder is cleaned up.
        uploader->setSimulateOffline(false);
        // Leaving offline mode starts the retry by itself; no call to retryPendingSessions is
        // needed.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
        QTRY_VERIFY(counts.last().first().toInt() == 0);
        // The session folder is removed once it is empty of work, but its parent and the short
        // record in the app folder stay.
        QVERIFY(!QFileInfo::exists(raw + "/pending/S1"));
        QVERIFY(QFileInfo::exists(raw + "/pending"));
        QVERIFY(QFileInfo::exists(appDir() + "/pending_uploads/" + kHwid + "/12/S1/meta.json"));
        // The event's own photos stay.
        QCOMPARE(readFile(a), QByteArray("AAA"));
        QCOMPARE(readFile(b), QByteArray("BBB"));
        // Although a.jpg was staged twice, each key is sent once, and the numbers 001 and 002 come
        // from the record.
        const QHash<QString, int> puts = putCounts(server);
        QCOMPARE(puts.value(kHwid + "/12/S1/photos/001_a.jpg"), 1);
        QCOMPARE(puts.value(kHwid + "/12/S1/photos/002_b.jpg"), 1);
    }

    // The plain upload has no session to be staged under, so it fails with an error. The session
    // photo is queued quietly instead and can go out once credentials exist.
    void credentialsMissing()
    {
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "", "");
        auto uploader = makeUploader();
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        QSignalSpy counts(uploader.get(), &S3Uploader::pendingCountChanged);
        uploader->uploadFile(photo("x.jpg", "x"));
        // Checked without waiting, as the missing credentials are reported inside the call.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Missing AWS credentials"));
        QVERIFY(!QFileInfo::exists(appDir() + "/pending_uploads"));
        uploader->uploadSessionPhoto(photo("y.jpg", "y"), kHwid, 2, "S", 1);
        QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toInt() == 1);
        // The count is still the one from the plain upload, so staging the session photo raised no
        // error of its own.
        QCOMPARE(errors.count(), 1);
        QVERIFY(QFileInfo::exists(appDir() + "/pending_uploads/" + kHwid + "/2/S/y.jpg"));
    }

    void savedCredentialsWinAndStayPrivate()
    {
        if (!s3rverUp())
            QSKIP("s3rver is not running on loopback (scripts/services/s3rver.sh start)");
        // The key file has the right endpoint but wrong keys, so the upload at the end can succeed
        // only with the saved pair.
        writeKeyJson(keyJson(), s3rverUrl(), "WRONGKEY", "WRONGSECRET");
        auto uploader = makeUploader();
        QVERIFY(uploader->saveCredentials("S3RVER", "S3RVER"));
        const QString saved = appDir() + "/aws_key.json";
        // Readable and writable by the booth's user only.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(saved) & others, QFile::Permissions());
        QVERIFY(QFile::permissions(saved).testFlag(QFile::ReadOwner));
        QCOMPARE(uploader->getAccessKey(), QStringLiteral("S3RVER"));
        // The getter returns empty text although a secret is stored, so the value is not handed
        // back to callers.
        QCOMPARE(uploader->getSecretKey(), QString());
        // An empty secret keeps the stored one.
        QVERIFY(uploader->saveCredentials("S3RVER", ""));
        // The file is read directly, since the getter would be empty whether or not the secret was
        // kept.
        QCOMPARE(QJsonDocument::fromJson(readFile(saved)).object().value("secretKey").toString(),
                 QStringLiteral("S3RVER"));
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        uploader->uploadFile(photo("cred.jpg", "c"));
        QVERIFY(finished.wait(10000));
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains("S3RVER\"") && !line.contains("WRONGSECRET"), qPrintable(line));
    }

    // Feeds parent references and absolute paths in as identifier, session and key. Staged copies
    // have to stay under pending_uploads, and a forged record must not make the uploader send a
    // file from elsewhere.
    void hostileKeySegmentsStayInside()
    {
        LoopbackHttpServer server;
        // With nothing listening, the uploads fail at the network level, which is the path that
        // stages a file and derives its folder from the key.
        writeKeyJson(keyJson(), QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::closedPort()),
                     "A", "S");
        auto uploader = makeUploader();
        QSignalSpy errors(uploader.get(), &S3Uploader::uploadError);
        // Offline staging with hostile identity and session segments.
        uploader->setSimulateOffline(true);
        uploader->uploadSessionPhoto(photo("h1.jpg", "1"), "../../x", 4, "../../../escape", 1);
        uploader->uploadSessionPhoto(photo("h2.jpg", "2"), "..", 4, "/abs/olute", 2);
        uploader->setSimulateOffline(false);
        // Network failure staging reads its context from a hostile key.
        uploader->uploadFileWithPath(photo("h3.jpg", "3"), "../../../up/../x/y.jpg");
        uploader->uploadFileWithPath(photo("h4.jpg", "4"), "/etc/passwd");
        // Two staging notices, then two more from the retried copies.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2 + 2, 15000);
        // A copy that climbed out of its folder would show up elsewhere in the temporary
        // directory, so apart from the originals and the key file everything found must lie in the
        // staging tree.
        const QString root = m_dir->path();
        for (const QString &file : filesUnder(root)) {
            if (file.startsWith(root + "/event/Originals/"))
                continue;
            if (file == keyJson())
                continue;
            QVERIFY2(file.startsWith(appDir() + "/pending_uploads/"), qPrintable(file));
        }
        // A record naming a file outside its folder is never sent.
        const QString folder = appDir() + "/pending_uploads/H/1/S";
        // The four parent steps lead from S through 1, H and pending_uploads to the app folder, so
        // the first name points at the real key file. The other names the parent folder itself.
        writeFile(folder + "/meta.json",
                  "{\"eventId\":1,\"files\":{\"../../../../key.json\":\"k\",\"..\":\"k2\"},"
                  "\"hwid\":\"H\",\"sessionId\":\"S\"}");
        server.clear();
        // The uploader from above is still in use, so its next pass has to pick up the new
        // endpoint from the file.
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        uploader->retryPendingSessions();
        // These are the four photos h1 to h4, still staged from before; the two forged entries
        // must not add to them.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 10000);
        QTest::qWait(300);
        for (const auto &request : server.requests())
            QVERIFY2(!request.target.endsWith("/k") && !request.target.endsWith("/k2"),
                     request.target.constData());
        // A staged copy is deleted after its upload, so the key file still being there shows it
        // was not treated as one.
        QVERIFY(QFileInfo::exists(keyJson()));
    }

    // N staged uploads, a simulated outage and a restart: every file arrives,
    // each exactly once, and the pending trees end up empty.
    void outageAndRestartDeliverEverythingOnce()
    {
        static constexpr int kFiles = 24;
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        const QString raw = m_dir->path() + "/event/Originals";
        QHash<QString, QByteArray> expected;
        {
            // The inner scope destroys this uploader while it is offline, so whatever the next one
            // sends must come from disk.
            auto uploader = makeUploader();
            uploader->setSimulateOffline(true);
            for (int i = 1; i <= kFiles; ++i) {
                const QString name = QStringLiteral("s_%1.jpg").arg(i);
                // Sizes run from 2001 to 2024 bytes with random content, so a body stored under
                // the wrong key cannot match by chance.
                const QByteArray bytes = randomBytes(2000 + i);
                const QString session = QStringLiteral("sess_%1").arg(i % 3);
                // Odd files are staged below the event folder and even ones below the app folder.
                // As sessions repeat every three files, each session has copies in both trees.
                uploader->setCurrentEventRawPath(i % 2 ? raw : QString());
                uploader->uploadSessionPhoto(photo(name, bytes), kHwid, 9, session, i);
                // Remembers what each key must contain. File 4, for example, belongs to sess_1 and
                // gets the number 004.
                expected.insert(QStringLiteral("%1/9/%2/photos/%3_%4")
                                    .arg(kHwid, session)
                                    .arg(i, 3, 10, QLatin1Char('0'))
                                    .arg(name),
                                bytes);
            }
            // The count covers both staging trees and is already complete here, so no wait is
            // needed.
            QCOMPARE(uploader->pendingCountForEvent(kHwid, 9), kFiles);
            QCOMPARE(server.requests().size(), 0);
        } // the program stops while offline
        auto restarted = makeUploader();
        QSignalSpy finished(restarted.get(), &S3Uploader::uploadFinished);
        QSignalSpy counts(restarted.get(), &S3Uploader::pendingCountChanged);
        // The start-up pass (5 s) sends everything.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), kFiles, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!counts.isEmpty() && counts.last().first().toInt() == 0, 10000);
        const QHash<QString, int> puts = putCounts(server);
        int arrivedOnce = 0;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            arrivedOnce += puts.value(it.key()) == 1 ? 1 : 0;
        qInfo("Reliability: %d of %d staged uploads arrived exactly once after the outage and "
              "restart",
              arrivedOnce, kFiles);
        QCOMPARE(arrivedOnce, kFiles);
        // Comparing the total as well rules out requests for keys that were not expected at all.
        QCOMPARE(server.requests().size(), kFiles);
        for (const auto &request : server.requests()) {
            const QString key = QUrl::fromPercentEncoding(request.target).section('/', 2);
            // An unknown key looks up as empty, so a request outside the expected set would fail
            // here too.
            QCOMPARE(request.body, expected.value(key));
        }
        QCOMPARE(restarted->pendingCountForEvent(kHwid, 9), 0);
        QVERIFY(!QFileInfo::exists(raw + "/pending/sess_1"));
    }

    // The states a kill can leave a staging folder in, set up by hand: a copy
    // still under its temporary name that the record names is complete and is
    // sent; one the record does not name is unfinished and is never sent; a
    // record replacement cut short before its rename (the saver's temporary
    // beside meta.json) is neither pending nor kept once the folder is sent.
    void interruptedStagingStates()
    {
        LoopbackHttpServer server;
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        const QString folder = appDir() + "/pending_uploads/" + kHwid + "/4/S";
        // Names two files, named.jpg and placed.jpg. The third copy in the folder, unnamed.jpg, is
        // deliberately missing from it.
        const QByteArray record = "{\"eventId\":4,\"files\":{\"named.jpg\":\"" + kHwid.toUtf8()
                                  + "/4/S/photos/001_named.jpg\",\"placed.jpg\":\"" + kHwid.toUtf8()
                                  + "/4/S/photos/002_placed.jpg\"},\"hwid\":\"" + kHwid.toUtf8()
                                  + "\",\"sessionId\":\"S\"}";
        writeFile(folder + "/named.jpg.part", "COMPLETE");
        // A copy already in place beside a stale temporary of the same name.
        writeFile(folder + "/placed.jpg", "PLACED");
        writeFile(folder + "/placed.jpg.part", "STALE");
        // Its staging was cut off before the record was updated, so there is no key for it and no
        // proof that the copy is whole.
        writeFile(folder + "/unnamed.jpg.part", "HALF");
        writeFile(folder + "/meta.json", record);
        writeFile(folder + "/meta.json.qCoJAV", record);
        auto uploader = makeUploader();
        // Only the copy in place counts; temporaries and cut records never do.
        QCOMPARE(uploader->pendingCountForEvent(kHwid, 4), 1);
        QSignalSpy finished(uploader.get(), &S3Uploader::uploadFinished);
        QSignalSpy counts(uploader.get(), &S3Uploader::pendingCountChanged);
        uploader->retryPendingSessions();
        // The restart's pass (before any upload): the stale temporary is gone,
        // the complete named one took its real name.
        QVERIFY(!QFileInfo::exists(folder + "/placed.jpg.part"));
        QVERIFY(QFileInfo::exists(folder + "/placed.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QStringList bodies;
        // The arrival order is not fixed, so the bodies are sorted before the comparison. The
        // absence of STALE and HALF shows that neither leftover was sent.
        for (const auto &request : server.requests())
            bodies << QString::fromLatin1(request.body);
        bodies.sort();
        QCOMPARE(bodies, QStringList({"COMPLETE", "PLACED"}));
        // The whole folder has to go, including the unfinished copy and the cut record; either one
        // left behind would keep it from being removed.
        QTRY_VERIFY2(!QFileInfo::exists(folder), qPrintable(filesUnder(folder).join(", ")));
        QTRY_VERIFY(!counts.isEmpty());
        QCOMPARE(counts.last().first().toInt(), 0);
    }

    // The program is killed at different moments of a staging; after each
    // restart every staging that finished is uploaded exactly once, intact,
    // nothing half-copied is ever sent, and nothing stays pending.
    void killDuringStagingLosesNothing_data()
    {
        QTest::addColumn<int>("delayUs");
        // The delays are in microseconds and the row names in milliseconds, so 25000 appears as 25
        // ms. Different delays aim at different points of the seventh staging.
        for (int delay : {0, 10000, 20000, 25000, 30000, 40000, 80000})
            QTest::newRow(qPrintable(QStringLiteral("kill %1 ms after start").arg(delay / 1000)))
                << delay;
    }
    void killDuringStagingLosesNothing()
    {
        QFETCH(int, delayUs);
        // Small files first, then large ones so that a kill can land in a copy.
        static constexpr int kFiles = 8;
        // Files 1 to 6 have about 200 KB and must be staged before the kill. The seventh has about
        // 24 MB, so copying it takes long enough to be interrupted.
        static constexpr int kKillAt = 7;
        // Static, so the rows share one set of random source files instead of writing about 49 MB
        // again for each delay.
        static QTemporaryDir sourceDir;
        static QHash<QString, QByteArray> bytesByName;
        const QString sources = sourceDir.path();
        if (bytesByName.isEmpty()) {
            for (int i = 1; i <= kFiles; ++i) {
                const QString name = QStringLiteral("shot_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
                const QByteArray bytes = randomBytes(i < kKillAt ? 200000 + i : 24000000 + i);
                writeFile(sources + "/" + name, bytes);
                bytesByName.insert(name, bytes);
            }
        }
        QProcess child;
        // Starts this same program; main() sees the first argument and runs stageChild instead of
        // the tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--stage-child", appDir(), sources, QString::number(kFiles)});
        QVERIFY(child.waitForStarted());
        QStringList staged;
        bool killed = false;
        const QByteArray killMark =
            QStringLiteral("begin shot_%1.jpg").arg(kKillAt, 3, 10, QLatin1Char('0')).toUtf8();
        while (!killed && child.state() == QProcess::Running) {
            child.waitForReadyRead(5000);
            // One read can deliver several lines, so all complete ones are handled before waiting
            // again.
            while (!killed && child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line == killMark) {
                    // The child goes on staging during this pause, so the delay decides how far
                    // the seventh file has got. SIGKILL cannot be caught, which leaves the child
                    // no chance to clean up.
                    QThread::usleep(ulong(delayUs));
                    ::kill(pid_t(child.processId()), SIGKILL);
                    killed = true;
                } else if (line.startsWith("staged ")) {
                    // Seven characters are the length of the word staged and its space, which
                    // leaves just the file name.
                    staged << QString::fromUtf8(line.mid(7));
                }
            }
        }
        child.waitForFinished(5000);
        QVERIFY(killed);
        // The loop stops at the begin line of file 7, so exactly six finished stagings have been
        // read, even if the seventh completed during the pause.
        QCOMPARE(staged.size(), kKillAt - 1);
        const QStringList leftBehind = filesUnder(appDir());
        // Used only in the report below. Whether a temporary copy remains depends on timing, so it
        // is not checked.
        const int partial =
            int(std::count_if(leftBehind.cbegin(), leftBehind.cend(),
                              [](const QString &f) { return f.endsWith(".part"); }));

        LoopbackHttpServer server;
        // The child ran with the default key file; it is pointed at the recording server before
        // the restarted uploader is created.
        writeKeyJson(keyJson(), server.baseUrl(), "A", "S");
        auto restarted = makeUploader();
        QSignalSpy finished(restarted.get(), &S3Uploader::uploadFinished);
        QSignalSpy counts(restarted.get(), &S3Uploader::pendingCountChanged);
        restarted->retryPendingSessions(); // what the start-up pass does
        // At least six, not exactly: the seventh file may have been staged in full before the kill
        // and is then sent as well.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= staged.size(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !counts.isEmpty() && counts.last().first().toInt() == 0,
            qPrintable("left pending: " + filesUnder(restarted->pendingRoot()).join(", ")), 10000);
        // Leaves time for a late second upload to arrive, so that the count of one per file means
        // something.
        QTest::qWait(200);
        QHash<QString, int> perName;
        for (const auto &request : server.requests()) {
            // Turns a target back into a source name: the last segment 007_shot_007.jpg loses
            // everything up to its first underscore and becomes shot_007.jpg.
            const QString name =
                QUrl::fromPercentEncoding(request.target).section('/', -1).section('_', 1);
            ++perName[name];
            QCOMPARE(request.body, bytesByName.value(name)); // never a partial copy
        }
        qInfo("Crash during staging: %d stagings reported before the kill (%d copy under its "
              "temporary name), %d distinct files uploaded after the restart, %d uploads",
              int(staged.size()), partial, int(perName.size()), int(server.requests().size()));
        // Files reported as staged must have arrived exactly once. The next loop applies the same
        // limit to an unreported seventh file if it was sent.
        for (const QString &name : qAsConst(staged))
            QCOMPARE(perName.value(name), 1);
        for (auto it = perName.cbegin(); it != perName.cend(); ++it)
            QCOMPARE(it.value(), 1);
        // Event 3 is the number the child stages under.
        QCOMPARE(restarted->pendingCountForEvent(kHwid, 3), 0);
    }
};

// Written by hand instead of using a Qt Test macro, because the child mode has to be recognised
// before Qt Test parses the arguments.
int main(int argc, char *argv[])
{
    // Five arguments are the program name, the switch, the app folder, the source folder and the
    // file count, as passed by the kill test.
    if (argc == 5 && std::strcmp(argv[1], "--stage-child") == 0) {
        QCoreApplication app(argc, argv);
        return stageChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestS3Uploader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_s3uploader.moc"
