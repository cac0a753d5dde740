/*
 * Exercises a StickerManager on a real but temporary directory tree, checking return values,
 * emitted signals and the files left on disk. init() gives each test row a new directory and a new
 * manager, and cleanup() destroys both, so no row sees another's stickers. Source pictures are
 * made under src/, apart from the manager's own app/stickers folder, so a copy can be told from
 * its original. Some tests go around the manager and rewrite its index with writeIndex(); they
 * count on the next manager call picking up the new content.
 */
#include "logcapture.h"
#include "stickermanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

class tst_StickerManager : public QObject
{
    Q_OBJECT
private slots:
    // One capture serves the whole run. init() empties it through the static clear(), so a
    // contains() check sees only lines logged since its own row began.
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }
    void init();
    void cleanup();

    void importStoresFiles_data();
    void importStoresFiles();
    void importMixedAndMissing();
    void renameAndDelete();
    void extraKeysSurvive();
    void hostileIds_data();
    void hostileIds();
    void unreadableIndex();
    void interruptedWriteKeepsIndex();

private:
    // Neither this default content nor the "IMG" used elsewhere is a decodable picture, so these
    // tests hold only while importing copies bytes without checking the image format.
    QString makeFile(const QString &name, const QByteArray &content = "png bytes");
    void writeIndex(const QByteArray &content);

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StickerManager> m_manager;
};

void tst_StickerManager::init()
{
    LogCapture::clear();
    m_dir = std::make_unique<QTemporaryDir>();
    // makeFile() opens files below src/, and QFile does not create missing parent folders.
    QDir(m_dir->path()).mkpath("src");
    // Neither app nor app/stickers exists at this point; the check below requires both levels to
    // have been created by the manager.
    m_manager = std::make_unique<StickerManager>(m_dir->filePath("app/stickers"));
    QVERIFY(QFileInfo(m_manager->stickersDir()).isDir());
}

void tst_StickerManager::cleanup()
{
    // The manager goes first because its files live inside the directory that the next line
    // removes from disk.
    m_manager.reset();
    m_dir.reset();
}

QString tst_StickerManager::makeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath("src/" + name);
    QFile file(path);
    // QVERIFY leaves with a bare return, which a function returning QString cannot use, so a
    // failed setup aborts the run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    file.write(content);
    return path;
}

void tst_StickerManager::writeIndex(const QByteArray &content)
{
    // Replaces the index without telling the manager, so nothing here emits stickersChanged.
    QFile file(m_manager->metadataPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write index");
    file.write(content);
}

void tst_StickerManager::importStoresFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("name");
    // The display name ends at the first dot while the stored suffix starts after the last one:
    // "heart.love.png" gives "heart" and "sticker.png", and "love" is dropped.
    QTest::newRow("two dots") << "heart.love.png"
                              << "sticker.png"
                              << "heart";
    QTest::newRow("no suffix") << "star"
                               << "sticker.png"
                               << "star";
    QTest::newRow("upper-case suffix") << "cat.JPG"
                                       << "sticker.JPG"
                                       << "cat";
    QTest::newRow("Unicode name") << "tim đỏ.png"
                                  << "sticker.png"
                                  << "tim đỏ";
    // The unescaped name is odd.\..\x, a single file name where backslash is not a separator. The
    // first dot ends "odd" and the last dot leaves the suffix \x.
    QTest::newRow("backslashes stay in the name") << "odd.\\..\\x"
                                                  << "sticker.\\x"
                                                  << "odd";
}

void tst_StickerManager::importStoresFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QString, storedName);
    QFETCH(QString, name);
    QSignalSpy changed(m_manager.get(), &StickerManager::stickersChanged);
    QVERIFY(m_manager->importStickers({makeFile(fileName, "IMG")}));
    QCOMPARE(changed.count(), 1);
    const QVariantList stickers = m_manager->getStickers();
    QCOMPARE(stickers.size(), 1);
    const QVariantMap entry = stickers.at(0).toMap();
    const QString id = entry.value("id").toString();
    // The id doubles as the name of the sticker's folder, as the path built below shows.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}$").match(id).hasMatch());
    QCOMPARE(entry.value("name").toString(), name);
    const QString path = m_manager->stickersDir() + "/" + id + "/" + storedName;
    QCOMPARE(entry.value("path").toString(), path);
    QFile stored(path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("IMG"));
    QCOMPARE(QDir(m_manager->stickersDir() + "/" + id).entryList(QDir::Files).size(), 1);
}

// An import succeeds if at least one file gets in. When none does, it returns false, emits nothing
// and does not even create an index.
void tst_StickerManager::importMixedAndMissing()
{
    QSignalSpy changed(m_manager.get(), &StickerManager::stickersChanged);
    QVERIFY(!m_manager->importStickers({m_dir->filePath("src/none.png")}));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(m_manager->metadataPath()));

    QVERIFY(m_manager->importStickers({m_dir->filePath("src/none.png"), makeFile("a.png")}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_manager->getStickers().size(), 1);

    // A folder given as a file: its copy fails with a log line.
    QVERIFY(!m_manager->importStickers({m_dir->filePath("src")}));
    QVERIFY(LogCapture::contains("[StickerManager] Failed to copy"));
    // The failed copy must not leave an entry behind; the one sticker is still a.png.
    QCOMPARE(m_manager->getStickers().size(), 1);
}

void tst_StickerManager::renameAndDelete()
{
    QVERIFY(m_manager->importStickers({makeFile("a.png"), makeFile("b.png"), makeFile("c.png")}));
    const QVariantList stickers = m_manager->getStickers();
    const QString a = stickers.at(0).toMap().value("id").toString();
    const QString b = stickers.at(1).toMap().value("id").toString();
    const QString c = stickers.at(2).toMap().value("id").toString();
    // Created after the import so that it counts only the edits: one signal for the rename, one
    // for the delete, none for the two refused calls.
    QSignalSpy changed(m_manager.get(), &StickerManager::stickersChanged);

    // An empty name is a legal value and is stored as given, not replaced by a default or refused.
    QVERIFY(m_manager->renameSticker(b, QString()));
    QCOMPARE(m_manager->getStickers().at(1).toMap().value("name").toString(), QString());
    QVERIFY(m_manager->deleteSticker(b));
    QVERIFY(!QFileInfo::exists(m_manager->stickersDir() + "/" + b));
    QVERIFY(!m_manager->deleteSticker(b));
    QVERIFY(!m_manager->renameSticker(b, "x"));
    QCOMPARE(changed.count(), 2);
    const QVariantList left = m_manager->getStickers();
    QCOMPARE(left.size(), 2);
    // Deleting the middle sticker keeps the others in import order.
    QCOMPARE(left.at(0).toMap().value("id").toString(), a);
    QCOMPARE(left.at(1).toMap().value("id").toString(), c);
}

// Adds a key to the first entry by hand, then edits only the second. Since the index is one array,
// saving either edit must carry the untouched entry over with the keys it had.
void tst_StickerManager::extraKeysSurvive()
{
    QVERIFY(m_manager->importStickers({makeFile("a.png"), makeFile("b.png")}));
    QJsonArray array = QJsonDocument::fromJson([this] {
                           QFile f(m_manager->metadataPath());
                           f.open(QIODevice::ReadOnly);
                           return f.readAll();
                       }())
                           .array();
    QJsonObject first = array.at(0).toObject();
    first.insert("artist", "Lan");
    // at() returned a copy, so the changed object has to be put back into the array.
    array[0] = first;
    writeIndex(QJsonDocument(array).toJson());
    const QString second = array.at(1).toObject().value("id").toString();
    QVERIFY(m_manager->renameSticker(second, "B"));
    QCOMPARE(m_manager->getStickers().at(0).toMap().value("artist").toString(), QString("Lan"));
    QVERIFY(m_manager->deleteSticker(second));
    QCOMPARE(m_manager->getStickers().at(0).toMap().value("artist").toString(), QString("Lan"));
}

void tst_StickerManager::hostileIds_data()
{
    QTest::addColumn<QString>("id");
    // Appended unchecked to app/stickers, the empty id means the sticker folder itself, ".." means
    // app, "a/b" a nested folder, and "../../src" the folder that holds keep.png.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("up and over") << QStringLiteral("../../src");
}

void tst_StickerManager::hostileIds()
{
    QFETCH(QString, id);
    const QString keep = makeFile("keep.png");
    // Both the folder and the index entry exist, so a refusal below cannot come from a missing
    // target or an unknown id; it has to come from the form of the id.
    QDir(m_manager->stickersDir()).mkpath("a/b");
    writeIndex(
        QJsonDocument(QJsonArray{QJsonObject{{"id", id}, {"name", "x"}, {"path", keep}}}).toJson());
    QVERIFY(!m_manager->deleteSticker(id));
    QVERIFY(!m_manager->renameSticker(id, "y"));
    QVERIFY(QFile::exists(keep));
    QVERIFY(QFileInfo(m_manager->stickersDir() + "/a/b").isDir());
    QVERIFY(QFileInfo(m_manager->stickersDir()).isDir());
}

void tst_StickerManager::unreadableIndex()
{
    // Valid JSON of the wrong shape: an object where an array is expected counts as unreadable
    // too.
    writeIndex("{\"not\": \"an array\"}");
    QCOMPARE(m_manager->getStickers(), QVariantList());
    QVERIFY(LogCapture::contains("Unreadable index"));
    QVERIFY(m_manager->importStickers({makeFile("a.png")}));
    QCOMPARE(m_manager->getStickers().size(), 1);
    // The unreadable index is kept under another name instead of being overwritten, and reading
    // plus importing produce just one such copy.
    QCOMPARE(QDir(m_manager->stickersDir())
                 .entryList({"metadata.unreadable-*.json"}, QDir::Files)
                 .size(),
             1);
}

void tst_StickerManager::interruptedWriteKeepsIndex()
{
    // The index is written to a new file that is renamed over the old one
    // (the inode changes), never truncated in place, so a crash during the
    // write leaves the previous index whole.
    QVERIFY(m_manager->importStickers({makeFile("a.png")}));
    struct stat before
    {
    };
    QVERIFY(::stat(QFile::encodeName(m_manager->metadataPath()).constData(), &before) == 0);
    const QString id = m_manager->getStickers().at(0).toMap().value("id").toString();
    QVERIFY(m_manager->renameSticker(id, "renamed"));
    struct stat after
    {
    };
    QVERIFY(::stat(QFile::encodeName(m_manager->metadataPath()).constData(), &after) == 0);
    // The old file still holds its inode while the new one is written, so the two numbers cannot
    // coincide by reuse.
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(m_manager->getStickers().at(0).toMap().value("name").toString(), QString("renamed"));
}

QTEST_GUILESS_MAIN(tst_StickerManager)
#include "tst_stickermanager.moc"
