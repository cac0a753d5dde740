/*
 * Draws the printable QR card and writes QR pictures to disk, with the codes themselves made by
 * QrRenderer. The two write methods share one path: render the source, stop with an empty string
 * if that gives nothing, build a file name, save, and return the plain path. The card goes to the
 * temporary folder as a JPEG, the bare code to the pictures folder as a PNG. No state is kept
 * between calls.
 */
#include "qrcardbuilder.h"

#include "imagefiles.h"
#include "qrrenderer.h"
#include "compositionlog.h"

#include <QDebug>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>

QImage QrCardBuilder::buildCard(const QImage &qr, const QString &eventName)
{
    QImage card(kCardWidth, kCardHeight, QImage::Format_RGB32);
    card.fill(Qt::white);
    const QImage fitted = qr.scaled(kCardQrSide, kCardQrSide, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
    // The margin comes from the card's height, so a square code gets the same space above and
    // below. With a 700 x 700 code, left is (1200 - 700) / 2 = 250 and the code is drawn at x 330,
    // y 250, ending before x 1030.
    const int left = (kCardHeight - fitted.width()) / 2;

    QPainter painter(&card);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(left + 80, (kCardHeight - fitted.height()) / 2, fitted);

    // For left = 250 the text starts at x 1110, 80 pixels after the code, and the width of 630
    // makes column 1739 its last one.
    const int textLeft = left + 860;
    const int textWidth = 1739 - textLeft + 1;
    QFont caption(QStringLiteral("Arial"));
    caption.setPointSize(38);
    caption.setWeight(QFont::Normal);
    painter.setFont(caption);
    painter.setPen(QColor(QStringLiteral("#555555")));
    painter.drawText(QRect(textLeft, 480, textWidth, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quét mã để xem ảnh"));

    if (!eventName.isEmpty()) {
        QFont name(QStringLiteral("Arial"));
        name.setPointSize(48);
        name.setWeight(QFont::Bold);
        painter.setFont(name);
        painter.setPen(QColor(QStringLiteral("#1a1a1a")));
        // drawText clips to the rectangle: a long name never runs below it.
        painter.drawText(QRect(textLeft, 560, textWidth, 120),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, eventName);
    }
    painter.end();
    return card;
}

QString QrCardBuilder::writeCardFile(const QString &qrUrl, const QString &eventName)
{
    // The rendered side is a whole multiple of the module count, so it can fall short of 700 (29
    // modules give 696); buildCard scales it to the final size.
    const QImage qr = QrRenderer::renderFromSource(qrUrl, kCardQrSide);
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager) << "printQrCode: Failed to generate QR locally";
        return QString();
    }
    const QImage card = buildCard(qr, eventName);
    const QString path =
        QDir::tempPath()
        + QStringLiteral("/qr_print_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    if (!ImageFiles::writeImage(card, path, "JPG", 95)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "printQrCode: Failed to save temp image:" << path;
        return QString();
    }
    qCDebug(CompositionLog::eventManager).noquote() << "printQrCode: Temp image saved:" << path;
    return path;
}

QString QrCardBuilder::cleanEventName(const QString &eventName)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString cleaned = eventName;
    cleaned.replace(forbidden, QStringLiteral("_"));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("event");
    return cleaned;
}

QString QrCardBuilder::picturesFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString QrCardBuilder::writeSavedQr(const QString &qrUrl, const QString &eventName)
{
    const QImage qr = QrRenderer::renderFromSource(qrUrl, kSavedQrSide);
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager) << "saveQrCode: Failed to generate QR locally";
        return QString();
    }
    const QString folder = picturesFolder();
    QDir().mkpath(folder); // a failure shows as a failed save below
    // The time has a resolution of one second: two saves for the same event within that second get
    // the same path.
    const QString name =
        QStringLiteral("QR_%1_%2.png")
            .arg(cleanEventName(eventName),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = QDir(folder).filePath(name);
    if (!ImageFiles::writeImage(qr, path, "PNG", -1)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "saveQrCode: Failed to save QR to:" << path;
        return QString();
    }
    qCDebug(CompositionLog::eventManager).noquote() << "saveQrCode: QR saved to:" << path;
    return path;
}
