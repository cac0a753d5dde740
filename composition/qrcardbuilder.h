#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

// The printed 6x4 QR card and the saved QR file of an event's gallery link.
class QrCardBuilder
{
public:
    // 1800 x 1200, white: the QR fitted into 700 x 700, the caption and,
    // when not empty, the event name in bold.
    static QImage buildCard(const QImage &qr, const QString &eventName);

    // Renders the card for qrUrl (target side 700) and writes
    // "<temp>/qr_print_<ms>.jpg"; returns its path or "" (logs why).
    static QString writeCardFile(const QString &qrUrl, const QString &eventName);

    // Renders the bare QR (target side 1000) into the pictures folder as
    // "QR_<clean name>_<yyyyMMdd_HHmmss>.png"; returns its path or "".
    static QString writeSavedQr(const QString &qrUrl, const QString &eventName);

    // The nine characters \ / : * ? " < > | become "_", blanks trimmed,
    // "event" when nothing is left.
    static QString cleanEventName(const QString &eventName);
    static QString picturesFolder();

    static constexpr int kCardWidth = 1800;
    static constexpr int kCardHeight = 1200;
    static constexpr int kCardQrSide = 700;
    static constexpr int kSavedQrSide = 1000;
};
