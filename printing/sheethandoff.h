#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Pictures handed to the print routine in memory before their files exist:
// the page is made from the pixels, and the files (the picture itself and the
// copies made on the way to it) are written by the print job once its pages
// are with the spooler, before it records or reports anything. An offer no
// print claims within kUnclaimedMs is written on the global pool; whatever is
// still unwritten when the object goes is written then.
//
// Threads: offer and claim on the owner's thread (the GUI thread);
// writeFiles on any thread, once per offer (a second caller waits for the first).
class SheetHandoff : public QObject
{
    Q_OBJECT
public:
    using Writer = std::function<void()>;

    explicit SheetHandoff(QObject *parent = nullptr);
    ~SheetHandoff() override;

    void offer(const QString &path, const QImage &image, Writer writeFiles);
    // Whether path was offered and its files are not written yet.
    bool isPending(const QString &path) const;
    // The offered picture of path (a null image when there is none); a claimed
    // offer waits for the print job's writeFiles.
    QImage claim(const QString &path);
    // Writes path's files if they were offered and not written yet; returns
    // once they are written. False when path was never offered.
    bool writeFiles(const QString &path);

    static constexpr int kUnclaimedMs = 5000;

signals:
    // The files of an offer are written, whichever way it came about (a print
    // job, no print taking it, the object going); path as absolute file path.
    // Queued to the owner's thread.
    void filesWritten(const QString &path);

private:
    struct Entry
    {
        QMutex writing; // held while the writer runs: a second caller waits for it
        QMutex state;   // guards the fields below, never held for long
        QImage image;
        Writer writer;
        bool claimed = false;
        bool started = false;
        bool written = false;
    };
    void writeEntry(const QString &key, Entry &entry);
    std::shared_ptr<Entry> find(const QString &path) const;

    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};
