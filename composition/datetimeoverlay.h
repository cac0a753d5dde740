#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// The arguments of one date-time stamp; the texts come formatted.
struct DateTimeOverlayRequest
{
    QString imagePath;
    double xNorm = 0.5;        // centre of the line, fraction of one strip's width
    double yNorm = 0.9;        // baseline, fraction of one strip's height
    double fontSizeNorm = 0.0; // pixel size as a fraction of the strip height
    QString colorTime;
    QString colorDay;
    QString colorMonth;
    QString colorYear;
    QString separator;
    QString timeStr;
    QString dayStr;
    QString monthStr;
    QString yearStr;
    int numStrips = 1;
    bool stripsVertical = false;
};

// Burns "time - day<sep>month<sep>year" with a soft shadow into a picture,
// once per strip of a multi-strip sheet; writes "<base>_dt.<suffix>".
class DateTimeOverlay
{
public:
    struct Result
    {
        QString path; // file URL on success, the request's imagePath otherwise
        bool success = false;
    };
    static Result apply(const DateTimeOverlayRequest &request);
    // The same stamp drawn on a picture in memory (any format the painter
    // takes; on an opaque one the pixels are those apply() writes). Returns
    // the area it may change, padded, inside the picture; before, when given,
    // gets that area's pixels as they were.
    static QRect stamp(QImage &image, const DateTimeOverlayRequest &request,
                       QImage *before = nullptr);
    // "<base>_dt.jpg" beside the source: where apply() writes its copy.
    static QString outputPathFor(const QString &sourcePath);

    // Strip size and origins of a sheet of the given size.
    static QVector<QPoint> stripOrigins(const QSize &sheet, int numStrips, bool vertical,
                                        QSize *stripSize);
    // max(18, round(fontSizeNorm x strip height)).
    static int pixelSize(double fontSizeNorm, int stripHeight);

    static constexpr int kMinPixelSize = 18;
    static constexpr int kShadowAlpha = 180;
    static constexpr int kShadowOffset = 2;
    static constexpr int kJpegQuality = 100;
};
