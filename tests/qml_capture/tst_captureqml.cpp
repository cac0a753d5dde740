// Runs the capture pages' QML tests: "eventManager" is the real one on a temporary database;
// the camera controller, uploader and machine identity are stand-ins the tests drive. The
// "live" provider is the real one, fed with a drawn stand-in frame.
#include "liveviewimageprovider.h"
#include "qmltestenvironment.h"
#include "stubcameracontroller.h"
#include "stubmachineidentity.h"
#include "stubuploader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QUrl>
#include <QtQuickTest>

// Turns a photo the camera delivered into bytes no decoder reads.
class ShotBreaker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE bool breakShot(const QString &urlOrPath) const
    {
        const QString path = urlOrPath.startsWith(QLatin1String("file:"))
                                 ? QUrl(urlOrPath).toLocalFile()
                                 : urlOrPath;
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write("not a picture") > 0;
    }
};

namespace {

// A stand-in live picture: a backdrop with a figure, so a screenshot shows where the
// live view sits and how it is cropped.
QImage standInFrame()
{
    QImage image(1024, 680, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(70, 110, 160));
    sky.setColorAt(1, QColor(200, 170, 140));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 205, 170));
    painter.drawEllipse(QPointF(512, 250), 70, 85);
    painter.setBrush(QColor(40, 60, 110));
    painter.drawRoundedRect(QRectF(402, 340, 220, 340), 60, 60);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(QRect(0, 20, image.width(), 40), Qt::AlignCenter, QStringLiteral("LIVE VIEW"));
    return image;
}

// A portrait 4x6 frame with three transparent photo windows, and its side file.
QString writeTestLayout(const QString &folder)
{
    const QList<QRect> windows{QRect(90, 90, 1020, 680), QRect(90, 820, 1020, 680),
                               QRect(90, 1550, 490, 160)};
    QImage frame(1200, 1800, QImage::Format_ARGB32);
    frame.fill(QColor(250, 236, 222));
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &window : windows)
        painter.fillRect(window, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QColor(150, 90, 60));
    QFont font = painter.font();
    font.setPixelSize(70);
    painter.setFont(font);
    painter.drawText(QRect(600, 1550, 560, 160), Qt::AlignCenter, QStringLiteral("Ánh & Dũng"));
    painter.end();
    const QString png = folder + QStringLiteral("/test_layout.png");
    frame.save(png);
    QJsonArray slotArray;
    for (const QRect &window : windows) {
        slotArray.append(QJsonObject{{QStringLiteral("x"), window.x()},
                                     {QStringLiteral("y"), window.y()},
                                     {QStringLiteral("width"), window.width()},
                                     {QStringLiteral("height"), window.height()}});
    }
    QFile side(folder + QStringLiteral("/test_layout.json"));
    if (side.open(QIODevice::WriteOnly)) {
        side.write(QJsonDocument(QJsonObject{{QStringLiteral("width"), 1200},
                                             {QStringLiteral("height"), 1800},
                                             {QStringLiteral("slots"), slotArray}})
                       .toJson());
    }
    return png;
}

} // namespace

class Setup : public QmlTestEnvironment
{
public:
    // The capture pages start on a connected camera showing its live view.
    Setup()
    {
        m_camera.m_isConnected = true;
        m_camera.m_isLiveViewActive = true;
        m_camera.m_iso = QStringLiteral("400");
        m_camera.m_aperture = QStringLiteral("f/5.6");
        m_camera.m_shutterSpeed = QStringLiteral("1/125");
        m_camera.m_cameraModel = QStringLiteral("Test camera");
        m_camera.m_isoList = {QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("400"),
                              QStringLiteral("800")};
    }

protected:
    void publish(QQmlEngine *engine, QQmlContext *context) override
    {
        m_uploader.setGalleryBase(QStringLiteral("http://gallery.test"));
        context->setContextProperty(QStringLiteral("cameraController"), &m_camera);
        context->setContextProperty(QStringLiteral("s3Uploader"), &m_uploader);
        context->setContextProperty(QStringLiteral("machineIdentity"), &m_identity);
        context->setContextProperty(QStringLiteral("testDataDir"), tempPath());
        context->setContextProperty(QStringLiteral("shotBreaker"), new ShotBreaker(engine));
        context->setContextProperty(QStringLiteral("testLayoutPath"), writeTestLayout(tempPath()));
        addLiveProvider(engine)->setFrame(standInFrame());
        addQrProvider(engine);
    }

private:
    StubCameraController m_camera;
    StubUploader m_uploader;
    StubMachineIdentity m_identity;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_captureqml, Setup)

#include "tst_captureqml.moc"
