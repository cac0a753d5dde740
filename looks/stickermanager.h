#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The operators' sticker library: one folder per sticker under
// <application dir>/stickers holding "sticker.<suffix>", indexed by
// stickers/metadata.json. Everything is read from and written to disk on
// each call; lives on the GUI thread.
class StickerManager : public QObject
{
    Q_OBJECT
public:
    explicit StickerManager(QObject *parent = nullptr);
    // Library in a folder of the caller's choosing (tests).
    explicit StickerManager(const QString &stickersDir, QObject *parent = nullptr);

    // Every entry ("id", "name", "path"), in import order.
    Q_INVOKABLE QVariantList getStickers() const;
    // Copies each existing file in; true when at least one was imported.
    Q_INVOKABLE bool importStickers(const QStringList &paths);
    Q_INVOKABLE bool renameSticker(const QString &stickerId, const QString &newName);
    // Removes the sticker's folder and its entry.
    Q_INVOKABLE bool deleteSticker(const QString &stickerId);

    QString stickersDir() const { return m_stickersDir; }
    QString metadataPath() const;
    QVariantList loadMetadata() const;
    void saveMetadata(const QVariantList &entries) const;
    static QString generateShortId();

signals:
    void stickersChanged();

private:
    int findEntry(const QVariantList &entries, const QString &stickerId) const;

    QString m_stickersDir;
};
