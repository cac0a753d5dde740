#pragma once

#include <QImage>
#include <QString>

// The one place that turns a text into a QR picture: qrcodegen at medium
// error correction, one pixel per module, black on white, no quiet zone, then
// a whole-number nearest-neighbour enlargement so module edges stay sharp.
class QrRenderer
{
public:
    // Encodes text (UTF-8). The side is a whole multiple of the module count,
    // at most max(targetSide, modules). A text that cannot be encoded logs
    // the encode warning and gives a null image.
    static QImage renderText(const QString &text, int targetSide);

    // For any QR reference the UI holds: an "image://qrgen/" source, a "file:"
    // picture (returned as loaded), a URL carrying the text in its "data"
    // query item, or the bare text. Null on every failure; any thread.
    static QImage renderFromSource(const QString &source, int targetSide);

    // The picture with the standard quiet zone of four light modules around
    // the symbol, for QR codes printed on a photo or a dark frame (phone
    // cameras need it to find the code). The module size is read from the
    // top-left finder pattern (seven modules wide); a picture that already
    // has a wide enough light border is returned unchanged.
    static QImage withQuietZone(const QImage &qr);
    static constexpr int kQuietZoneModules = 4;

    // floor(max(target, modules) / modules) * modules.
    static int upscaledSide(int modules, int targetSide);

    // Renders the session's gallery link into "<temp>/qr_<session id>.png";
    // returns its file URL or "" (logs the reason). Runs on a worker.
    static QString cacheSessionQr(const QString &qrUrl, const QString &sessionId);
};
