#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

// Path and file helpers shared by the composition and overlay operations.
class ImageFiles
{
public:
    // Drops a leading "file:///" (exact case) and nothing else.
    static QString stripTripleSlashUrl(const QString &text);
    // Drops a leading "file:///", or else "file://" (exact case).
    static QString stripFileUrl(const QString &text);
    // stripFileUrl, then percent-decoding (UTF-8) and native separators.
    static QString overlaySourcePath(const QString &text);

    // "<folder>/<complete base name><marker><suffix>" beside the source;
    // an empty suffix is replaced by defaultSuffix (which may itself be "").
    // marker is e.g. "_stk." (its trailing dot is part of it).
    static QString besideSource(const QString &sourcePath, const QString &marker,
                                const QString &defaultSuffix);

    // Decodes a picture (format from the suffix, else the content). The
    // reader's allocation limit is raised first so that digital strips of up
    // to 40 MP (160 MB as 32-bit pixels) can be read back.
    static QImage read(const QString &path);
    static void ensureAllocationLimit();
    static constexpr int kAllocationLimitMB = 512;

    // "file:///" + path with forward slashes.
    static QString fileUrl(const QString &path);

    // Writes through a temporary file and a rename, so a reader never sees
    // a half-written picture and a failed write leaves an older file intact.
    // An empty format means: from the path's suffix.
    static bool writeImage(const QImage &image, const QString &path, const QByteArray &format,
                           int quality);

    // The size a picture of natural size is shown at, fitted into box with its aspect kept and
    // never enlarged (each side rounded up, at least 1): what a page decodes it at. An invalid
    // natural size or an empty box gives an invalid size.
    static QSize fittedSize(const QSize &natural, const QSizeF &box);
    // The picture's size from its header (a path or a "file:" URL), without decoding it;
    // invalid when it cannot be read.
    static QSize headerSize(const QString &pathOrUrl);

    // Pixel count from a real number: half away from zero; NaN gives 0 and
    // values beyond the int range are held at its ends.
    static int roundPixels(double value);
    // Real to int dropping the fraction, with the same guards.
    static int truncPixels(double value);
};
