// LayoutsService's layout and hole-punch operations against a real database and
// event folders: uploads, listing, refusals, selection with auto-cut,
// re-processing and a whole hole-punch session with its preview provider.
#include "../events/eventtestfixture.h"
#include "faultpoint.h"
#include "holepunchimageprovider.h"
#include "layoutmetadata.h"
#include "layoutsservice.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>

namespace {

// The panel starts a quarter of the way in from the left and the top, and is half as wide and a
// third as high as the frame: for 1200 x 1800 it covers x 300 to 899 and y 450 to 1049. The tests
// tap at (0.5, 0.4), which is pixel (600, 720) there, so changing these fractions can move the
// panel away from the taps.
QImage frame(const QSize &size, bool withHole, QRgb colour = qRgb(240, 240, 240))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    // Source mode writes the transparent colour itself, alpha included. With the default mode,
    // painting a transparent colour over the fill would change nothing and the frame would have no
    // hole.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // A coloured panel that the hole-punch tests tap on.
    const QRect panel(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 3);
    painter.fillRect(panel, withHole ? QColor(Qt::transparent) : QColor(30, 120, 200));
    return image;
}

// A PNG that declares a picture of the given size and carries almost no
// pixel data: its header is all a size check may read.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // PNG stores its numbers with the highest byte first, whatever the machine's own order: 9000
    // is 0x2328 and becomes 00 00 23 28.
    auto be32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(value >> (24 - 8 * i));
        return bytes;
    };
    // A chunk is its length, its type, its data and a checksum. The length counts the data alone,
    // while the checksum covers type and data but not the length, which is why both are joined in
    // `body` first.
    auto chunk = [&be32](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : body) {
            // The cast keeps bytes above 0x7F from being sign-extended, which would flip the upper
            // 24 bits of the checksum as well.
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return be32(quint32(data.size())) + body + be32(~crc);
    };
    // The byte counts are passed because these literals contain zero bytes; without a count
    // QByteArray would stop at the first one and the chunk would come out too short.
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
           + chunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\0\0\0", 5))
           + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
           + chunk("IEND", QByteArray());
}

// A frame with `windows` transparent windows one above the other.
QImage framedWindows(int windows)
{
    QImage image(QSize(600, 1800), QImage::Format_ARGB32);
    image.fill(qRgb(30, 90, 160));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // One window gives a height of 900, at y 80 to 979. Two give 600 each, at y 80 to 679 and 740
    // to 1339, with an opaque bar of 60 rows between them that keeps them separate slots. Up to
    // four windows fit; a fifth would run past the lower edge.
    const int height = 1800 / (windows + 1);
    for (int w = 0; w < windows; ++w)
        painter.fillRect(QRect(100, 80 + w * (height + 60), 400, height), Qt::transparent);
    return image;
}

// Child mode: one program run that uploads a frame and is stopped at the armed fault point.
// LAYOUTS_UPLOAD_CHILD holds the database path, the event id and the picture, '|'-separated.
int uploadChild()
{
    // The exit code tells the parent test how far the run came: 2 for bad arguments or a database
    // that does not open, 3 for a refused upload, 4 for a run that passed the fault point. The
    // parent accepts only FaultPoint::kExitCode, so these values must stay different from it.
    const QStringList args = qEnvironmentVariable("LAYOUTS_UPLOAD_CHILD").split('|');
    DatabaseManager db(QStringLiteral("upload_child"));
    // The count is tested first because at(0) needs an element to read. A path that itself
    // contains '|' splits into more than three parts and ends here too.
    if (args.size() != 3 || !db.initialize(args.at(0)))
        return 2;
    LayoutsService service(&db);
    if (!service.uploadLayout(args.at(1).toInt(), args.at(2)))
        return 3;
    return 4; // the fault point was not reached
}

// An event row with its folders, as event creation leaves them.
int createEvent(DatabaseManager *db, const QString &name)
{
    // Returns the new row's id, or -1 when a folder cannot be made. The folders come before the
    // row, so a failure here leaves no event behind; callers test for an id above 0.
    const QString folder = AppPaths::instance().eventDir(name);
    for (const char *sub : {"Originals", "Final", "Layouts"}) {
        if (!QDir().mkpath(QDir(folder).filePath(QLatin1String(sub))))
            return -1;
    }
    EventData event;
    event.name = name;
    // The stored paths, not the name, tie the row to its folders. The rename test depends on this,
    // and the tests for rows without a raw path skip this helper for the same reason.
    event.rawPath = QDir(folder).filePath(QStringLiteral("Originals"));
    event.finalPath = QDir(folder).filePath(QStringLiteral("Final"));
    return db->createEvent(event);
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and again for each row of a
// _data function, so each run begins with a new database, service and "Party" event. Most service
// calls only start work: a test creates its QSignalSpy first, makes the call, then waits for the
// signal while the event loop runs.
class TestLayoutsService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uploadListSelect();
    void uploadFailures();
    void oversizedFrameRefusedUndecoded_data();
    void oversizedFrameRefusedUndecoded();
    void renamedEventKeepsItsFrames_data();
    void renamedEventKeepsItsFrames();
    void eventWithoutRawPathListsItsUploads();
    void uploadStoppedBetweenStepsFinishedAtStart_data();
    void uploadStoppedBetweenStepsFinishedAtStart();
    void refusals();
    void reprocessForPrinterChange();
    void reprocessForThePrinterOfTheRun_data();
    void reprocessForThePrinterOfTheRun();
    void reprocessAllWithoutLayouts();
    void holePunchSession();
    void holePunchErrors();

private:
    // Built from the name the event was created with. It stays the right folder after the event is
    // renamed, since the folder does not follow the name.
    QString layoutsDir() const { return AppPaths::instance().layoutsDir(QStringLiteral("Party")); }
    // A place outside the event's folder for pictures that are still to be uploaded, and for files
    // the service must refuse to touch as layouts of the event.
    QString incoming(const QString &name) const { return m_fixture.tempPath(name); }

    EventTestFixture m_fixture;
    std::unique_ptr<LayoutsService> m_manager;
    std::unique_ptr<HolePunchImageProvider> m_provider;
    int m_eventId = 0;
};

void TestLayoutsService::init()
{
    QVERIFY(m_fixture.setUp());
    m_manager = std::make_unique<LayoutsService>(m_fixture.db());
    m_provider = std::make_unique<HolePunchImageProvider>();
    // The service gets a plain pointer and the test keeps ownership, so the provider has to live
    // until the service is gone.
    m_manager->setHolePunchImageProvider(m_provider.get());
    m_eventId = createEvent(m_fixture.db(), "Party");
    QVERIFY(m_eventId > 0);
    QVERIFY(QFileInfo(layoutsDir()).isDir());
}

void TestLayoutsService::cleanup()
{
    // The service goes first because it holds pointers to both the provider and the fixture's
    // database.
    m_manager.reset();
    m_provider.reset();
    m_fixture.tearDown();
}

void TestLayoutsService::uploadListSelect()
{
    // The extra dot in the name checks that only the last suffix is exchanged for the side file:
    // strip.summer.png belongs with strip.summer.json, not strip.json.
    QVERIFY(frame(QSize(600, 1800), true).save(incoming("strip.summer.png")));
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    QSignalSpy errors(m_manager.get(), &LayoutsService::error);
    QSignalSpy warnings(m_manager.get(), &LayoutsService::layoutLowResolutionWarning);
    // A true result means the upload was accepted, not that it is finished; the picture is
    // processed afterwards and layoutUploaded reports the end.
    QVERIFY(m_manager->uploadLayout(m_eventId, AppPaths::toFileUrl(incoming("strip.summer.png"))));
    QVERIFY(uploaded.wait(10000));
    QCOMPARE(uploaded.first().first().toInt(), m_eventId);
    // The `error` signal carries success messages as well, so an emission of it does not by itself
    // mean a failure.
    QCOMPARE(errors.last().first().toString(),
             QStringLiteral("Layout uploaded and processed successfully!"));
    QCOMPARE(warnings.size(), 0);

    const QString png = layoutsDir() + "/strip.summer.png";
    QVERIFY(QFile::exists(layoutsDir() + "/strip.summer.json"));
    const QVariantList list = m_manager->getLayouts(m_eventId);
    QCOMPARE(list.size(), 1);
    const QString url = list.first().toMap().value("path").toString();
    // Listed paths are file URLs, while the service's calls accept both URLs and plain paths, as
    // the tests here use either.
    QCOMPARE(url, AppPaths::toFileUrl(png));

    QSignalSpy ready(m_manager.get(), &LayoutsService::layoutsReady);
    QSignalSpy cloudWanted(m_manager.get(), &LayoutsService::cloudLayoutsWanted);
    m_manager->requestLayouts(m_eventId);
    QCOMPARE(cloudWanted.size(), 1); // asked at once, beside the local listing
    QCOMPARE(cloudWanted.first().first().toInt(), m_eventId);
    QVERIFY(ready.wait(120000));
    QCOMPARE(ready.first().at(1).toList().size(), 1);

    // Listings asked in a burst answer in the order asked: the one asked after
    // a change is the last to arrive, so a page never ends on a stale list.
    ready.clear();
    QVERIFY(frame(QSize(591, 1772), true).save(layoutsDir() + "/second.png"));
    // These six listings may or may not still see second.png, depending on when each one reads the
    // folder, so only the last answer is checked for content. The total of seven also shows that
    // requests are answered one by one and not merged.
    for (int i = 0; i < 6; ++i)
        m_manager->requestLayouts(m_eventId);
    QVERIFY(QFile::remove(layoutsDir() + "/second.png"));
    m_manager->requestLayouts(m_eventId);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 7, 10000);
    QCOMPARE(ready.last().at(1).toList().size(), 1);

    // The upload was 600 pixels wide; the stored picture has been re-sized to 591 x 1772, so this
    // reads the processed frame and not the source.
    QCOMPARE(m_manager->getLayoutWidth(url), 591);
    QCOMPARE(m_manager->getLayoutSlotCount(url), 1);
    QCOMPARE(m_manager->getPaperSizeFromLayout(url), QStringLiteral("2x6"));
    // The stored row is announced: the event list is read again, then the update.
    QStringList announced;
    // Both lambdas write to a local list by reference while the receiver, the test object, lives
    // on. The connections end when cleanup() destroys the service, so nothing may emit these
    // signals between the end of this function and that point.
    connect(m_manager.get(), &LayoutsService::eventRowsChanged, this,
            [&announced] { announced << "rows"; });
    connect(m_manager.get(), &LayoutsService::eventUpdated, this,
            [&announced](int id) { announced << "updated " + QString::number(id); });
    QVERIFY(m_manager->updateEventLayout(m_eventId, url));
    const EventData event = m_fixture.db()->getEvent(m_eventId);
    QCOMPARE(event.selectedLayout, url);
    QVERIFY(event.autoCut); // a 2x6 strip is cut at printers outside the QW410 family
    QCOMPARE(announced, (QStringList{"rows", "updated " + QString::number(m_eventId)}));
    // An unknown event id is refused and announces nothing, so the list still has the two entries
    // of the successful update.
    QVERIFY(!m_manager->updateEventLayout(4242, url));
    QCOMPARE(announced.size(), 2);
}

void TestLayoutsService::renamedEventKeepsItsFrames_data()
{
    QTest::addColumn<bool>("nameTaken"); // another event already has the new name
    QTest::newRow("new name") << false;
    QTest::newRow("name of another event") << true;
}

void TestLayoutsService::renamedEventKeepsItsFrames()
{
    // Frames uploaded after a rename land where the event's list reads them,
    // and never in the folder of another event that has the new name.
    QFETCH(bool, nameTaken);
    int otherId = 0;
    if (nameTaken) {
        // This event has a real folder called "Gala". An upload that looked up its folder by the
        // current name would put the frame there, and the last check would find it.
        otherId = createEvent(m_fixture.db(), "Gala");
        QVERIFY(otherId > 0);
    }
    EventData renamed = m_fixture.db()->getEvent(m_eventId);
    renamed.name = QStringLiteral("Gala"); // a rename keeps the row's folders
    QVERIFY(m_fixture.db()->updateEvent(renamed));
    QVERIFY(frame(QSize(600, 1800), true).save(incoming("after.png")));
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    QVERIFY(m_manager->uploadLayout(m_eventId, incoming("after.png")));
    QVERIFY(uploaded.wait(10000));
    const QVariantList list = m_manager->getLayouts(m_eventId);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().toMap().value("path").toString(),
             AppPaths::toFileUrl(layoutsDir() + "/after.png"));
    if (nameTaken)
        QCOMPARE(m_manager->getLayouts(otherId).size(), 0);
}

void TestLayoutsService::eventWithoutRawPathListsItsUploads()
{
    // A row made before raw_path existed: what is uploaded for it is listed, re-listed and
    // re-processed from the same folder.
    EventData old;
    old.name = QStringLiteral("Early");
    // The database is called directly instead of the createEvent() helper, so the row has no paths
    // and the test makes no folders for it. The service then has to derive the folder from the
    // event's name.
    const int eventId = m_fixture.db()->createEvent(old);
    QVERIFY(eventId > 0);
    QVERIFY(m_fixture.db()->getEvent(eventId).rawPath.isEmpty());
    QVERIFY(frame(QSize(600, 1800), true).save(incoming("early.png")));
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    QVERIFY(m_manager->uploadLayout(eventId, incoming("early.png")));
    QVERIFY(uploaded.wait(10000));

    const QString png = AppPaths::instance().layoutsDir(QStringLiteral("Early")) + "/early.png";
    const QVariantList list = m_manager->getLayouts(eventId);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().toMap().value("path").toString(), AppPaths::toFileUrl(png));
    QSignalSpy ready(m_manager.get(), &LayoutsService::layoutsReady);
    m_manager->requestLayouts(eventId);
    QVERIFY(ready.wait(120000));
    QCOMPARE(ready.first().at(1).toList().size(), 1);
    QSignalSpy normalised(m_manager.get(), &LayoutsService::eventLayoutNormalised);
    m_manager->reprocessLayoutForEvent(eventId);
    QVERIFY(normalised.wait(10000));
    // The second argument is the number of frames that were normalised; 1 means the run found the
    // uploaded frame in the folder used for the listing.
    QCOMPARE(normalised.first().at(1).toInt(), 1);
}

void TestLayoutsService::uploadStoppedBetweenStepsFinishedAtStart_data()
{
    QTest::addColumn<bool>("withRawPath");
    QTest::newRow("event with raw_path") << true;
    QTest::newRow("event without raw_path") << false;
}

void TestLayoutsService::uploadStoppedBetweenStepsFinishedAtStart()
{
    // A 1-window frame is replaced by a 2-window one of the same name, and the program stops
    // after the new picture is in place but before its side file is written. The next start
    // writes the side file for the new picture and clears the mark.
    QFETCH(bool, withRawPath);
    int eventId = m_eventId;
    QString layouts = layoutsDir();
    if (!withRawPath) {
        EventData old;
        old.name = QStringLiteral("Early");
        eventId = m_fixture.db()->createEvent(old);
        QVERIFY(eventId > 0);
        QVERIFY(m_fixture.db()->getEvent(eventId).rawPath.isEmpty());
        layouts = AppPaths::instance().layoutsDir(old.name);
    }
    // The two pictures need the same file name for the second upload to replace the first, so each
    // gets a folder of its own.
    QVERIFY(QDir().mkpath(m_fixture.tempPath("one")) && QDir().mkpath(m_fixture.tempPath("two")));
    QVERIFY(framedWindows(1).save(m_fixture.tempPath("one/frame.png")));
    QVERIFY(framedWindows(2).save(m_fixture.tempPath("two/frame.png")));
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    QVERIFY(m_manager->uploadLayout(eventId, m_fixture.tempPath("one/frame.png")));
    QVERIFY(uploaded.wait(10000));
    const QString png = layouts + "/frame.png";
    QCOMPARE(m_manager->getLayoutSlotCount(png), 1);

    // The child is this same test program. main() sees the variable and runs uploadChild() instead
    // of the tests, against the fixture's database file and the event made above.
    QProcess child;
    // Starting from the current environment lets the child keep the settings this process runs
    // with; only the three values below are added or replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LAYOUTS_UPLOAD_CHILD",
                       QStringList{m_fixture.tempPath("photobooth.db"), QString::number(eventId),
                                   m_fixture.tempPath("two/frame.png")}
                           .join('|'));
    environment.insert("BOOTH_FAULT_POINT", "layout-upload-stored");
    environment.insert("QT_LOGGING_RULES", "*.debug=false");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // Ending with this code proves the run stopped at the armed point. A refused upload, a
    // database error or a completed run would give 3, 2 or 4.
    QCOMPARE(child.exitCode(), FaultPoint::kExitCode);
    // Stopped between the steps: the new picture beside the old picture's side file.
    QCOMPARE(QImage(png).size(), QSize(600, 1800));
    // The slot count comes from the side file, so it still says 1 although the picture now has two
    // windows. The mark in .pending is what lets the next start find this mismatch.
    QCOMPARE(m_manager->getLayoutSlotCount(png), 1);
    QVERIFY(QFileInfo::exists(layouts + "/.pending/frame.png"));

    // The next start.
    m_manager = std::make_unique<LayoutsService>(m_fixture.db());
    QSignalSpy finished(m_manager.get(), &LayoutsService::layoutUploaded);
    m_manager->finishInterruptedLayoutWork();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toInt(), eventId);
    QCOMPARE(m_manager->getLayoutSlotCount(png), 2);
    // The whole .pending folder has to be gone, not only the mark in it. The single listed layout
    // below shows that the upload replaced the old frame and did not add one.
    QVERIFY(!QFileInfo::exists(layouts + "/.pending"));
    QCOMPARE(m_manager->getLayouts(eventId).size(), 1);
}

void TestLayoutsService::oversizedFrameRefusedUndecoded_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // This has the 2:3 shape of an accepted portrait frame, so its size alone is the reason to
    // refuse it.
    QTest::newRow("9000 x 13500") << 9000 << 13500;
    // 6000 x 10001 is 60,006,000 pixels; one row less would be exactly 60 million.
    QTest::newRow("just above 60 MP") << 6000 << 10001;
    QTest::newRow("20000 x 20000") << 20000 << 20000;
}

void TestLayoutsService::oversizedFrameRefusedUndecoded()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFile file(incoming("huge.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngHeaderOnly(quint32(width), quint32(height)));
    file.close();
    QImageReader reader(file.fileName());
    // Without this check a broken header would also make the upload fail, and the test could pass
    // for the wrong reason.
    QCOMPARE(reader.size(), QSize(width, height)); // the header is readable

    QSignalSpy errors(m_manager.get(), &LayoutsService::error);
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    QVERIFY(!m_manager->uploadLayout(m_eventId, incoming("huge.png")));
    QVERIFY2(errors.last().first().toString().startsWith("Layout image is too large"),
             qPrintable(errors.last().first().toString()));
    QVERIFY(!QFile::exists(layoutsDir() + "/huge.png"));
    // The refusal is immediate, but follow-up work would arrive through the event loop. Running it
    // briefly gives a stray upload or a second error the chance to show before the counts are
    // read.
    QTest::qWait(100);
    QCOMPARE(uploaded.size(), 0);
    QCOMPARE(errors.size(), 1);
}

void TestLayoutsService::uploadFailures()
{
    QSignalSpy errors(m_manager.get(), &LayoutsService::error);
    // The picture does not exist either, so the message also fixes the order of the checks: the
    // event is looked up before the file.
    QVERIFY(!m_manager->uploadLayout(9999, incoming("x.png")));
    QCOMPARE(errors.last().first().toString(), QStringLiteral("Event not found"));
    QVERIFY(!m_manager->uploadLayout(m_eventId, incoming("missing.png")));
    QVERIFY(errors.last().first().toString().startsWith("Source file not found: "));

    QVERIFY(frame(QSize(1000, 1000), true).save(incoming("square.png")));
    // The upload is accepted at first because the shape is judged during processing; the refusal
    // comes later through `error`. The spy already holds older messages, hence the polling on the
    // last one instead of a wait for any signal.
    QVERIFY(m_manager->uploadLayout(m_eventId, incoming("square.png")));
    QTRY_COMPARE_WITH_TIMEOUT(errors.last().first().toString(),
                              QStringLiteral("Thêm frame thất bại vì sai tỉ lệ FRAME."), 10000);

    QSignalSpy ready(m_manager.get(), &LayoutsService::layoutsReady);
    m_manager->requestLayouts(4242);
    QCOMPARE(ready.size(), 1); // answered at once for a missing event
    QVERIFY(ready.first().at(1).toList().isEmpty());
}

void TestLayoutsService::refusals()
{
    QVERIFY(frame(QSize(100, 100), true).save(layoutsDir() + "/a.png"));
    QVERIFY(frame(QSize(100, 100), true).save(incoming("outside.png")));
    QSignalSpy errors(m_manager.get(), &LayoutsService::error);
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);

    // A new name is a bare name without folders or suffix. The "b" further down gives b.png, while
    // this one would lead out of the layouts folder.
    QVERIFY(!m_manager->renameLayout(m_eventId, layoutsDir() + "/a.png", "../../b"));
    QVERIFY(errors.last().first().toString().startsWith("Invalid layout name"));
    QVERIFY(!m_manager->deleteLayout(m_eventId, incoming("outside.png")));
    QVERIFY(errors.last().first().toString().startsWith("Layout is not in this event"));
    // The text begins with the layouts folder, but once the ".." parts are resolved it names a.png
    // beside the event's folder. Comparing only the start of the path would let it through.
    QVERIFY(!m_manager->deleteLayout(m_eventId, layoutsDir() + "/../Layouts/../../a.png"));
    QVERIFY(QFile::exists(incoming("outside.png")));
    QCOMPARE(uploaded.size(), 0);

    QVERIFY(m_manager->renameLayout(m_eventId, AppPaths::toFileUrl(layoutsDir() + "/a.png"), "b"));
    QVERIFY(m_manager->deleteLayout(m_eventId, layoutsDir() + "/b.png"));
    // A successful rename and a successful delete each emit layoutUploaded before they return, so
    // no wait is needed; the refused calls above emitted nothing.
    QCOMPARE(uploaded.size(), 2);
}

void TestLayoutsService::reprocessForPrinterChange()
{
    // Without printer settings the run is for "300dpi" outside the QW410
    // family: a 5x10 cut layout (aspect 0.5) leaves the library.
    QVERIFY(frame(QSize(600, 1200), true).save(layoutsDir() + "/cut.png"));
    QVERIFY(frame(QSize(1200, 1800), true).save(layoutsDir() + "/portrait.png"));
    // The temporary QFile creates an empty side file and closes it at the end of the statement. It
    // is there to show that the side file moves to .unsupported together with its picture.
    QFile(layoutsDir() + "/cut.json").open(QIODevice::WriteOnly);
    const QString cutUrl = AppPaths::toFileUrl(layoutsDir() + "/cut.png");
    // Selecting the frame that is about to leave the library lets the end of the test check that
    // the event does not keep pointing to it.
    QVERIFY(m_manager->updateEventLayout(m_eventId, cutUrl));

    QSignalSpy done(m_manager.get(), &LayoutsService::eventLayoutNormalised);
    m_manager->reprocessLayoutForEvent(m_eventId);
    m_manager->reprocessLayoutForEvent(m_eventId); // a second trigger queues behind
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
    // Both runs count 1, for different folders: the first moves cut.png away and normalises
    // portrait.png, the second finds only portrait.png.
    QCOMPARE(done.at(0).at(1).toInt(), 1);
    QCOMPARE(done.at(1).at(1).toInt(), 1);

    QVERIFY(!QFile::exists(layoutsDir() + "/cut.png"));
    QVERIFY(QFile::exists(layoutsDir() + "/.unsupported/cut.png"));
    QVERIFY(QFile::exists(layoutsDir() + "/.unsupported/cut.json"));
    QCOMPARE(QImage(layoutsDir() + "/portrait.png").size(), QSize(1181, 1772));
    const EventData event = m_fixture.db()->getEvent(m_eventId);
    QVERIFY(event.selectedLayout.isEmpty());
    QVERIFY(!event.autoCut);
}

void TestLayoutsService::reprocessForThePrinterOfTheRun_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QSize>("normalised");

    // A 2:3 portrait frame is re-sized for the printer the source names when
    // the run starts, whatever it named before.
    QTest::newRow("600dpi") << "DS-RX1"
                            << "600dpi" << QSize(2362, 3543);
    QTest::newRow("a QW410") << "DP-QW410"
                             << "300dpi" << QSize(1200, 1800);
}

void TestLayoutsService::reprocessForThePrinterOfTheRun()
{
    QFETCH(QString, printer);
    QFETCH(QString, resolution);
    QFETCH(QSize, normalised);

    // The starting printer differs from both data rows, so a service that read the source when it
    // was set, and not when the run starts, would produce the wrong size. The source refers to
    // this local variable, so it must not be called after the test returns.
    LayoutsService::Printer current{QStringLiteral("DS-RX1"), QStringLiteral("300dpi")};
    m_manager->setPrinterSource([&current] { return current; });
    const QString png = layoutsDir() + "/portrait.png";
    QVERIFY(frame(QSize(1000, 1500), true).save(png));

    QSignalSpy done(m_manager.get(), &LayoutsService::eventLayoutNormalised);
    current = {printer, resolution};
    m_manager->reprocessLayoutForEvent(m_eventId);
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().at(0).toInt(), m_eventId);
    QCOMPARE(QImage(png).size(), normalised);
}

void TestLayoutsService::reprocessAllWithoutLayouts()
{
    m_manager->setListedEventsSource([this] { return QList<int>{m_eventId}; });
    QSignalSpy started(m_manager.get(), &LayoutsService::layoutReprocessStarted);
    QSignalSpy finished(m_manager.get(), &LayoutsService::layoutReprocessFinished);
    m_manager->reprocessAllLayouts();
    // The start is announced within the call and counts listed events, not frames: it says 1
    // although the event has no layouts. The finish counts frames, and is emitted later even when
    // there is nothing to process.
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first().toInt(), 1);
    QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().first().toInt(), 0);

    QVERIFY(frame(QSize(1200, 1800), true).save(layoutsDir() + "/one.png"));
    QSignalSpy progress(m_manager.get(), &LayoutsService::layoutReprocessProgress);
    m_manager->reprocessAllLayouts();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().first().toInt(), 1);
    // Progress is emitted once for each frame, with the file name as its third argument.
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().at(2).toString(), QStringLiteral("one.png"));
}

void TestLayoutsService::holePunchSession()
{
    // An opaque frame goes to the hole-punch editor instead of the library.
    QVERIFY(frame(QSize(1200, 1800), false).save(incoming("closed.png")));
    QSignalSpy needs(m_manager.get(), &LayoutsService::layoutNeedsHolePunch);
    QVERIFY(m_manager->uploadLayout(m_eventId, incoming("closed.png")));
    QVERIFY(needs.wait(10000));
    // This signal carries plain paths for the picture and for the side file that is to be written,
    // unlike the URLs in the listing.
    const QString png = needs.first().at(1).toString();
    QCOMPARE(png, layoutsDir() + "/closed.png");
    QCOMPARE(needs.first().at(2).toString(), layoutsDir() + "/closed.json");
    // Until a hole is punched the frame stays out of the list, although it already lies in the
    // layouts folder.
    QVERIFY(m_manager->getLayouts(m_eventId).isEmpty());

    QSignalSpy preview(m_manager.get(), &LayoutsService::holePunchPreviewUpdated);
    QVERIFY(m_manager->startHolePunchSession(AppPaths::toFileUrl(png)));
    QCOMPARE(preview.size(), 1);
    QSize size;
    // The provider ignores the requested 10 x 10 and returns the full picture, so a position on
    // the preview is a position in the frame.
    QCOMPARE(m_provider->requestImage("preview_1", &size, QSize(10, 10)).size(), QSize(1200, 1800));
    QVERIFY(m_manager->getHolePunchRegions().isEmpty());

    // The centre of the panel, as the editor sends it.
    QCOMPARE(m_manager->addHolePunchSeed(0.5, 0.4, 15), 1);
    QCOMPARE(preview.size(), 2);
    QCOMPARE(m_manager->getHolePunchRegions().size(), 1);
    const QImage shown = m_provider->requestImage("preview_2", &size, QSize());
    QCOMPARE(shown.pixel(600, 720), qRgba(235, 235, 238, 255)); // checkerboard in the hole

    QSignalSpy finished(m_manager.get(), &LayoutsService::holePunchCommitFinished);
    QSignalSpy uploaded(m_manager.get(), &LayoutsService::layoutUploaded);
    m_manager->commitHolePunchSession(m_eventId);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), png);
    // The third argument is the error message and is empty on success; the second is the picture
    // the session was opened for.
    QCOMPARE(finished.first().at(2).toString(), QString());
    QCOMPARE(uploaded.size(), 1);
    // A successful commit ends the session and drops its preview, after which the provider answers
    // any id with a 1 x 1 picture.
    QCOMPARE(m_provider->requestImage("x", &size, QSize()).size(), QSize(1, 1));

    LayoutMetadata meta;
    QVERIFY(LayoutMetadata::load(png, &meta));
    QCOMPARE(meta.slotCount(), 1);
    QCOMPARE(QSize(meta.width, meta.height), QSize(1181, 1772));
    QCOMPARE(m_manager->getLayouts(m_eventId).size(), 1);

    // The session is closed now.
    m_manager->commitHolePunchSession(m_eventId);
    QCOMPARE(finished.last().at(2).toString(), QStringLiteral("Chưa mở phiên đục lỗ nào."));
}

void TestLayoutsService::holePunchErrors()
{
    QSignalSpy errors(m_manager.get(), &LayoutsService::error);
    QCOMPARE(m_manager->addHolePunchSeed(0.5, 0.5, 15), -1);
    QCOMPARE(errors.last().first().toString(), QStringLiteral("Chưa mở phiên đục lỗ nào."));
    QVERIFY(!m_manager->startHolePunchSession(incoming("none.png")));
    QVERIFY(errors.last().first().toString().startsWith("Không thể mở ảnh để đục lỗ: "));

    // A frame with a real hole: the hole is region 1; a tap in it is refused.
    QVERIFY(frame(QSize(1200, 1800), true).save(incoming("open.png")));
    QVERIFY(m_manager->startHolePunchSession(incoming("open.png")));
    QCOMPARE(m_manager->getHolePunchRegions().size(), 1);
    QCOMPARE(m_manager->addHolePunchSeed(0.5, 0.4, 15), -1);
    QCOMPARE(errors.last().first().toString(), QStringLiteral("Điểm đã chọn đã trong suốt rồi."));
    // Beyond the last column and row seeds the edge pixel; at tolerance 100
    // the flood takes the whole frame and stops at 85 %.
    QCOMPARE(m_manager->addHolePunchSeed(1.5, 1.0, 100), -1);
    QCOMPARE(errors.last().first().toString(),
             QStringLiteral("Độ nhạy màu quá cao, vui lòng giảm bớt."));
    // The number of entries is checked before they are looked up: one existing region gives the
    // "at least two" message, while two entries with an unknown one give the "not found" message.
    QVERIFY(!m_manager->mergeHolePunchRegions({1}));
    QCOMPARE(errors.last().first().toString(), QStringLiteral("Cần chọn ít nhất 2 vùng để gộp."));
    QVERIFY(!m_manager->mergeHolePunchRegions({1, QStringLiteral("x")}));
    QCOMPARE(errors.last().first().toString(), QStringLiteral("Không tìm thấy vùng cần gộp."));
    QSignalSpy preview(m_manager.get(), &LayoutsService::holePunchPreviewUpdated);
    QVERIFY(m_manager->removeHolePunchRegion(1));
    // Removing the same region again fails and sends no preview, so the count below is 1. A reset
    // does send one, which makes it 2.
    QVERIFY(!m_manager->removeHolePunchRegion(1));
    QCOMPARE(preview.size(), 1);
    m_manager->resetHolePunchSession();
    QCOMPARE(preview.size(), 2);

    // A failed commit keeps the session and its pending path.
    QSignalSpy finished(m_manager.get(), &LayoutsService::holePunchCommitFinished);
    // Nothing is selected for punching after the removal and the reset, so the commit fails. That
    // result comes through the same signal as a success, with false, the unchanged path and the
    // reason.
    m_manager->commitHolePunchSession(m_eventId);
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toString(), incoming("open.png"));
    QCOMPARE(finished.first().at(2).toString(), QStringLiteral("Chưa chọn vùng nào để đục lỗ."));

    // Cancelling clears the preview just as a successful commit does.
    m_manager->cancelHolePunchSession();
    QSize size;
    QCOMPARE(m_provider->requestImage("x", &size, QSize()).size(), QSize(1, 1));
    // An error code without a text of its own gets the general message, so the user never sees the
    // raw code.
    QCOMPARE(LayoutsService::holePunchErrorMessage("whatever"),
             QStringLiteral("Đã có lỗi xảy ra, vui lòng thử lại."));
}

int main(int argc, char *argv[])
{
    // Both modes need the application object, so it is created before the choice between them.
    QGuiApplication app(argc, argv);
    // This has to come before qExec(): a child that went on to the tests would start children of
    // its own.
    if (qEnvironmentVariableIsSet("LAYOUTS_UPLOAD_CHILD"))
        return uploadChild();
    TestLayoutsService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_layoutsservice.moc"
