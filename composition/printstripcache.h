#pragma once

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QString>

// The print-size strip last made, kept decoded, so that a print starts from
// its pixels in memory instead of reading its file back. Thread-safe. The
// entry counts only while its file is unchanged (same size and modification
// time); a newer strip replaces it.
class PrintStripCache
{
public:
    void put(const QString &path, const QImage &image);
    // The pixels of path's file, or a null image.
    QImage find(const QString &path) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QString m_path;
    QDateTime m_modified;
    qint64 m_size = -1;
    QImage m_image;
};
