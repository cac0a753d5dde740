/*
 * Runs the layout library against real picture files in a temporary folder and checks what is left
 * on disk afterwards. Most tests paint a frame, give it a JSON side file by hand or through an
 * upload, call the library, and then look at the picture, the side file and the copy under
 * .originals together, because these have to move, change and vanish as one. Uploads go through
 * two calls in a fixed order: storeUpload() brings the picture into the Layouts folder and yields
 * its destination, then processUpload() works on that destination. One test starts this same
 * program again as a child that uploads without end and kills it, so main() has two modes.
 */
#include "layoutanalyzer.h"
#include "layoutlibrary.h"
#include "layoutmetadata.h"
#include "logcapture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <memory>

namespace {

// A frame of one colour with one transparent window in its middle.
QImage frame(const QSize &size, QRgb colour, bool withHole = true)
{
    // The format needs an alpha channel, since a window is nothing but pixels with alpha 0.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    if (withHole) {
        // Integer division sets the window: a 300 x 600 frame gets x 75, y 150, width 150, height
        // 200, which hostileSideFiles() expects to find again. The bottom() and right() of a QRect
        // are its last row and column, so the loops below use <= and clear exactly that many
        // pixels.
        const QRect hole(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 3);
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    return image;
}

// Tells by colour which picture a file holds. Pixel (2, 2) lies outside the window in the large
// frames this is used on, and it keeps the plain frame colour even after a rescale.
QRgb cornerOf(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32).pixel(2, 2);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed QVERIFY returns from this helper only. The test is marked as failed, but the
    // calling function carries on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row. init() runs before each
// of those rows, so every row works in a Layouts folder of its own.
class TestLayoutLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layoutsDirForRawPath_data();
    void layoutsDirForRawPath();
    void listingNeedsSideFile();
    void uploadOverExistingKeepsNewPicture();
    void uploadOutcomes();
    void uploadInPlace();
    void refusals_data();
    void refusals();
    void renameMovesSideFileAndOriginal_data();
    void renameMovesSideFileAndOriginal();
    void deleteRemovesSideFileAndOriginal();
    void autoCut_data();
    void autoCut();
    void paperNames_data();
    void paperNames();
    void getters();
    void defaultPositions();
    void printerChangeSetsAside_data();
    void printerChangeSetsAside();
    void reprocessAllReportsProgress();
    void hostileSideFiles_data();
    void hostileSideFiles();
    void killDuringUploadsKeepsPairsTogether();
    void interruptedWorkThatCannotFinishDropsStaleSideFile_data();
    void interruptedWorkThatCannotFinishDropsStaleSideFile();

private:
    // Joins by plain text, so it also serves for side files, for names in subfolders such as
    // .originals/a.png, and for ../outside.png, which leads out of the Layouts folder.
    QString png(const QString &name) const { return m_layouts + QLatin1Char('/') + name; }

    // One temporary folder for the whole run, removed when the test object dies. What a test puts
    // directly under it stays there for later tests, so such folders carry different names, as
    // incoming and incoming2 do.
    QTemporaryDir m_root;
    // Set by init() before each test or row; png() builds on it.
    QString m_layouts;
    // Kept for the whole run. Messages therefore pile up across tests, and a test that searches
    // them has to clear the capture first.
    std::unique_ptr<LogCapture> m_log;
};

void TestLayoutLibrary::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
}

// Builds the folder from the test and row names: row "rename up" of refusals() works in
// Event_refusals/Layouts_rename_up. The rows of one test share the Event folder above it.
void TestLayoutLibrary::init()
{
    QVERIFY(m_root.isValid());
    m_layouts =
        m_root.filePath(QStringLiteral("Event_%1/Layouts").arg(QTest::currentTestFunction()));
    // The tag is null for a test without a data table, and the folder is then plainly called
    // Layouts.
    if (QTest::currentDataTag())
        m_layouts += QLatin1Char('_')
                     + QString::fromLatin1(QTest::currentDataTag())
                           .replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(QDir().mkpath(m_layouts));
}

// Only a last component spelled exactly Originals is replaced by its sibling Layouts. Any other
// folder, lower-case originals included, gets Layouts added inside it, and an empty path stays
// empty instead of turning into a relative or root folder.
void TestLayoutLibrary::layoutsDirForRawPath_data()
{
    QTest::addColumn<QString>("rawPath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Originals steps out") << "/p/Ev/Originals"
                                         << "/p/Ev/Layouts";
    QTest::newRow("trailing slash") << "/p/Ev/Originals/"
                                    << "/p/Ev/Layouts";
    QTest::newRow("lower case stays") << "/p/Ev/originals"
                                      << "/p/Ev/originals/Layouts";
    QTest::newRow("other folder") << "/p/Ev"
                                  << "/p/Ev/Layouts";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLayoutLibrary::layoutsDirForRawPath()
{
    QFETCH(QString, rawPath);
    QFETCH(QString, expected);
    QCOMPARE(LayoutLibrary::layoutsDirForRawPath(rawPath), expected);
}

// Covers which files count as layouts. a.png has no side file and is left out, b.PNG has an
// unreadable one and is still listed, and the picture in .originals is not picked up.
void TestLayoutLibrary::listingNeedsSideFile()
{
    QVERIFY(frame(QSize(100, 100), qRgb(1, 2, 3)).save(png("a.png")));
    // The dot inside the name matters: the side file must be frame.summer.json. Cutting the name
    // at its first dot would look for frame.json and lose the layout.
    QVERIFY(frame(QSize(100, 100), qRgb(1, 2, 3)).save(png("frame.summer.png")));
    QVERIFY(frame(QSize(100, 100), qRgb(1, 2, 3)).save(png("b.PNG")));
    writeFile(png("frame.summer.json"), "{\"width\": 100, \"slots\": []}");
    writeFile(png("b.json"), "not json");
    QDir(m_layouts).mkdir(".originals");
    QVERIFY(frame(QSize(10, 10), 0).save(png(".originals/c.png")));

    const QVariantList list = LayoutLibrary::listLayouts(m_layouts);
    // Sorting by name in a map makes the comparison independent of the order in which the library
    // lists the files.
    QMap<QString, QVariantMap> byName;
    for (const QVariant &entry : list)
        byName.insert(entry.toMap().value("fileName").toString(), entry.toMap());
    QCOMPARE(byName.keys(), (QStringList{"b.PNG", "frame.summer.png"}));
    QCOMPARE(byName["frame.summer.png"].value("metadata").toMap().value("width").toInt(), 100);
    // Broken JSON gives an empty metadata map, not a missing entry.
    QVERIFY(byName["b.PNG"].value("metadata").toMap().isEmpty());
    QCOMPARE(byName["b.PNG"].value("path").toString(), "file://" + png("b.PNG"));
    // A folder that does not exist gives an empty list.
    QVERIFY(LayoutLibrary::listLayouts(m_root.filePath("nowhere")).isEmpty());
}

void TestLayoutLibrary::uploadOverExistingKeepsNewPicture()
{
    // An existing layout, rescaled once, so a kept original exists.
    const QString incoming = m_root.filePath("incoming");
    QVERIFY(QDir().mkpath(incoming));
    QVERIFY(frame(QSize(1200, 1800), qRgb(200, 0, 0)).save(incoming + "/party.png"));
    QString destination;
    QString error;
    QVERIFY(LayoutLibrary::storeUpload(incoming + "/party.png", m_layouts, &destination, &error));
    QCOMPARE(destination, png("party.png"));
    auto result = LayoutLibrary::processUpload(destination, png("party.json"), "300dpi", "");
    QCOMPARE(result.outcome, LayoutLibrary::UploadOutcome::Normalised);
    // The upload was scaled from 1200 x 1800 to 1181 x 1772, so the full-size picture is kept
    // under .originals. The second upload has to replace that copy as well.
    QVERIFY(QFile::exists(png(".originals/party.png")));

    // A new picture under the same name, given as a file URL.
    QVERIFY(frame(QSize(1200, 1800), qRgb(0, 0, 200)).save(incoming + "/party.png"));
    QVERIFY(LayoutLibrary::storeUpload("file://" + incoming + "/party.png", m_layouts, &destination,
                                       &error));
    result = LayoutLibrary::processUpload(destination, png("party.json"), "300dpi", "");
    QCOMPARE(result.outcome, LayoutLibrary::UploadOutcome::Normalised);
    // The first picture had red 200 and blue 0, the second has the reverse. Had the second pass
    // scaled the kept original of the first upload, the corner would still be red.
    QCOMPARE(qBlue(cornerOf(png("party.png"))), 200);
    QCOMPARE(qRed(cornerOf(png("party.png"))), 0);
    QCOMPARE(QImage(png("party.png")).size(), QSize(1181, 1772));
    // The kept original must be the new picture too, or a later pass starting from it would bring
    // the old frame back.
    QCOMPARE(qBlue(cornerOf(png(".originals/party.png"))), 200);
}

// Takes one upload through each way it can fail. storeUpload() refuses only the missing source
// here; it stores the garbage and the square picture without complaint, and processUpload() is the
// one to judge their contents.
void TestLayoutLibrary::uploadOutcomes()
{
    const QString incoming = m_root.filePath("incoming2");
    QVERIFY(QDir().mkpath(incoming));
    QVERIFY(frame(QSize(1200, 1800), qRgb(9, 9, 9), false).save(incoming + "/closed.png"));
    writeFile(incoming + "/broken.png", "garbage bytes, not a picture");
    QVERIFY(frame(QSize(1000, 1000), qRgb(9, 9, 9)).save(incoming + "/square.png"));

    QString destination;
    QString error;
    QVERIFY(LayoutLibrary::storeUpload(incoming + "/closed.png", m_layouts, &destination, &error));
    QCOMPARE(LayoutLibrary::processUpload(destination, png("closed.json"), "300dpi", "").outcome,
             LayoutLibrary::UploadOutcome::NeedsHolePunch);
    // A picture without windows must not get a side file, since listLayouts() would then offer it
    // as a usable layout.
    QVERIFY(!QFile::exists(png("closed.json")));

    QVERIFY(LayoutLibrary::storeUpload(incoming + "/broken.png", m_layouts, &destination, &error));
    QCOMPARE(LayoutLibrary::processUpload(destination, png("broken.json"), "300dpi", "").outcome,
             LayoutLibrary::UploadOutcome::Unreadable);

    // The picture has a window and can be read, so its 1:1 shape is what gets it refused.
    QVERIFY(LayoutLibrary::storeUpload(incoming + "/square.png", m_layouts, &destination, &error));
    const auto refused = LayoutLibrary::processUpload(destination, png("square.json"), "300dpi",
                                                      "");
    QCOMPARE(refused.outcome, LayoutLibrary::UploadOutcome::Refused);
    // The message is compared word for word, so a change to the text in the library has to be made
    // here as well.
    QCOMPARE(refused.error, QStringLiteral("Thêm frame thất bại vì sai tỉ lệ FRAME."));

    QVERIFY(!LayoutLibrary::storeUpload(incoming + "/missing.png", m_layouts, &destination,
                                        &error));
    QCOMPARE(error, "Source file not found: " + incoming + "/missing.png");
}

// Source and destination are the same file here. A store step that removed the old destination
// before copying would destroy the only copy, so the green value is checked at the end to show
// that the picture came through.
void TestLayoutLibrary::uploadInPlace()
{
    QVERIFY(frame(QSize(1200, 1800), qRgb(0, 150, 0)).save(png("here.png")));
    QString destination;
    QString error;
    QVERIFY(LayoutLibrary::storeUpload(png("here.png"), m_layouts, &destination, &error));
    QCOMPARE(destination, png("here.png"));
    QCOMPARE(LayoutLibrary::processUpload(destination, png("here.json"), "300dpi", "").outcome,
             LayoutLibrary::UploadOutcome::Normalised);
    QCOMPARE(qGreen(cornerOf(png("here.png"))), 150);
}

void TestLayoutLibrary::refusals_data()
{
    // Selects the library call in refusals(): "rename" calls renameLayout(), and any other text
    // calls removeLayout(), which does not use newName.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target"); // file to act on, relative to the Layouts folder
    QTest::addColumn<QString>("newName");
    // Only the start is compared, because the "not found" message goes on with a path that differs
    // from run to run.
    QTest::addColumn<QString>("errorStart");

    QTest::newRow("rename with slash") << "rename"
                                       << "a.png"
                                       << "sub/b"
                                       << "Invalid layout name";
    QTest::newRow("rename with backslash") << "rename"
                                           << "a.png"
                                           << "..\\b"
                                           << "Invalid layout name";
    QTest::newRow("rename up") << "rename"
                               << "a.png"
                               << "../../evil"
                               << "Invalid layout name";
    QTest::newRow("rename dots only") << "rename"
                                      << "a.png"
                                      << ".."
                                      << "Invalid layout name";
    QTest::newRow("rename empty") << "rename"
                                  << "a.png"
                                  << ""
                                  << "Invalid layout name";
    // The new name has no suffix, yet it clashes with b.png: the suffix is added before the check
    // for an existing file.
    QTest::newRow("rename taken") << "rename"
                                  << "a.png"
                                  << "b"
                                  << "A layout with that name already exists";
    QTest::newRow("rename missing") << "rename"
                                    << "zz.png"
                                    << "c"
                                    << "Layout file not found: ";
    QTest::newRow("rename outside") << "rename"
                                    << "../outside.png"
                                    << "c"
                                    << "Layout is not in this event's Layouts folder";
    QTest::newRow("delete outside") << "delete"
                                    << "../outside.png"
                                    << ""
                                    << "Layout is not in this event's Layouts folder";
    // The file lies below the Layouts folder but not directly in it. Testing only whether the path
    // begins with the folder would let the kept original be deleted.
    QTest::newRow("delete in subfolder") << "delete"
                                         << ".originals/a.png"
                                         << ""
                                         << "Layout is not in this event's Layouts folder";
    QTest::newRow("delete missing") << "delete"
                                    << "zz.png"
                                    << ""
                                    << "Layout file not found: ";
}

// Each refused call must return false, give the expected reason and leave the files as they were.
// The same set of files is laid out for every row, so each target exists except zz.png, which is
// missing on purpose.
void TestLayoutLibrary::refusals()
{
    QFETCH(QString, operation);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QString, errorStart);

    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png("a.png")));
    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png("b.png")));
    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png("../outside.png")));
    QVERIFY(QDir().mkpath(png(".originals")));
    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png(".originals/a.png")));
    const QStringList before = QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden);
    // Taken after the setup and before the call, so any file that a refused operation adds,
    // renames or removes directly in the Layouts folder shows up as a difference.
    const QStringList layoutsBefore = QDir(m_layouts).entryList(QDir::Files);

    QString error;
    bool ok = true;
    if (operation == "rename")
        ok = LayoutLibrary::renameLayout(png(target), newName, {m_layouts}, nullptr, &error);
    else
        ok = LayoutLibrary::removeLayout(png(target), {m_layouts}, &error);
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    QCOMPARE(QDir(m_layouts).entryList(QDir::Files), layoutsBefore);
    QVERIFY(QFile::exists(png("../outside.png")));
    QVERIFY(QFile::exists(png(".originals/a.png")));
}

// A name without a suffix gets .png, while a given .PNG is kept as typed and not doubled. In both
// rows the side file is new.json, built from the name without its suffix.
void TestLayoutLibrary::renameMovesSideFileAndOriginal_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("plain") << "new"
                           << "new.png";
    QTest::newRow("upper suffix") << "new.PNG"
                                  << "new.PNG";
}

void TestLayoutLibrary::renameMovesSideFileAndOriginal()
{
    QFETCH(QString, newName);
    QFETCH(QString, expectedFile);
    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png("old.png")));
    writeFile(png("old.json"), "{}");
    QVERIFY(QDir().mkpath(png(".originals")));
    // The sizes tell the kept originals apart: 60 x 60 belongs to the layout being renamed, 70 x
    // 70 is the stale one. Finding 60 x 60 under the new name proves that the first replaced the
    // second.
    QVERIFY(frame(QSize(60, 60), qRgb(1, 1, 1)).save(png(".originals/old.png")));
    // A stale original under the new name must not survive.
    QVERIFY(frame(QSize(70, 70), qRgb(1, 1, 1)).save(png(".originals/" + expectedFile)));

    QString newPath;
    QString error;
    // The path goes in as a file URL, but newPath comes back as a plain local path.
    QVERIFY(LayoutLibrary::renameLayout("file://" + png("old.png"), newName, {m_layouts}, &newPath,
                                        &error));
    QCOMPARE(newPath, png(expectedFile));
    QVERIFY(QFile::exists(png(expectedFile)));
    QVERIFY(QFile::exists(png("new.json")));
    QVERIFY(!QFile::exists(png("old.json")));
    QCOMPARE(QImage(png(".originals/" + expectedFile)).size(), QSize(60, 60));
    QVERIFY(!QFile::exists(png(".originals/old.png")));
}

void TestLayoutLibrary::deleteRemovesSideFileAndOriginal()
{
    QVERIFY(frame(QSize(50, 50), qRgb(1, 1, 1)).save(png("gone.png")));
    writeFile(png("gone.json"), "{}");
    QVERIFY(QDir().mkpath(png(".originals")));
    QVERIFY(frame(QSize(60, 60), qRgb(1, 1, 1)).save(png(".originals/gone.png")));
    QString error;
    // The right folder comes second in the list, so the check has to go through all allowed
    // folders and not stop at the first one that does not match.
    QVERIFY(LayoutLibrary::removeLayout("file://" + png("gone.png"), {"/elsewhere", m_layouts},
                                        &error));
    QVERIFY(!QFile::exists(png("gone.png")));
    QVERIFY(!QFile::exists(png("gone.json")));
    QVERIFY(!QFile::exists(png(".originals/gone.png")));
}

// The rows sit on the limits of width divided by height. Without the QW410 flag, cutting is on up
// to and including 0.45 and again above 2.0, so 200 x 100 is off and 201 x 100 is on. With the
// flag it is on above 0.38 up to and including 0.55, so 38 x 100 is off and 55 x 100 is on.
void TestLayoutLibrary::autoCut_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<bool>("expected");
    QTest::newRow("600x1800 other") << 600 << 1800 << false << true;
    QTest::newRow("1200x1800 other") << 1200 << 1800 << false << false;
    QTest::newRow("1800x600 other") << 1800 << 600 << false << true;
    QTest::newRow("1800x1200 other") << 1800 << 1200 << false << false;
    QTest::newRow("0.45 other") << 45 << 100 << false << true;
    QTest::newRow("0.46 other") << 46 << 100 << false << false;
    QTest::newRow("2.0 other") << 200 << 100 << false << false;
    QTest::newRow("2.01 other") << 201 << 100 << false << true;
    QTest::newRow("600x1200 qw") << 600 << 1200 << true << true;
    QTest::newRow("600x1800 qw") << 600 << 1800 << true << false;
    QTest::newRow("0.38 qw") << 38 << 100 << true << false;
    QTest::newRow("0.55 qw") << 55 << 100 << true << true;
    QTest::newRow("0.56 qw") << 56 << 100 << true << false;
    // An unknown width is passed as -1. Its ratio of -0.01 would fall below 0.45 and switch
    // cutting on, so sizes that are not positive need a check of their own.
    QTest::newRow("unknown") << -1 << 100 << false << false;
}

void TestLayoutLibrary::autoCut()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, qw410);
    QFETCH(bool, expected);
    // An empty flag set stands for a printer of any other kind.
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();
    QCOMPARE(LayoutLibrary::autoCutFor(width, height, families), expected);
}

// The orientation counts: 1181 x 1772 is 4x6, and the same paper turned on its side is 6x4.
// Unknown sizes fall back to 6x4.
void TestLayoutLibrary::paperNames_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2x6") << 591 << 1772 << "2x6";
    QTest::newRow("4x6") << 1181 << 1772 << "4x6";
    QTest::newRow("6x4") << 1772 << 1181 << "6x4";
    QTest::newRow("unknown") << -1 << -1 << "6x4";
}

void TestLayoutLibrary::paperNames()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, expected);
    QCOMPARE(LayoutLibrary::paperNameFor(width, height), expected);
}

// Pins down the fallback values callers get when there is nothing to read: 3 slots, -1 for a width
// or height, an aspect of 1.0 and paper 6x4.
void TestLayoutLibrary::getters()
{
    writeFile(png("empty.json"), "{\"width\": 591, \"height\": 1772.5, \"slots\": []}");
    QVERIFY(frame(QSize(30, 60), 0).save(png("empty.png")));
    // An empty slot list, a missing file and an empty path all give the same default of 3, so a
    // caller cannot tell them apart by this number.
    QCOMPARE(LayoutLibrary::layoutSlotCount(png("empty.png")), 3);
    QCOMPARE(LayoutLibrary::layoutSlotCount(png("missing.png")), 3);
    QCOMPARE(LayoutLibrary::layoutSlotCount(QString()), 3);
    QCOMPARE(LayoutLibrary::layoutWidth("file://" + png("empty.png")), 591);
    QCOMPARE(LayoutLibrary::layoutHeight(png("empty.png")), -1); // not a whole number
    QCOMPARE(LayoutLibrary::layoutWidth(png("missing.png")), -1);
    // The aspect comes from the picture and not from the side file: 30 / 60 is 0.5, whereas 591 /
    // 1772.5 would be about 0.33.
    QCOMPARE(LayoutLibrary::layoutAspect(png("empty.png")), 0.5);
    QCOMPARE(LayoutLibrary::layoutAspect(png("missing.png")), 1.0);
    QCOMPARE(LayoutLibrary::paperSizeFromLayout(png("missing.png")), QStringLiteral("6x4"));
    // Follows from the fallback aspect of 1.0, which does not count as landscape, although the
    // fallback paper name is 6x4.
    QVERIFY(!LayoutLibrary::layoutIsLandscape(png("missing.png")));
    QVERIFY(LayoutLibrary::loadMetadataMap(png("missing.png")).isEmpty());
    // This is valid JSON, but its top level is an array, and a side file has to be an object.
    writeFile(png("array.json"), "[1]");
    QVERIFY(LayoutLibrary::loadMetadataMap(png("array.png")).isEmpty());
    QCOMPARE(LayoutLibrary::loadMetadataMap("file://" + png("empty.png")).value("width").toInt(),
             591);
}

void TestLayoutLibrary::defaultPositions()
{
    // Missing side file: only the placements are written.
    QVERIFY(LayoutLibrary::saveDefaultPositions(png("p.png"), true, 0.1, 0.2, 0.3, true, 0.4, 0.5,
                                                0.02, "#ff0000"));
    QJsonObject object;
    QVERIFY(LayoutMetadata::readObject(png("p.json"), &object));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about the order of writing.
    QCOMPARE(object.keys(), (QStringList{"dateTimeDefault", "qrDefault"}));
    QCOMPARE(object.value("dateTimeDefault").toObject().value("color").toString(), "#ff0000");

    // Slots survive; a call without colour drops the stored colour; the QR
    // placement goes when switched off.
    object.insert("slots", QJsonArray{QJsonObject{{"id", 1}}});
    QVERIFY(LayoutMetadata::writeObject(png("p.json"), object));
    QVERIFY(LayoutLibrary::saveDefaultPositions("file://" + png("p.png"), false, 0, 0, 0, true, 0.6,
                                                0.7, 0.03, QString()));
    QVERIFY(LayoutMetadata::readObject(png("p.json"), &object));
    QCOMPARE(object.keys(), (QStringList{"dateTimeDefault", "slots"}));
    QVERIFY(!object.value("dateTimeDefault").toObject().contains("color"));
    QCOMPARE(object.value("dateTimeDefault").toObject().value("x").toDouble(), 0.6);
    // An empty path has no side file to write to, so the call reports failure.
    QVERIFY(!LayoutLibrary::saveDefaultPositions(QString(), true, 0, 0, 0, true, 0, 0, 0, ""));
}

void TestLayoutLibrary::printerChangeSetsAside_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QStringList>("setAside");
    QTest::addColumn<int>("processed");

    // Files: strip 600x1800 (0.33), cut 600x1200 (0.5), portrait 1200x1800,
    // wide 1800x600 (3.0).
    QTest::newRow("other printer") << "DS-RX1"
                                   << "300dpi" << QStringList{"cut.png"} << 3;
    QTest::newRow("qw410") << "QW410"
                           << "300dpi" << QStringList{"wide.png"} << 3;
}

// Moves an event to another printer and checks that layouts whose shape it cannot take go to
// .unsupported together with their side files, while the others are processed in place.
void TestLayoutLibrary::printerChangeSetsAside()
{
    QFETCH(QString, printer);
    QFETCH(QString, resolution);
    QFETCH(QStringList, setAside);
    QFETCH(int, processed);

    const QMap<QString, QSize> files{{"strip.png", QSize(600, 1800)},
                                     {"cut.png", QSize(600, 1200)},
                                     {"portrait.png", QSize(1200, 1800)},
                                     {"wide.png", QSize(1800, 600)}};
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY(frame(it.value(), qRgb(50, 60, 70)).save(png(it.key())));
        writeFile(LayoutMetadata::sideFilePathForLocal(png(it.key())), "{}");
    }
    // Unreadable and without a side file. It must neither stop the run nor count as processed, so
    // of five pictures one is set aside, one is skipped and three are processed.
    writeFile(png("broken.png"), "not a picture");

    const auto result = LayoutLibrary::reprocessEventLayouts(7, m_layouts, resolution, printer);
    QCOMPARE(result.eventId, 7);
    QVERIFY(result.hadLayouts);
    QCOMPARE(result.processed, processed);
    QStringList expectedPaths;
    for (const QString &name : setAside)
        expectedPaths << png(name);
    // Compares the whole list of paths, so a layout set aside by mistake fails here as well.
    QCOMPARE(result.setAside, expectedPaths);
    for (const QString &name : setAside) {
        QVERIFY(!QFile::exists(png(name)));
        QVERIFY(QFile::exists(png(".unsupported/" + name)));
        QVERIFY(QFile::exists(LayoutMetadata::sideFilePathForLocal(png(".unsupported/" + name))));
    }
    QVERIFY(QFile::exists(png("broken.png")));
    // Nothing was lost: every picture is either listed or set aside.
    QCOMPARE(LayoutLibrary::listLayouts(m_layouts).size(), files.size() - setAside.size());

    // A second run with the same name set aside again keeps both copies.
    if (setAside.size() == 1) {
        // Puts a picture back under the name that is already taken in .unsupported. The second run
        // has to number it, as in cut_1.png, because moving it under its old name would overwrite
        // the copy from the first run.
        QVERIFY(frame(files.value(setAside.first()), qRgb(1, 1, 1)).save(png(setAside.first())));
        LayoutLibrary::reprocessEventLayouts(7, m_layouts, resolution, printer);
        const QString stem = QFileInfo(setAside.first()).completeBaseName();
        QVERIFY(QFile::exists(png(".unsupported/" + stem + "_1.png")));
        QVERIFY(QFile::exists(png(".unsupported/" + setAside.first())));
    }
}

void TestLayoutLibrary::reprocessAllReportsProgress()
{
    QVERIFY(frame(QSize(1200, 1800), qRgb(5, 5, 5)).save(png("one.png")));
    // The broken picture stands in the middle, so the test also shows that a failure does not end
    // the run.
    writeFile(png("two.png"), "broken");
    QVERIFY(frame(QSize(1200, 1800), qRgb(5, 5, 5)).save(png("three.png")));
    QList<LayoutLibrary::AllLayoutsItem> items;
    for (const QString name : {"one.png", "two.png", "three.png"})
        items.append({png(name), LayoutMetadata::sideFilePathForLocal(png(name)), name, 1});
    QList<QList<int>> progress;
    QStringList names;
    const int done = LayoutLibrary::reprocessAll(items, "300dpi", QString(),
                                                 [&](int current, int total, const QString &name) {
                                                     progress.append({current, total});
                                                     names.append(name);
                                                 });
    QCOMPARE(done, 2);
    // The first number counts the pictures that succeeded so far, not the position in the list.
    // After one.png it is 1, two.png fails and leaves it at 1, and three.png makes it 2. The
    // callback still comes for the failed picture, and the count need not reach the total.
    QCOMPARE(progress, (QList<QList<int>>{{1, 3}, {1, 3}, {2, 3}}));
    QCOMPARE(names, (QStringList{"one.png", "two.png", "three.png"}));
}


void TestLayoutLibrary::hostileSideFiles_data()
{
    // Slot entries of a side file beside a 300 x 600 frame whose one window is
    // 150 x 200 at 75,150.
    QTest::addColumn<QJsonValue>("slot");
    QTest::addColumn<bool>("refused");
    // Takes doubles because JSON numbers are doubles. That lets rows hold fractions and values
    // beyond the range of int.
    auto rect = [](double x, double y, double w, double h) {
        return QJsonValue(QJsonObject{{"id", 1}, {"x", x}, {"y", y}, {"width", w}, {"height", h}});
    };
    QTest::newRow("largest int size") << rect(0, 0, 2147483647, 2147483647) << true;
    // 2147483600 + 100 is more than 2147483647, so adding x and width as int would overflow, and
    // the sum could come out negative and pass a comparison with the picture width.
    QTest::newRow("x near the int limit") << rect(2147483600, 10, 100, 100) << true;
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it becomes 0, which would look like
    // a valid position, so the range has to be checked before the conversion.
    QTest::newRow("y beyond the int range") << rect(0, 4294967296.0, 10, 10) << true;
    QTest::newRow("negative x") << rect(-1, 0, 100, 100) << true;
    // 201 + 100 = 301 against a width of 300. The row below does the same for the height with 501
    // + 100 = 601.
    QTest::newRow("one pixel past the right edge") << rect(201, 0, 100, 100) << true;
    QTest::newRow("one pixel past the bottom") << rect(0, 501, 100, 100) << true;
    QTest::newRow("zero width") << rect(10, 10, 0, 100) << true;
    QTest::newRow("negative height") << rect(10, 10, 10, -5) << true;
    QTest::newRow("fraction") << rect(10.5, 10, 100, 100) << true;
    QTest::newRow("text") << QJsonValue(
        QJsonObject{{"x", "10"}, {"y", 1}, {"width", 5}, {"height", 5}})
                          << true;
    QTest::newRow("no geometry") << QJsonValue(QJsonObject{{"id", 1}}) << true;
    QTest::newRow("not an object") << QJsonValue(7) << true;
    QTest::newRow("whole picture") << rect(0, 0, 300, 600) << false;
    // The smallest slot at the far corner: 299 + 1 = 300 and 599 + 1 = 600 just fit, so the edge
    // itself is still allowed.
    QTest::newRow("last pixel") << rect(299, 599, 1, 1) << false;
}

void TestLayoutLibrary::hostileSideFiles()
{
    // A side file whose slots do not lie inside the layout picture is refused with a
    // line naming it, and the frame is analysed again: every reader then gets the
    // picture's real window, and the operator's placements are kept.
    QFETCH(QJsonValue, slot);
    QFETCH(bool, refused);
    const QString layout = png("frame.png");
    QVERIFY(frame(QSize(300, 600), qRgb(200, 30, 30)).save(layout));
    const QJsonObject qr{{"x", 0.1}, {"y", 0.2}, {"size", 0.3}};
    const QJsonObject hostile{{"width", 300},
                              {"height", 600},
                              {"slot_count", 1},
                              {"qrDefault", qr},
                              {"slots", QJsonArray{slot}}};
    writeFile(png("frame.json"), QJsonDocument(hostile).toJson());

    LayoutMetadata meta;
    // load() only reports the refusal and leaves the file as it is. The repair comes later,
    // through loadMetadataMap(), which has to meet the same bad file again.
    QCOMPARE(LayoutMetadata::load(layout, &meta), !refused);
    // Parsing has no picture to compare with, so a slot may still reach past the right or bottom
    // edge here. Empty, negative or unreadable rectangles must already be gone.
    const LayoutMetadata parsed = LayoutMetadata::fromJson(hostile);
    for (const QRect &r : parsed.slotRects)
        QVERIFY(r.width() > 0 && r.height() > 0 && r.x() >= 0 && r.y() >= 0);

    // The load() above may have logged a refusal already. Without clearing, the check below could
    // pass on that older message.
    LogCapture::clear();
    const QVariantMap map = LayoutLibrary::loadMetadataMap("file://" + layout);
    const QVariantList slotList = map.value("slots").toList();
    QCOMPARE(slotList.size(), 1);
    const QVariantMap first = slotList.first().toMap();
    const QRect seen(first.value("x").toInt(), first.value("y").toInt(),
                     first.value("width").toInt(), first.value("height").toInt());
    const QString refusal = "Layout side file refused: " + png("frame.json");
    // Works in both directions: a refused row must log the line, and an accepted row must not.
    QCOMPARE(LogCapture::contains(refusal), refused);
    if (refused) {
        QCOMPARE(seen, QRect(75, 150, 150, 200));
        QCOMPARE(map.value("qrDefault").toMap(), qr.toVariantMap());
        // The rewritten file is trusted from now on: no second refusal.
        LogCapture::clear();
        // Each of these readers now finds the rewritten file. Had the repair lived only in the
        // returned map, they would refuse the file again and log it.
        QCOMPARE(LayoutLibrary::layoutSlotCount(layout), 1);
        QCOMPARE(LayoutLibrary::listLayouts(m_layouts).size(), 1);
        QVERIFY(LayoutMetadata::load(layout, &meta));
        QCOMPARE(meta.slotRects, QList<QRect>{QRect(75, 150, 150, 200)});
        QVERIFY(!LogCapture::contains("refused"));
    } else {
        // A valid slot is kept as stored, even where it does not match the real window: the
        // whole-picture row must still read x 0 and width 300, not 75 and 150.
        QCOMPARE(seen.x(), slot.toObject().value("x").toInt());
        QCOMPARE(seen.width(), slot.toObject().value("width").toInt());
    }
}

namespace {

// A 4x6 frame at 300 dpi (no rescale) with `holes` windows stacked down its middle.
QImage framedHoles(int holes)
{
    QImage image(QSize(1181, 1772), QImage::Format_ARGB32);
    image.fill(qRgb(30, 90, 160));
    // Leaves room for the margin and the gaps. Two windows are 1772 / 3 = 590 high and start at 80
    // and 730; three are 443 high and start at 80, 583 and 1086, the last ending at 1529. Up to
    // four fit, but a fifth would run past the bottom of the picture.
    const int height = 1772 / (holes + 1);
    for (int h = 0; h < holes; ++h) {
        const QRect hole(200, 80 + h * (height + 60), 780, height);
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    return image;
}

// Child mode: uploads a 2-window and a 3-window picture of one name in turn into the
// Layouts folder, as the upload job does, until it is killed.
int uploadChild(const QString &layoutsDir, const QString &sourceRoot)
{
    // The loop has no normal end. It leaves only through an error, and the codes 3 and 4 tell a
    // failed store from a failed processing step.
    for (int round = 0;; ++round) {
        // Both sources are called frame.png, so each upload replaces the one before it with a
        // picture that has a different number of windows. A side file left over from the previous
        // round is therefore easy to recognise.
        const QString source = sourceRoot + (round % 2 ? "/three/frame.png" : "/two/frame.png");
        QString destination;
        QString error;
        if (!LayoutLibrary::storeUpload(source, layoutsDir, &destination, &error))
            return 3;
        const auto result = LayoutLibrary::processUpload(
            destination, LayoutMetadata::sideFilePathForLocal(destination), "300dpi", QString());
        if (result.outcome != LayoutLibrary::UploadOutcome::Normalised)
            return 4;
        // Printed only after both upload steps, so the parent knows that at least one complete
        // pair is on disk. The flush is needed because output to a pipe is buffered, and the
        // parent would otherwise wait for text that has not left the child.
        std::printf("uploaded %d\n", round);
        std::fflush(stdout);
    }
}

} // namespace

void TestLayoutLibrary::killDuringUploadsKeepsPairsTogether()
{
    // A kill between the new picture and its side file, then the start-up pass: the
    // picture always has a side file, and that side file describes this picture.
    const int rounds = qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("BOOTH_KILL_ROUNDS")
                           : 5;
    const QString sources = m_root.filePath("upload_sources");
    QVERIFY(QDir().mkpath(sources + "/two") && QDir().mkpath(sources + "/three"));
    QVERIFY(framedHoles(2).save(sources + "/two/frame.png"));
    QVERIFY(framedHoles(3).save(sources + "/three/frame.png"));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int finished = 0;
    for (int round = 0; round < rounds; ++round) {
        // A folder for each round, so nothing left by an earlier kill can hide or cause a
        // mismatch.
        const QString layouts = m_layouts + QStringLiteral("/round_%1").arg(round);
        QVERIFY(QDir().mkpath(layouts));
        QProcess child;
        // Errors of the child go straight to the console, which keeps its standard output down to
        // the lines that are counted below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        child.setProcessEnvironment(environment);
        // Starts this same executable. With the program name these make the four arguments that
        // main() checks for.
        child.start(QCoreApplication::applicationFilePath(), {"--upload-child", layouts, sources});
        QVERIFY(child.waitForStarted());
        QByteArray seen;
        // The upper bound is excluded, so this gives 1 or 2. At least one upload must be complete,
        // because only then is there an old side file that could end up beside a new picture.
        const int uploads = random.bounded(1, 3);
        // Output arrives in pieces of any length, so it is collected and counted as a whole. If
        // nothing comes for 30 seconds or the child ends early, the test fails and shows what was
        // received.
        while (seen.count("uploaded") < uploads) {
            QVERIFY2(child.waitForReadyRead(30000), seen.constData());
            seen += child.readAllStandardOutput();
        }
        // A random wait of up to 300 ms spreads the kills over the different steps of an upload.
        // SIGKILL cannot be caught, so the child gets no chance to tidy up.
        QThread::usleep(random.bounded(0, 300000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before the start-up pass runs, or both could be writing in the
        // same folder.
        child.waitForFinished(5000);

        const QStringList handled = LayoutLibrary::finishInterruptedWork(layouts, "300dpi", {});
        // Only added up and not checked, since a kill may also fall between two uploads and leave
        // nothing to finish.
        finished += int(handled.size());
        const QString png = layouts + "/frame.png";
        const QImage picture(png);
        QVERIFY2(!picture.isNull(), qPrintable(QStringLiteral("round %1").arg(round)));
        LayoutMetadata meta;
        QVERIFY2(LayoutMetadata::load(png, &meta),
                 qPrintable(QStringLiteral("round %1: the picture has no side file").arg(round)));
        // Counts the windows in the picture itself, independently of the side file. A picture with
        // 3 windows beside a side file with 2 slots is the mismatch this test is looking for.
        const int holes = int(
            LayoutAnalyzer().detectSlots(picture.convertToFormat(QImage::Format_ARGB32)).size());
        QVERIFY2(meta.slotCount() == holes && QSize(meta.width, meta.height) == picture.size(),
                 qPrintable(QStringLiteral("round %1: %2 windows beside a side file of %3 slots")
                                .arg(round)
                                .arg(holes)
                                .arg(meta.slotCount())));
        // No pending mark may remain, or the next start would take up the same upload again.
        QVERIFY(!QFileInfo::exists(layouts + "/.pending"));
    }
    qInfo("%d kills during layout uploads, %d interrupted uploads finished at the restart", rounds,
          finished);
}

void TestLayoutLibrary::interruptedWorkThatCannotFinishDropsStaleSideFile_data()
{
    QTest::addColumn<QByteArray>("picture"); // the new picture's bytes
    QTest::addColumn<bool>("sideFileAfter");
    // Begins like a PNG and goes on with plain text, so a look at the first bytes would accept it
    // and only real decoding fails.
    QByteArray unreadable("\x89PNG\r\n\x1a\nnot a picture", 22);
    // At 600 x 900 it has the same 2:3 shape as the accepted 1200 x 1800 frames, so the lack of a
    // window is what stops it.
    QByteArray opaque;
    {
        QImage image(600, 900, QImage::Format_ARGB32);
        image.fill(qRgb(200, 30, 30));
        QBuffer buffer(&opaque);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Two windows, where the picture being replaced has three, so the slot count shows whether the
    // side file was rebuilt or merely left in place.
    QByteArray twoWindows;
    {
        QBuffer buffer(&twoWindows);
        buffer.open(QIODevice::WriteOnly);
        framedHoles(2).save(&buffer, "PNG");
    }
    QTest::newRow("unreadable picture") << unreadable << false;
    QTest::newRow("picture without windows") << opaque << false;
    QTest::newRow("picture that normalises") << twoWindows << true;
}

void TestLayoutLibrary::interruptedWorkThatCannotFinishDropsStaleSideFile()
{
    // A stop left a new picture beside the side file of the picture it replaced. When the
    // new picture cannot be normalised at the next start, the old side file must not stay:
    // it would describe windows the picture does not have.
    QFETCH(QByteArray, picture);
    QFETCH(bool, sideFileAfter);
    const QString layout = png("frame.png");
    const QString side = LayoutMetadata::sideFilePathForLocal(layout);
    // Goes through a normal upload pass first, so that a genuine side file with 3 slots is there
    // to become stale.
    QVERIFY(framedHoles(3).save(layout));
    QVERIFY(LayoutLibrary::processUpload(layout, side, "300dpi", {}).outcome
            == LayoutLibrary::UploadOutcome::Normalised);
    QVERIFY(QFileInfo::exists(side));
    // Marks the layout before its picture changes. In the opposite order, a stop between the two
    // steps would leave a new picture with nothing to show that work is open.
    LayoutMetadata::markPending(layout);
    // Writes over the picture directly and not through the library, which leaves the old side file
    // untouched beside it.
    QFile file(layout);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(picture), picture.size());
    // The bytes have to reach the file before the next call reads it.
    file.close();

    // The layout is reported in every row, so the list means "dealt with" and not "normalised".
    QCOMPARE(LayoutLibrary::finishInterruptedWork(m_layouts, "300dpi", {}),
             QStringList{QFileInfo(layout).absoluteFilePath()});
    // The mark goes even when the picture could not be used; otherwise each start would try it
    // again.
    QVERIFY(!QFileInfo::exists(m_layouts + "/.pending"));
    QCOMPARE(QFileInfo::exists(side), sideFileAfter);
    if (sideFileAfter) {
        LayoutMetadata meta;
        QVERIFY(LayoutMetadata::load(layout, &meta));
        QCOMPARE(meta.slotCount(), 2);
    }
}

int main(int argc, char *argv[])
{
    // Has to come before qExec(), which would try to read --upload-child as a Qt Test option. The
    // value returned by uploadChild() becomes the exit code of the child.
    if (argc == 4 && std::strcmp(argv[1], "--upload-child") == 0) {
        QCoreApplication app(argc, argv);
        return uploadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestLayoutLibrary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layoutlibrary.moc"
