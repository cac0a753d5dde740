#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

// How long a test lets zbarimg read one picture. A page-sized picture takes
// it a few seconds alone and minutes on a loaded machine; this is only the
// cut-off for a tool that hangs, well inside the test's own ctest limit.
inline constexpr int kZbarCutOffMs = 240000;

// Tiny pictures and layouts made on the fly.
class Fixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString tempDir() const { return m_dir.path(); }
    // A picture filled with a colour, a darker border and a big label.
    Q_INVOKABLE QString makePhoto(const QString &name, int width, int height, const QString &color,
                                  const QString &label);
    // A layout picture with transparent windows and its side file. slots:
    // list of maps {x, y, width, height}; withSize false leaves the size out
    // of the side file.
    Q_INVOKABLE QString makeLayout(const QString &folder, const QString &name, int width,
                                   int height, const QVariantList &slotRects, bool withSize = true);
    Q_INVOKABLE bool fileExists(const QString &path) const;
    // A ".jpg" file that no decoder reads (a shot handed over broken).
    Q_INVOKABLE QString makeBroken(const QString &name);
    // A picture of one flat colour.
    Q_INVOKABLE QString makeFlat(const QString &name, int width, int height, const QString &color);
    // {width, height} of a picture file (path or file URL); zeros when unreadable.
    Q_INVOKABLE QVariantMap imageSize(const QString &path) const;
    // A copy of a picture (path or file URL) as PNG at target, to look at.
    Q_INVOKABLE bool saveCopy(const QString &path, const QString &target) const;
    // The cut sheet the real builder makes from a strip (path or URL), saved
    // beside the fixture's files; "" on failure.
    Q_INVOKABLE QString buildCutSheet(const QString &stripPath, bool qw410);
    // The QW410 sheet of two uncut thin strips side by side, as the real
    // builder makes it.
    Q_INVOKABLE QString buildSideBySide(const QString &stripPath);
    // The printed sheet cut into its pieces as the printer cuts them (each
    // turned back to the strip's orientation) and read: per piece
    // {qr: zbarimg's text, qrBox: {x, y, w, h} of the QR's light modules,
    //  dateBox: {x, y, w, h} of the dark text outside the QR,
    //  expectedQr, expectedDate: where the same boxes land when a marker strip
    //  carrying them goes through the real builder}.
    // qrRect: {x, y, size} on the strip; dateCentre: {x, y} on the strip.
    // halves: an uncut sheet of two strips side by side, read as its two
    // halves, each compared with the marker strip itself.
    // nearMarks: a sheet of real photos (their own light and dark parts):
    // the boxes are looked for only around the places of the marker's.
    Q_INVOKABLE QVariantList readPieces(const QString &sheetPath, bool cut, bool qw410, bool halves,
                                        int stripWidth, int stripHeight, const QString &qrSource,
                                        const QVariantMap &qrRect, const QVariantMap &dateCentre,
                                        bool nearMarks = false);

private:
    QTemporaryDir m_dir;
    int m_serial = 0;
};
