#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// Tiny pictures and layouts made on the fly.
class Fixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString tempDir() const { return m_dir.path(); }
    // A picture filled with a colour, a darker border and a big label.
    Q_INVOKABLE QString makePhoto(const QString &name, int width, int height,
                                  const QString &color, const QString &label);
    // A layout picture with transparent windows and its side file. slots:
    // list of maps {x, y, width, height}; withSize false leaves the size out
    // of the side file.
    Q_INVOKABLE QString makeLayout(const QString &folder, const QString &name, int width,
                                   int height, const QVariantList &slotRects,
                                   bool withSize = true);
    Q_INVOKABLE bool fileExists(const QString &path) const;

private:
    QTemporaryDir m_dir;
};
