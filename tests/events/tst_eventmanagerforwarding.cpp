// The operations EventManager publishes for other subsystems keep their names
// and reach their service: called by name, as the UI documents and the bridge
// call them, they answer as the service does, and the service's signals come
// out of EventManager.
#include "eventmanager.h"
#include "eventtestfixture.h"
#include "printerconfig.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Calls EventManager's methods by name through Qt's meta-object system, so a method that is
// renamed, loses its invokable mark or changes a parameter type fails here at run time, where a
// direct C++ call would not show it. Spies on the manager then check that the answers come out as
// its own signals. The beauty and composition tests share one manager without a database and one
// small photo, both made in initTestCase. The others build their own fixture, manager and event.
// The last test changes only the printer configuration and waits for the layouts to follow.
class tst_EventManagerForwarding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void beautyPreviewByName();
    void beautyStripAndColourByName();
    void compositionAnswersComeFromTheManager();
    void layoutAnswersComeFromTheManager();
    void sessionMediaAnswersComeFromTheManager();
    void printerSettingChangeReprocesses_data();
    void printerSettingChangeReprocesses();

private:
    // Holds the sample photo for the whole run and is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_photo;
    EventManager *m_manager = nullptr;
};

void tst_EventManagerForwarding::initTestCase()
{
    // A single flat colour makes the sampled value predictable wherever it is read, and PNG is
    // lossless, so the colour survives saving.
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(205, 140, 115));
    m_photo = m_dir.filePath("shot.png");
    QVERIFY(photo.save(m_photo));
    // The database pointer is null, which is enough for the tests that work on image files or
    // empty requests.
    m_manager = new EventManager(nullptr, this);
}

void tst_EventManagerForwarding::beautyPreviewByName()
{
    // All five forms are reachable from the UI and each writes a preview.
    QSignalSpy spy(m_manager, &EventManager::beautyPreviewReady);
    const QStringList colours{"#cd8c73"};
    // invokeMethod matches the exact list of argument types and does not fill in default values
    // itself, so each shorter form has to be registered in the meta-object. The calls below add
    // one argument at a time.
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync", Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync", Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f), Q_ARG(QStringList, colours)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync", Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f), Q_ARG(QStringList, colours),
                                      Q_ARG(float, 0.4f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync", Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f), Q_ARG(QStringList, colours),
                                      Q_ARG(float, 0.4f), Q_ARG(float, 0.3f)));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyPreviewAsync", Q_ARG(QString, m_photo),
                                      Q_ARG(float, 0.5f), Q_ARG(QStringList, colours),
                                      Q_ARG(float, 0.4f), Q_ARG(float, 0.3f), Q_ARG(float, 0.9f)));
    // The previews are made in the background, so the check keeps running the event loop until all
    // five have reported or 30 seconds pass. A request dropped in favour of a later one would
    // leave the count short.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, 30000);
    // The signal carries a file URL, which is turned into a local path before looking for the
    // file.
    for (const QList<QVariant> &args : std::as_const(spy))
        QVERIFY(QFile::exists(QUrl(args.at(0).toString()).toLocalFile()));
}

void tst_EventManagerForwarding::beautyStripAndColourByName()
{
    QString colour;
    // Caller and manager live in the same thread, so the method runs directly and the return value
    // is filled in when invokeMethod returns.
    QVERIFY(QMetaObject::invokeMethod(m_manager, "sampleImageColor", Q_RETURN_ARG(QString, colour),
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f),
                                      Q_ARG(float, 0.5f)));
    // The photo's fill colour in hex: 205 is cd, 140 is 8c and 115 is 73.
    QCOMPARE(colour, QStringLiteral("#cd8c73"));
    QString strip;
    QVERIFY(QMetaObject::invokeMethod(m_manager, "applyBeautyToStrip", Q_RETURN_ARG(QString, strip),
                                      Q_ARG(QString, m_photo), Q_ARG(float, 0.5f)));
    // The strip comes back as a plain path, not as a URL like the preview, so it goes to QFile
    // unchanged.
    QVERIFY2(QFile::exists(strip), qPrintable(strip));
}

void tst_EventManagerForwarding::compositionAnswersComeFromTheManager()
{
    // Requests that cannot start answer at once, through the manager's signals.
    QSignalSpy collage(m_manager, &EventManager::collageReady);
    QSignalSpy preview(m_manager, &EventManager::previewReady);
    QSignalSpy qrLocal(m_manager, &EventManager::qrLocalReady);
    QSignalSpy saved(m_manager, &EventManager::qrCodeSaved);
    // An empty photo list gives the collage nothing to work on. No event loop runs between these
    // calls and the counts below, so the answers must come during the calls themselves.
    QVERIFY(QMetaObject::invokeMethod(m_manager, "processCollageWithTransformsAsync", Q_ARG(int, 1),
                                      Q_ARG(QStringList, QStringList()),
                                      Q_ARG(QVariantList, QVariantList())));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "processCollageNoCutAsync", Q_ARG(int, 1),
                                      Q_ARG(QStringList, QStringList()),
                                      Q_ARG(QVariantList, QVariantList())));
    // An empty address cannot be downloaded, and the empty first argument of saveQrCode further
    // down is refused in the same way.
    QVERIFY(QMetaObject::invokeMethod(m_manager, "downloadQrAsync", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("S-1"))));
    QVERIFY(QMetaObject::invokeMethod(m_manager, "saveQrCode", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("E"))));
    // The two collage requests together must give one collageReady and one previewReady.
    QCOMPARE(collage.size(), 1);
    // An empty path is how collageReady reports failure, so whoever waits for it is released
    // instead of hanging.
    QCOMPARE(collage.first().at(0).toString(), QString());
    QCOMPARE(preview.size(), 1);
    QCOMPARE(qrLocal.size(), 1);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toBool(), false);
}

void tst_EventManagerForwarding::layoutAnswersComeFromTheManager()
{
    EventTestFixture fixture;
    QVERIFY(fixture.setUp());
    // A manager of its own, because layouts need an event in a database and a folder to go with
    // it.
    EventManager manager(fixture.db());
    QVERIFY(manager.createEvent("Party", "Hall", "2026-12-17"));
    manager.eventModel()->refresh();
    const int eventId = manager.eventModel()->getEventId(0);
    // A 1:3 strip that is transparent all over, so the whole image is one opening for photos.
    QImage strip(600, 1800, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QVERIFY(strip.save(fixture.tempPath("strip.png")));
    // The address the uploaded file is expected to have: the event's layouts folder with the
    // source's file name kept.
    const QString url = AppPaths::toFileUrl(AppPaths::instance().layoutsDir(QStringLiteral("Party"))
                                            + "/strip.png");

    QSignalSpy uploaded(&manager, &EventManager::layoutUploaded);
    bool started = false;
    QVERIFY(QMetaObject::invokeMethod(&manager, "uploadLayout", Q_RETURN_ARG(bool, started),
                                      Q_ARG(int, eventId),
                                      Q_ARG(QString, fixture.tempPath("strip.png"))));
    // The return value says only that the upload has begun; layoutUploaded tells when it is
    // finished.
    QVERIFY(started);
    QVERIFY(uploaded.wait(10000));
    QSignalSpy ready(&manager, &EventManager::layoutsReady);
    QVERIFY(QMetaObject::invokeMethod(&manager, "requestLayouts", Q_ARG(int, eventId)));
    // The list is requested after the upload has finished, so it must already contain the new
    // layout. The long limit only bounds a request that never answers.
    QVERIFY(ready.wait(120000));
    // The second argument of layoutsReady is the list of layouts; the single upload gives a single
    // entry.
    QCOMPARE(ready.first().at(1).toList().size(), 1);

    // The selection reaches the row, the list and the page's details.
    QSignalSpy updated(&manager, &EventManager::eventUpdated);
    bool stored = false;
    QVERIFY(QMetaObject::invokeMethod(&manager, "updateEventLayout", Q_RETURN_ARG(bool, stored),
                                      Q_ARG(int, eventId), Q_ARG(QString, url)));
    QVERIFY(stored);
    QCOMPARE(updated.size(), 1);
    const QModelIndex row = manager.eventModel()->index(0, 0);
    // The list is read without a refresh in between, so the manager has to pass the selection on
    // to it.
    QCOMPARE(row.data(EventModel::SelectedLayoutRole).toString(), url);
    QCOMPARE(row.data(EventModel::AutoCutRole).toBool(), true);
    // The strip is one connected transparent area, which counts as one slot.
    QCOMPARE(manager.getEventDetails(eventId).value("layoutSlotCount").toInt(), 1);

    QSignalSpy errors(&manager, &EventManager::error);
    // A session on a file that does not exist is refused at once with one error.
    QVERIFY(!manager.startHolePunchSession(fixture.tempPath("none.png")));
    QCOMPARE(errors.size(), 1);
    // A code the manager does not know gets the general "an error occurred, please try again" text
    // instead of the raw code.
    QCOMPARE(EventManager::holePunchErrorMessage("whatever"),
             QStringLiteral("Đã có lỗi xảy ra, vui lòng thử lại."));
}

void tst_EventManagerForwarding::sessionMediaAnswersComeFromTheManager()
{
    EventTestFixture fixture;
    QVERIFY(fixture.setUp());
    EventManager manager(fixture.db());
    QVERIFY(manager.createEvent("Party", "Hall", "2026-12-17"));
    manager.eventModel()->refresh();
    const int eventId = manager.eventModel()->getEventId(0);

    // A refused save still answers, in a later turn.
    QSignalSpy saved(&manager, &EventManager::sessionPhotosSaved);
    // Event id 0 belongs to no event, so nothing can be saved. The count is read without running
    // the event loop, so the signal has to arrive during this call.
    QVERIFY(QMetaObject::invokeMethod(&manager, "saveSessionPhotosAsync", Q_ARG(int, 0),
                                      Q_ARG(QStringList, QStringList{"/tmp/a.jpg"})));
    QCOMPARE(saved.size(), 1);

    // A counted print announces the event statistics, which go to the cloud
    // sync (here it stops at once: the booth has no identifier yet).
    QSignalSpy counted(&manager, &EventManager::printCountChanged);
    // Besides hiding the warning, ignoreMessage fails the test if the message never appears, so it
    // proves that the print reached the cloud sync. It has to be set before the call that triggers
    // it.
    QTest::ignoreMessage(QtWarningMsg, "skip syncEventToDynamoDB, no HWID");
    // Adds three prints and marks them as cut, which is why the cut counter read below goes from 0
    // to 3.
    QVERIFY(QMetaObject::invokeMethod(&manager, "incrementPrintCount", Q_ARG(int, eventId),
                                      Q_ARG(int, 3), Q_ARG(bool, true)));
    QCOMPARE(counted.size(), 1);
    int printed = 0;
    QVERIFY(QMetaObject::invokeMethod(&manager, "getEventCutPrintCount", Q_RETURN_ARG(int, printed),
                                      Q_ARG(int, eventId)));
    QCOMPARE(printed, 3);

    // Without printer objects a gallery print is refused through the manager.
    QSignalSpy errors(&manager, &EventManager::error);
    QVERIFY(QMetaObject::invokeMethod(&manager, "printPhotoFromGallery", Q_ARG(int, eventId),
                                      Q_ARG(QString, fixture.tempPath("none.png"))));
    QCOMPARE(errors.size(), 1);
    // The missing printer is reported before the missing picture, although none.png does not exist
    // either.
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Printer manager not available"));
    QVERIFY(EventManager::sessionManifestPath("s1").endsWith("/s1/photos_manifest.json"));
}

void tst_EventManagerForwarding::printerSettingChangeReprocesses_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QSize>("normalised");

    // From a 300 dpi DS-RX1 configuration, a 2:3 portrait frame is re-sized
    // for whatever the operator chooses next.
    QTest::newRow("resolution to 600dpi") << "DS-RX1"
                                          << "600dpi" << QSize(2362, 3543);
    // Here only the printer differs from the starting configuration, while the first row changes
    // only the resolution. Both targets keep the 2:3 shape: 1200 × 3 / 2 is 1800, and 2362 × 3 / 2
    // is 3543.
    QTest::newRow("printer to a QW410") << "DP-QW410"
                                        << "300dpi" << QSize(1200, 1800);
}

// The printer settings page changes the configuration only; the listed
// events' layouts must follow it by themselves.
void tst_EventManagerForwarding::printerSettingChangeReprocesses()
{
    QFETCH(QString, printer);
    QFETCH(QString, resolution);
    QFETCH(QSize, normalised);

    EventTestFixture fixture;
    QVERIFY(fixture.setUp());
    EventManager manager(fixture.db());
    QVERIFY(manager.createEvent("Party", "Hall", "2026-12-17"));
    PrinterConfig config;
    // The starting configuration is complete before the manager receives it, so the later setters
    // are the changes under test.
    config.setSelectedPrinter(QStringLiteral("DS-RX1"));
    config.setResolution(QStringLiteral("300dpi"));
    manager.setPrinterConfig(&config);
    // Only events in the list have their layouts reprocessed, so the list is brought up to date
    // before the configuration changes.
    manager.eventModel()->refresh();
    const int eventId = manager.eventModel()->getEventId(0);
    const QString png = AppPaths::instance().layoutsDir(QStringLiteral("Party")) + "/portrait.png";
    // The frame is written straight into the layouts folder without an upload, so it is 1000 by
    // 1500 on disk and any other size must come from the reprocess.
    QImage frame(1000, 1500, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QVERIFY(frame.save(png));

    // Listening starts before the setters run, so a signal sent early is not missed.
    QSignalSpy done(&manager, &EventManager::eventLayoutNormalised);
    // One of these two setters repeats the current value in each row, so a single real change must
    // be enough to start the work.
    config.setSelectedPrinter(printer);
    config.setResolution(resolution);
    // Re-sizing and writing the 8 MP frame takes a minute on a loaded machine; the wait is
    // only the cut-off for a reprocess that never reports.
    QVERIFY(done.wait(180000));
    QCOMPARE(done.first().at(0).toInt(), eventId);
    // The file is read back from disk, so the new image has to be written completely before the
    // signal is sent.
    QCOMPARE(QImage(png).size(), normalised);
}

QTEST_GUILESS_MAIN(tst_EventManagerForwarding)
#include "tst_eventmanagerforwarding.moc"
