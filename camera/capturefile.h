#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures the booth keeps (captures, their mirrored form, webcam stills) are
// written through a temporary file beside the target and a rename, so a kill
// or a full disk leaves the previous file or the complete new one, never a
// cut one.
class CaptureFile
{
public:
    // format empty: from the path's suffix. quality -1: the writer's default.
    static bool writeImage(const QImage &image, const QString &path,
                           const QByteArray &format = QByteArray(), int quality = -1);
};
