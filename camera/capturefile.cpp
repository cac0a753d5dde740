/*
 * Encodes an image into a QSaveFile, which replaces the target only on commit.
 */
#include "capturefile.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

bool CaptureFile::writeImage(const QImage &image, const QString &path, const QByteArray &format,
                             int quality)
{
    // A suffix is lowercased, so "a.JPG" gives "jpg".
    const QByteArray type = format.isEmpty() ? QFileInfo(path).suffix().toLower().toLatin1()
                                             : format;
    QSaveFile file(path);
    if (type.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, type);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        // After cancelling, the target keeps its earlier content.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
