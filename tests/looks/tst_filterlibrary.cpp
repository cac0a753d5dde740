/*
 * Drives FilterManager through its public calls and checks each result three ways: the returned
 * value, the filtersChanged signal and the files left on disk. The library under test is one
 * folder per filter id plus a JSON index, which several tests write themselves to see how the
 * manager reads it back. QTest runs init() and cleanup() around each test function and each data
 * row, so none sees another's files, while the log capture lasts for the whole run and is only
 * cleared. The same program also serves as the child process that the kill test starts, with
 * main() choosing the role from an environment variable.
 */
#include "filtermanager.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

// QTest calls the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table of rows for the slot of the same name.
class tst_FilterLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importNamesAndFiles();
    void importSkipsMissing();
    void indexFormat();
    void renameDeleteFavourite();
    void thumbnails();
    void replaceTable();
    void hostileIds_data();
    void hostileIds();
    void unreadableIndex_data();
    void unreadableIndex();
    void indexReplacedAtomically();
    void killedWhileSavingKeepsIndexReadable();

private:
    // Both helpers write into src, beside the library and not in it, so a test can tell the
    // imported copy from its source. The default content is enough because import does not parse
    // the table.
    QString makeFile(const QString &name, const QByteArray &content = "LUT_3D_SIZE 2\n");
    QString makeImage(const QString &name, const QColor &color);
    QString readIndex() const;

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir so that it is destroyed first; the manager must not outlive the folder
    // it works in.
    std::unique_ptr<FilterManager> m_manager;
};

void tst_FilterLibrary::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
}

void tst_FilterLibrary::init()
{
    // Without this, a message logged by an earlier test could satisfy a later
    // LogCapture::contains().
    LogCapture::clear();
    m_dir = std::make_unique<QTemporaryDir>();
    // The helpers open files for writing, which does not create missing parent folders.
    QDir(m_dir->path()).mkpath(QStringLiteral("src"));
    // The constructor creates the library folder with its parents.
    m_manager = std::make_unique<FilterManager>(m_dir->filePath(QStringLiteral("app/filters")));
    QVERIFY(QFileInfo(m_manager->filtersDir()).isDir());
}

void tst_FilterLibrary::cleanup()
{
    // The manager goes first, because resetting m_dir deletes the whole tree under it.
    m_manager.reset();
    m_dir.reset();
}

// Overwrites a file of the same name. The data is flushed when the QFile is destroyed on return,
// so the caller gets a path that is ready to read. Failure ends the run through qFatal, as QVERIFY
// cannot be used in a function that returns a value.
QString tst_FilterLibrary::makeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(QStringLiteral("src/") + name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    file.write(content);
    return path;
}

// The suffix of the name selects the format QImage writes. JPEG is lossy, so tests on the result
// compare a colour channel with a threshold and not an exact colour.
QString tst_FilterLibrary::makeImage(const QString &name, const QColor &color)
{
    const QString path = m_dir->filePath(QStringLiteral("src/") + name);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    if (!image.save(path))
        qFatal("cannot save image");
    return path;
}

// Returns a null string when the index cannot be opened, which then fails the caller's comparison.
QString tst_FilterLibrary::readIndex() const
{
    QFile file(m_manager->metadataPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void tst_FilterLibrary::importNamesAndFiles()
{
    QSignalSpy changed(m_manager.get(), &FilterManager::filtersChanged);
    const QString warm = makeFile(QStringLiteral("warm.v2.final.cube"), "warm");
    QDir(m_dir->filePath(QStringLiteral("src"))).mkpath(QStringLiteral("b"));
    const QString warmToo = m_dir->filePath(QStringLiteral("src/b/warm.cube"));
    QVERIFY(QFile::copy(warm, warmToo));
    const QString notATable = makeFile(QStringLiteral("notes.cube"), "just some text");

    QVERIFY(m_manager->importFilters({warm, warmToo, notATable}));
    // One signal for the whole batch, not one per file.
    QCOMPARE(changed.count(), 1);
    const QVariantList filters = m_manager->getFilters();
    QCOMPARE(filters.size(), 3);
    QStringList ids;
    for (const QVariant &v : filters) {
        const QVariantMap entry = v.toMap();
        const QString id = entry.value("id").toString();
        // The id doubles as the folder name, so its form is checked strictly: eight lowercase hex
        // digits.
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}$").match(id).hasMatch(), qPrintable(id));
        QCOMPARE(entry.value("cubePath").toString(),
                 m_manager->filtersDir() + "/" + id + "/filter.cube");
        QVERIFY(QFile::exists(entry.value("cubePath").toString()));
        QCOMPARE(entry.value("thumbnailPath").toString(), QString());
        // The key is absent until the first toggle; readers must treat a missing key as not
        // favourite.
        QVERIFY(!entry.contains("favorite"));
        ids << id;
    }
    // Two files both named "warm" must still get separate folders, or the second table would
    // overwrite the first.
    QVERIFY(ids.at(0) != ids.at(1));
    // Names stop at the first dot; names may repeat; an unparsed file is still imported.
    QCOMPARE(filters.at(0).toMap().value("name").toString(), QString("warm"));
    QCOMPARE(filters.at(1).toMap().value("name").toString(), QString("warm"));
    QCOMPARE(filters.at(2).toMap().value("name").toString(), QString("notes"));
    // Entries come back in the order of the import list, so the first one must hold the bytes of
    // the first file.
    QFile copy(filters.at(0).toMap().value("cubePath").toString());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("warm"));
}

void tst_FilterLibrary::importSkipsMissing()
{
    QSignalSpy changed(m_manager.get(), &FilterManager::filtersChanged);
    QVERIFY(!m_manager->importFilters({m_dir->filePath("src/none.cube"), QString()}));
    QCOMPARE(changed.count(), 0);
    // An import that adds nothing returns false, emits nothing and does not even create the index.
    QVERIFY(!QFile::exists(m_manager->metadataPath()));

    // One usable file among missing ones is enough for success.
    QVERIFY(m_manager->importFilters({m_dir->filePath("src/none.cube"), makeFile("a.cube")}));
    QCOMPARE(m_manager->getFilters().size(), 1);
    QCOMPARE(changed.count(), 1);

    // A folder given as a file fails its copy with a log line and is skipped.
    QVERIFY(!m_manager->importFilters({m_dir->filePath("src")}));
    QVERIFY(LogCapture::contains("[FilterManager] Failed to copy"));
    QCOMPARE(m_manager->getFilters().size(), 1);
}

void tst_FilterLibrary::indexFormat()
{
    QVERIFY(m_manager->importFilters({makeFile("one.cube")}));
    const QString id = m_manager->getFilters().at(0).toMap().value("id").toString();
    // The toggle puts the favourite key into the index, so that the expected text below covers all
    // five keys.
    QVERIFY(m_manager->toggleFilterFavorite(id));
    const QString text = readIndex();
    // Indented by four spaces, keys in alphabetical order.
    const QString expected = QStringLiteral("[\n    {\n        \"cubePath\": \"%1\",\n"
                                            "        \"favorite\": true,\n"
                                            "        \"id\": \"%2\",\n"
                                            "        \"name\": \"one\",\n"
                                            "        \"thumbnailPath\": \"\"\n    }\n]\n")
                                 .arg(m_manager->filtersDir() + "/" + id + "/filter.cube", id);
    QCOMPARE(text, expected);

    // Keys a hand edit added survive every rewrite.
    QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    QJsonObject entry = array.at(0).toObject();
    entry.insert("note", "for weddings");
    // toObject() gave a copy, so the changed entry has to be put back into the array.
    array[0] = entry;
    QFile file(m_manager->metadataPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(array).toJson());
    file.close();
    // The note exists only in the file, so it can survive this rename only if the manager reads
    // the index again before saving.
    QVERIFY(m_manager->renameFilter(id, "Wedding"));
    QCOMPARE(m_manager->getFilters().at(0).toMap().value("note").toString(),
             QString("for weddings"));
}

void tst_FilterLibrary::renameDeleteFavourite()
{
    QSignalSpy changed(m_manager.get(), &FilterManager::filtersChanged);
    QVERIFY(m_manager->importFilters({makeFile("a.cube"), makeFile("b.cube"), makeFile("c.cube")}));
    QVariantList filters = m_manager->getFilters();
    const QString a = filters.at(0).toMap().value("id").toString();
    const QString b = filters.at(1).toMap().value("id").toString();
    const QString c = filters.at(2).toMap().value("id").toString();

    // Names are stored exactly as given: an empty one is accepted and surrounding spaces are not
    // trimmed.
    QVERIFY(m_manager->renameFilter(b, QString()));
    QCOMPARE(m_manager->getFilters().at(1).toMap().value("name").toString(), QString());
    QVERIFY(m_manager->renameFilter(b, "  Warm  "));
    QCOMPARE(m_manager->getFilters().at(1).toMap().value("name").toString(), QString("  Warm  "));

    QVERIFY(m_manager->toggleFilterFavorite(c));
    QVERIFY(m_manager->toggleFilterFavorite(a));
    // The return value is the new state, so false here means "no longer a favourite". An unknown
    // id, tested further down, gives false as well.
    QVERIFY(!m_manager->toggleFilterFavorite(a));
    const QVariantMap afterTwo = m_manager->getFilters().at(0).toMap();
    // Switching off stores false and keeps the key, unlike a filter that was never toggled.
    QVERIFY(afterTwo.contains("favorite"));
    QCOMPARE(afterTwo.value("favorite").toBool(), false);
    const QVariantList favourites = m_manager->getFavoriteFilters();
    QCOMPARE(favourites.size(), 1);
    QCOMPARE(favourites.at(0).toMap().value("id").toString(), c);

    const int before = changed.count();
    QVERIFY(m_manager->deleteFilter(b));
    QVERIFY(!QFileInfo::exists(m_manager->filtersDir() + "/" + b));
    filters = m_manager->getFilters();
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).toMap().value("id").toString(), a);
    QCOMPARE(filters.at(1).toMap().value("id").toString(), c);
    QVERIFY(!m_manager->deleteFilter(b));
    QVERIFY(!m_manager->renameFilter(b, "x"));
    QVERIFY(!m_manager->toggleFilterFavorite(b));
    // Of the four calls since the count was taken, only the successful delete may signal.
    QCOMPARE(changed.count(), before + 1);
}

void tst_FilterLibrary::thumbnails()
{
    QVERIFY(m_manager->importFilters({makeFile("a.cube")}));
    const QString id = m_manager->getFilters().at(0).toMap().value("id").toString();
    const QString folder = m_manager->filtersDir() + "/" + id;

    QVERIFY(m_manager->setFilterThumbnail(id, makeImage("first.jpg", Qt::red)));
    QCOMPARE(m_manager->getFilters().at(0).toMap().value("thumbnailPath").toString(),
             folder + "/thumbnail.jpg");
    // A second JPG replaces the file in place.
    QVERIFY(m_manager->setFilterThumbnail(id, makeImage("second.jpg", Qt::blue)));
    // The first picture was pure red, with blue near 0, so a value above 200 proves that the new
    // picture is in place.
    QVERIFY(QImage(folder + "/thumbnail.jpg").pixelColor(1, 1).blue() > 200);
    // A PNG after a JPG deletes the old file.
    QVERIFY(m_manager->setFilterThumbnail(id, makeImage("third.png", Qt::green)));
    QVERIFY(!QFile::exists(folder + "/thumbnail.jpg"));
    QCOMPARE(m_manager->getFilters().at(0).toMap().value("thumbnailPath").toString(),
             folder + "/thumbnail.png");

    // Not a picture, or missing: refused with a log line, nothing changes.
    QSignalSpy changed(m_manager.get(), &FilterManager::filtersChanged);
    // The .png suffix is not enough: the content has to decode as an image.
    QVERIFY(!m_manager->setFilterThumbnail(id, makeFile("fake.png", "not an image at all")));
    QVERIFY(LogCapture::contains("not a readable image"));
    QVERIFY(!m_manager->setFilterThumbnail(id, m_dir->filePath("src/absent.png")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(QImage(folder + "/thumbnail.png").pixelColor(1, 1).green() > 200);
    // The table and the current thumbnail. Hidden files are listed too, so a temporary file left
    // behind would raise the count.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_FilterLibrary::replaceTable()
{
    QVERIFY(m_manager->importFilters({makeFile("a.cube", "old")}));
    const QString id = m_manager->getFilters().at(0).toMap().value("id").toString();
    const QString cube = m_manager->filtersDir() + "/" + id + "/filter.cube";
    QVERIFY(m_manager->replaceFilterFile(id, makeFile("new.cube", "new")));
    QFile file(cube);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
    // The same QFile is opened again below, and open() fails on a file that is still open.
    file.close();
    // Replacing with its own file keeps it.
    QVERIFY(m_manager->replaceFilterFile(id, cube));
    // Source and target are one file here; deleting the target before copying would lose the
    // table.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
    file.close();
    // A failed copy keeps the previous table.
    QVERIFY(!m_manager->replaceFilterFile(id, m_dir->filePath("src/absent.cube")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
}

void tst_FilterLibrary::hostileIds_data()
{
    QTest::addColumn<QString>("id");
    // Joined to the filters folder, an empty id and "." both name that folder itself, so a delete
    // that went through would remove the whole library.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    // Names the app folder, the parent of the library, where the test puts keep.txt.
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("slash") << QStringLiteral("a/b");
    // An ordinary file name character on Unix, but a path separator on Windows.
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("parent path") << QStringLiteral("../app");
}

void tst_FilterLibrary::hostileIds()
{
    // An index edited by hand to hold these ids: no operation may reach
    // outside the filters folder through them.
    QFETCH(QString, id);
    const QString outside = m_dir->filePath("app/keep.txt");
    QVERIFY(QFile(outside).open(QIODevice::WriteOnly));
    // Gives the "a/b" row a real folder to hit; without it a delete would have nothing to destroy
    // and the check would prove little.
    QDir(m_manager->filtersDir()).mkpath("a/b");
    QFile(m_manager->filtersDir() + "/a/b/keep.txt").open(QIODevice::WriteOnly);
    // The id is present in the index, so the calls below cannot fail merely because no entry
    // matches.
    QJsonObject entry{{"id", id}, {"name", "evil"}, {"cubePath", outside}, {"thumbnailPath", ""}};
    QFile file(m_manager->metadataPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray{entry}).toJson());
    file.close();

    QSignalSpy changed(m_manager.get(), &FilterManager::filtersChanged);
    QVERIFY(!m_manager->deleteFilter(id));
    QVERIFY(!m_manager->renameFilter(id, "x"));
    // The entry has no favourite key, so a toggle that went through would return true; false
    // therefore means refused.
    QVERIFY(!m_manager->toggleFilterFavorite(id));
    // This picture and the table below are usable input, which leaves the id as the only reason to
    // refuse.
    QVERIFY(!m_manager->setFilterThumbnail(id, makeImage("t.png", Qt::red)));
    QVERIFY(!m_manager->replaceFilterFile(id, makeFile("n.cube")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFile::exists(m_manager->filtersDir() + "/a/b/keep.txt"));
    QVERIFY(QFileInfo(m_manager->filtersDir()).isDir());
    // The entry is still listed: refusing to act on an id does not drop it from the index.
    QCOMPARE(m_manager->getFilters().size(), 1);
}

void tst_FilterLibrary::unreadableIndex_data()
{
    QTest::addColumn<QByteArray>("content");
    // Valid JSON, but the top level must be an array.
    QTest::newRow("object") << QByteArray("{\"id\": \"abc\"}");
    QTest::newRow("truncated") << QByteArray("[\n    {\n        \"cubePath\": \"/x");
    // The length is given because the data starts with a NUL, where a plain C string would end.
    // The literal has 11 characters, so 12 takes in its closing NUL too.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
}

void tst_FilterLibrary::unreadableIndex()
{
    QFETCH(QByteArray, content);
    QFile file(m_manager->metadataPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    // Reading alone yields an empty list and a log line, not a failure.
    QCOMPARE(m_manager->getFilters(), QVariantList());
    QVERIFY(LogCapture::contains("Unreadable index"));
    // The library keeps working, and the unreadable file is kept aside.
    QVERIFY(m_manager->importFilters({makeFile("a.cube")}));
    QCOMPARE(m_manager->getFilters().size(), 1);
    const QStringList kept =
        QDir(m_manager->filtersDir()).entryList({"metadata.unreadable-*.json"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile keptFile(m_manager->filtersDir() + "/" + kept.first());
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    // Compared byte by byte, so the user can still recover the old content by hand.
    QCOMPARE(keptFile.readAll(), content);
}

void tst_FilterLibrary::indexReplacedAtomically()
{
    // The index is never rewritten in place: each save writes a new file and
    // renames it over the old one, so a crash before the rename leaves the old
    // index whole. The inode changes at every save; a leftover temporary file
    // of an interrupted save does not disturb reading.
    QVERIFY(m_manager->importFilters({makeFile("a.cube")}));
    // The empty braces zero the structure. The struct keyword is required because stat is also the
    // name of the function.
    struct stat before
    {
    };
    QVERIFY(::stat(QFile::encodeName(m_manager->metadataPath()).constData(), &before) == 0);
    const QString id = m_manager->getFilters().at(0).toMap().value("id").toString();
    // Named like the index plus a random suffix and cut off in the middle of a string, as an
    // interrupted save would leave it.
    QFile leftover(m_manager->filtersDir() + "/metadata.json.XyZ123");
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("[{\"id\": \"half");
    leftover.close();

    QVERIFY(m_manager->renameFilter(id, "renamed"));
    struct stat after
    {
    };
    QVERIFY(::stat(QFile::encodeName(m_manager->metadataPath()).constData(), &after) == 0);
    // Old and new file exist side by side until the rename, so their inode numbers must differ; a
    // rewrite in place would keep the number.
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(m_manager->getFilters().at(0).toMap().value("name").toString(), QString("renamed"));
    QVERIFY(!LogCapture::contains("Unreadable index"));
}

void tst_FilterLibrary::killedWhileSavingKeepsIndexReadable()
{
    // A child process rewrites a large index as fast as it can and is killed
    // at arbitrary moments; every time, the index on disk must still be a
    // whole JSON array of all entries.
    QJsonArray seed;
    // Many entries make each save take longer, so a kill is more likely to land inside one. Ids
    // are the counter as eight hex digits: 10 becomes "0000000a" and 2999 becomes "00000bb7".
    for (int i = 0; i < 3000; ++i) {
        seed.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'))},
                                {"name", QStringLiteral("filter number %1").arg(i)},
                                {"cubePath", QStringLiteral("/nowhere/%1/filter.cube").arg(i)},
                                {"thumbnailPath", ""}});
    }
    QFile file(m_manager->metadataPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(seed).toJson());
    file.close();

    // A fixed seed repeats the same pauses in every run, though where the kill lands still depends
    // on the machine.
    QRandomGenerator rng(99);
    // The index is not seeded again between rounds; each child starts from what the last kill
    // left.
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOOKS_SAVE_LOOP_DIR", m_manager->filtersDir());
        child.setProcessEnvironment(env);
        // Starts this same test program; the variable set above sends its main() into the save
        // loop.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.start();
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000)); // the child says it is looping
        // Pauses 5 to 59 ms, as the upper bound is exclusive.
        QThread::msleep(rng.bounded(5, 60));
        child.kill();
        // The child must be gone before the index is read, so that the check sees the state the
        // kill left.
        QVERIFY(child.waitForFinished(10000));

        QFile index(m_manager->metadataPath());
        QVERIFY(index.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(index.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Toggling changes entries but adds or removes none, so the count must hold in every
        // round.
        QCOMPARE(document.array().size(), 3000);
    }
}

// With LOOKS_SAVE_LOOP_DIR set, the program is the child of the test above:
// it toggles a favourite in that library until it is killed.
int main(int argc, char *argv[])
{
    // Tested before QTest starts, or the child would run the whole suite and start children of its
    // own.
    const QString loopDir = qEnvironmentVariable("LOOKS_SAVE_LOOP_DIR");
    if (!loopDir.isEmpty()) {
        QCoreApplication app(argc, argv);
        FilterManager manager(loopDir);
        // value(0) gives an empty id for an empty library, where at(0) would be out of range.
        const QString id = manager.getFilters().value(0).toMap().value("id").toString();
        std::printf("looping\n");
        // Output to a pipe is buffered in full, so without the flush the parent would wait out its
        // ten seconds and fail.
        std::fflush(stdout);
        for (;;)
            manager.toggleFilterFavorite(id);
    }
    QCoreApplication app(argc, argv);
    tst_FilterLibrary test;
    // The number of failed tests becomes the exit code, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filterlibrary.moc"
