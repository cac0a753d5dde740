#pragma once

#include <QPoint>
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

    // Strip size and origins of a sheet of the given size.
    static QVector<QPoint> stripOrigins(const QSize &sheet, int numStrips, bool vertical,
                                        QSize *stripSize);
    // max(18, round(fontSizeNorm x strip height)).
    static int pixelSize(double fontSizeNorm, int stripHeight);

    static constexpr int kMinPixelSize = 18;
    static constexpr int kShadowAlpha = 180;
    static constexpr int kShadowOffset = 2;
};
