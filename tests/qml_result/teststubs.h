#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// Records every print call the pages make and lets a test answer as the
// printer manager would.
class PrinterManagerStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void printImageWithSettings(const QString &imagePath, int copies,
                                            const QString &paperSize, int quality, bool cutMode,
                                            bool matteFinish);
    Q_INVOKABLE void autoFindAndPrint(const QString &imagePath, int copies, bool cutMode,
                                      int quality);
    Q_INVOKABLE void reset();

    // Test side: the answers of the real manager.
    Q_INVOKABLE void finish(bool success, const QString &message)
    {
        emit printFinished(success, message);
    }
    Q_INVOKABLE void fail(const QString &error) { emit errorOccurred(error); }
    Q_INVOKABLE void scanStarted() { emit autoPrintScanStarted(); }
    Q_INVOKABLE void scanProgress(const QString &message) { emit autoPrintScanProgress(message); }
    Q_INVOKABLE void scanFinished(bool success, const QString &name)
    {
        emit autoPrintScanFinished(success, name);
    }

signals:
    void callsChanged();
    void printFinished(bool success, const QString &message);
    void errorOccurred(const QString &error);
    void autoPrintScanStarted();
    void autoPrintScanProgress(const QString &message);
    void autoPrintScanFinished(bool success, const QString &printerName);

private:
    QVariantList m_calls;
};

// The object store as the result page sees it: the gallery link and the
// upload signals.
class S3UploaderStub : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString buildSessionUrl(const QString &hwid, int eventId,
                                        const QString &sessionId) const;
    Q_INVOKABLE void started() { emit uploadStarted(); }
    Q_INVOKABLE void finished(const QString &url) { emit uploadFinished(url); }
    Q_INVOKABLE void failed(const QString &message) { emit uploadError(message); }
signals:
    void uploadStarted();
    void uploadFinished(const QString &url);
    void uploadError(const QString &message);
};

class MachineIdentityStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hwid READ hwid WRITE setHwid NOTIFY hwidChanged)
public:
    using QObject::QObject;
    QString hwid() const { return m_hwid; }
    void setHwid(const QString &hwid)
    {
        if (hwid == m_hwid)
            return;
        m_hwid = hwid;
        emit hwidChanged();
    }
signals:
    void hwidChanged();

private:
    QString m_hwid;
};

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
