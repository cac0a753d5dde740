#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DatabaseManager;
class SimulatedSpooler;

// What the QML tests need beyond the context objects: files to work on, photo
// rows in the database and a look at what reached the simulated spooler.
class LooksTestHelper : public QObject
{
    Q_OBJECT
public:
    LooksTestHelper(const QString &rootDir, DatabaseManager *database,
                    std::shared_ptr<SimulatedSpooler> spooler, QObject *parent = nullptr);

    // A folder of the test's own.
    Q_INVOKABLE QString tempDir() const { return m_rootDir; }
    // A solid image of the given size; returns its path, "" on failure.
    Q_INVOKABLE QString writeImage(const QString &path, int width, int height,
                                   const QString &color = QStringLiteral("#808080"));
    // A white frame with `slotCount` transparent windows stacked from top to bottom.
    Q_INVOKABLE QString writeFrame(const QString &path, int width, int height, int slotCount);
    // A 2x2x2 identity table.
    Q_INVOKABLE QString writeCube(const QString &path);
    Q_INVOKABLE bool exists(const QString &path) const;
    // The colour of an image's pixel as "#rrggbb", "#aarrggbb" when not opaque
    // ("" when it cannot be read).
    Q_INVOKABLE QString pixelColor(const QString &path, double xNorm, double yNorm) const;
    // A photo row; createdAt as "yyyy-MM-ddTHH:mm:ss".
    Q_INVOKABLE bool addPhoto(int eventId, const QString &filePath, const QString &sessionId,
                              const QString &type, const QString &createdAt);
    Q_INVOKABLE bool setEventAutoCut(int eventId, bool autoCut);
    Q_INVOKABLE int spooledDocumentCount() const;
    Q_INVOKABLE void clearSpooled();
    // The spooler holds each document at its end until released in arrival
    // order: true sends it, false fails it.
    Q_INVOKABLE void holdDocuments(bool hold);
    Q_INVOKABLE int heldDocuments() const;
    Q_INVOKABLE void releaseDocument(bool send);

private:
    QString m_rootDir;
    DatabaseManager *m_database = nullptr;
    std::shared_ptr<SimulatedSpooler> m_spooler;
};
