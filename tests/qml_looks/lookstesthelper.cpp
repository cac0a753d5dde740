/*
 * Prepares what the QML tests work on and shows them what came out. The file writers create the
 * parent folder, write the file and hand its path back, with an empty string as the sign of
 * failure, so a test can pass the result straight on. Photo and event calls go to the database
 * manager. The print calls go to the spooler object passed in, so what they report is whatever its
 * other holders sent there.
 */
#include "lookstesthelper.h"

#include "databasemanager.h"
#include "photodata.h"
#include "simulatedspooler.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The database stays the caller's and must outlive the helper; the shared pointer keeps the
// spooler alive as long as the helper exists.
LooksTestHelper::LooksTestHelper(const QString &rootDir, DatabaseManager *database,
                                 std::shared_ptr<SimulatedSpooler> spooler, QObject *parent)
    : QObject(parent)
    , m_rootDir(rootDir)
    , m_database(database)
    , m_spooler(std::move(spooler))
{
}

QString LooksTestHelper::writeImage(const QString &path, int width, int height,
                                    const QString &color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(color));
    return image.save(path) ? path : QString();
}

QString LooksTestHelper::writeFrame(const QString &path, int width, int height, int slotCount)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const int margin = width / 10;
    // One margin goes above each window and one below the last. For 600x1800 and three slots the
    // margin is 60 and the height (1800 - 240) / 3 = 520, with tops at 60, 640 and 1220. qMax
    // keeps the division defined for a count of zero, which then gives a plain white picture and
    // an empty list.
    const int slotHeight = (height - margin * (slotCount + 1)) / qMax(1, slotCount);
    QJsonArray windows;
    for (int i = 0; i < slotCount; ++i) {
        const int top = margin + i * (slotHeight + margin);
        // Pixels are set directly so that their alpha becomes 0; painting a transparent colour
        // over the white in the default mode would leave it unchanged.
        for (int y = top; y < top + slotHeight; ++y)
            for (int x = margin; x < width - margin; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
        windows.append(QJsonObject{{QStringLiteral("x"), margin},
                                   {QStringLiteral("y"), top},
                                   {QStringLiteral("width"), width - 2 * margin},
                                   {QStringLiteral("height"), slotHeight}});
    }
    // The side file that lists the windows, beside the picture.
    QFile side(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".json"));
    // The side file comes first, so when it cannot be opened no picture is written either.
    if (!side.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    side.write(QJsonDocument(QJsonObject{{QStringLiteral("slots"), windows}}).toJson());
    side.close();
    return image.save(path) ? path : QString();
}

QString LooksTestHelper::writeCube(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The first channel runs fastest, then the second, then the third; each row equals its own
    // grid position, which makes the table an identity.
    file.write("LUT_3D_SIZE 2\n"
               "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    return path;
}

bool LooksTestHelper::exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

QString LooksTestHelper::pixelColor(const QString &path, double xNorm, double yNorm) const
{
    const QImage image(path);
    if (image.isNull())
        return QString();
    // A position of 1.0 would land one past the edge: on a 100 pixel wide image it gives 100 and
    // is held to 99. Negative positions are held to 0.
    const int x = qBound(0, int(xNorm * image.width()), image.width() - 1);
    const int y = qBound(0, int(yNorm * image.height()), image.height() - 1);
    const QColor color = image.pixelColor(x, y);
    return color.alpha() == 255 ? color.name() : color.name(QColor::HexArgb);
}

bool LooksTestHelper::addPhoto(int eventId, const QString &filePath, const QString &sessionId,
                               const QString &type, const QString &createdAt)
{
    PhotoData photo;
    photo.eventId = eventId;
    photo.filePath = filePath;
    photo.sessionId = sessionId;
    photo.type = type;
    photo.createdAt = QDateTime::fromString(createdAt, Qt::ISODate);
    return m_database->addPhoto(photo);
}

bool LooksTestHelper::setEventAutoCut(int eventId, bool autoCut)
{
    EventData event = m_database->getEvent(eventId);
    // An id of zero or less is taken as "no such event". The whole record is read and written
    // back, so the other fields keep their values.
    if (event.id <= 0)
        return false;
    event.autoCut = autoCut;
    return m_database->updateEvent(event);
}

int LooksTestHelper::spooledDocumentCount() const
{
    return m_spooler->documents().size();
}

void LooksTestHelper::clearSpooled()
{
    m_spooler->clearDocuments();
}

void LooksTestHelper::holdDocuments(bool hold)
{
    m_spooler->setHoldDocuments(hold);
}

int LooksTestHelper::heldDocuments() const
{
    return m_spooler->heldDocuments();
}

void LooksTestHelper::releaseDocument(bool send)
{
    m_spooler->releaseDocument(send);
}
