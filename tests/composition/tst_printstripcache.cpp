// The print-size strip kept decoded: found while its file is unchanged, never
// once the file is rewritten, touched or gone, nor for another file.
#include "printstripcache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_PrintStripCache : public QObject
{
    Q_OBJECT
private slots:
    void foundOnlyWhileTheFileIsUnchanged_data();
    void foundOnlyWhileTheFileIsUnchanged();
};

void tst_PrintStripCache::foundOnlyWhileTheFileIsUnchanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("found");

    QTest::newRow("unchanged") << "" << true;
    QTest::newRow("same file by another spelling") << "spelling" << true;
    QTest::newRow("another file") << "other" << false;
    QTest::newRow("rewritten") << "rewrite" << false;
    QTest::newRow("touched, same bytes") << "touch" << false;
    QTest::newRow("removed") << "remove" << false;
    QTest::newRow("cleared") << "clear" << false;
}

// Each row starts with its own folder and cache: two JPEGs are written, only the first is put, one
// change is made, and then find is asked. A null image is how find answers that it has nothing.
void tst_PrintStripCache::foundOnlyWhileTheFileIsUnchanged()
{
    QFETCH(QString, change);
    QFETCH(bool, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("strip_print.jpg"));
    QImage pixels(40, 120, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    QVERIFY(pixels.save(path, "JPG", 95));
    QImage other = pixels;
    other.fill(Qt::yellow);
    // This file really exists, so the miss in the "another file" row comes from the path asked for
    // and not from a file that is gone.
    const QString otherPath = dir.filePath(QStringLiteral("other_print.jpg"));
    QVERIFY(other.save(otherPath, "JPG", 95));

    PrintStripCache cache;
    cache.put(path, pixels);
    QString asked = path;
    if (change == QLatin1String("spelling")) {
        asked = dir.path() + QStringLiteral("/./strip_print.jpg");
    } else if (change == QLatin1String("other")) {
        asked = otherPath;
    } else if (change == QLatin1String("rewrite")) {
        // The explicit "PNG" overrides the .jpg ending, so the path stays the same while the bytes
        // and the picture behind it change.
        QVERIFY(other.save(path, "PNG"));
    } else if (change == QLatin1String("touch")) {
        // ReadWrite does not truncate, so the bytes stay as they were. The time is set sixty
        // seconds ahead so that it differs from the one at put even on a file system with coarse
        // time stamps.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("clear")) {
        cache.clear();
    }
    const QImage answer = cache.find(asked);
    QCOMPARE(!answer.isNull(), found);
    if (found)
        QCOMPARE(answer, pixels);
}

QTEST_GUILESS_MAIN(tst_PrintStripCache)
#include "tst_printstripcache.moc"
