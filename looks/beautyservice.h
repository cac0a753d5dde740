#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The looks operations the UI reaches through EventManager: skin retouching of
// a preview photo and of a finished strip, and colour sampling. They use no
// event data and no database; the work itself is in BeautyOperations.
//
// Threads: lives on the GUI thread; previews run on the global pool and their
// answer is emitted on this object's thread.
class BeautyService : public QObject
{
    Q_OBJECT

public:
    explicit BeautyService(QObject *parent = nullptr);

    // Retouches a copy of the photo on a worker of the global pool and
    // announces the written file as a "file:" URL through beautyPreviewReady
    // ("" on failure). Missing trailing arguments: no skin colours, brighten
    // 0, whiten 0, sharpness 0.35. Values are clamped to [0, 1].
    void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                 const QStringList &skinColors, float brighten, float whiten,
                                 float sharpness);
    void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                 const QStringList &skinColors, float brighten, float whiten);
    void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                 const QStringList &skinColors, float brighten);
    void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                 const QStringList &skinColors);
    void applyBeautyPreviewAsync(const QString &imagePath, float intensity);
    // Softens the whole strip on this thread; the new file's plain path, or "".
    QString applyBeautyToStrip(const QString &stripPath, float intensity);
    // "#rrggbb" of the image at the relative position, or "".
    QString sampleImageColor(const QString &imagePath, float relX, float relY);

signals:
    void beautyPreviewReady(const QString &resultPath);
};
