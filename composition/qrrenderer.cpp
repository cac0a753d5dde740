/*
 * Makes QR pictures from text or from the several kinds of source the program passes around.
 * renderFromSource works out what to encode and hands the text to renderText, which draws one
 * pixel per module and enlarges it by a whole factor. These renders have no light border;
 * withQuietZone adds one where a code is placed on a picture. Failures come back as null images,
 * or as an empty string from cacheSessionQr.
 */
#include "qrrenderer.h"

#include "imagefiles.h"
#include "compositionlog.h"

#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QUrl>
#include <QUrlQuery>

#include <qrcodegen/qrcodegen.hpp>

#include <exception>

// Rounds the target down to a multiple of the module count, so modules stay equally wide: 29
// modules and a target of 512 give 17 * 29 = 493. A target below the module count gives one pixel
// per module.
int QrRenderer::upscaledSide(int modules, int targetSide)
{
    if (modules < 1)
        return 0;
    return (std::max(targetSide, modules) / modules) * modules;
}

QImage QrRenderer::renderText(const QString &text, int targetSide)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        const qrcodegen::QrCode code =
            qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int n = code.getSize();
        QImage raster(n, n, QImage::Format_RGB32);
        raster.fill(Qt::white);
        for (int y = 0; y < n; ++y) {
            auto *line = reinterpret_cast<QRgb *>(raster.scanLine(y));
            for (int x = 0; x < n; ++x) {
                if (code.getModule(x, y))
                    line[x] = 0xFF000000;
            }
        }
        const int side = upscaledSide(n, targetSide);
        // Fast scaling repeats pixels without blending, which keeps the module edges sharp.
        return raster.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } catch (const std::exception &e) {
        qCWarning(CompositionLog::qrImageProvider, "encode failed: %s", e.what());
        return QImage();
    }
}

// Works out the module size from the pixels, since a code loaded from a file brings no module
// count. The border is measured at the top left and taken to be the same on the other sides.
QImage QrRenderer::withQuietZone(const QImage &qr)
{
    if (qr.isNull())
        return qr;
    const QImage rgb = qr.convertToFormat(QImage::Format_RGB32);
    auto dark = [&rgb](int x, int y) { return qGray(rgb.pixel(x, y)) < 128; };
    // The finder pattern's corner is the first dark pixel on the diagonal;
    // its top edge is a dark run of seven modules.
    const int diagonal = std::min(rgb.width(), rgb.height());
    int border = 0;
    while (border < diagonal && !dark(border, border))
        ++border;
    if (border == diagonal)
        return qr;
    int run = 0;
    while (border + run < rgb.width() && dark(border + run, border))
        ++run;
    // With 17-pixel modules the run is 7 * 17 = 119, and 119 / 7 gives 17 back. The border already
    // present is subtracted from the padding, so a picture with enough of it is returned as it is.
    const int module = std::max(1, qRound(run / 7.0));
    const int pad = kQuietZoneModules * module - border;
    if (pad <= 0)
        return qr;
    QImage framed(rgb.width() + 2 * pad, rgb.height() + 2 * pad, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(pad, pad, rgb);
    painter.end();
    return framed;
}

QImage QrRenderer::renderFromSource(const QString &source, int targetSide)
{
    if (source.isEmpty())
        return QImage();
    // A file is taken as a finished code and returned in its own size; targetSide has no effect on
    // it.
    if (source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString path = QUrl::fromPercentEncoding(ImageFiles::stripFileUrl(source).toUtf8());
        const QImage picture = ImageFiles::read(path);
        if (picture.isNull()) {
            qCWarning(CompositionLog::eventManager).noquote()
                << "renderQrLocalFromUrl: cannot load QR file" << path;
            return QImage();
        }
        return picture;
    }
    QString text;
    static const QLatin1String providerPrefix("image://qrgen/");
    if (source.startsWith(providerPrefix, Qt::CaseInsensitive)) {
        text = QUrl::fromPercentEncoding(source.mid(providerPrefix.size()).toUtf8());
    } else {
        const QUrl url(source, QUrl::TolerantMode);
        const QUrlQuery query(url);
        // A link with a "data" parameter stands for that parameter's decoded value: data=hello
        // encodes "hello". Other sources are encoded whole.
        if (url.hasQuery() && query.hasQueryItem(QStringLiteral("data")))
            text = query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded);
        else
            text = source;
    }
    if (text.isEmpty())
        return QImage();
    const QImage image = renderText(text, targetSide);
    // The smallest QR code has 21 modules, so a width of 1 or less means the render failed.
    if (image.width() <= 1)
        return QImage();
    return image;
}

QString QrRenderer::cacheSessionQr(const QString &qrUrl, const QString &sessionId)
{
    const QImage qr = renderFromSource(qrUrl, 512);
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager) << "downloadQrAsync: failed to generate QR";
        return QString();
    }
    // The session id names a file in the temporary folder: keep it there.
    QString safeId = sessionId;
    safeId.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // The name depends on the session id alone, so another call for the same session goes to the
    // same file.
    const QString path = QDir::tempPath() + QStringLiteral("/qr_") + safeId
                         + QStringLiteral(".png");
    if (!ImageFiles::writeImage(qr, path, "PNG", -1)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "downloadQrAsync: cannot write" << path;
        return QString();
    }
    const QString answer = ImageFiles::fileUrl(path);
    qCDebug(CompositionLog::eventManager).noquote() << "downloadQrAsync: generated QR to" << answer;
    return answer;
}
