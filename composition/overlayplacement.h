#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the result page puts the date-time box when the guest has not placed
// it: inside the strip, between the rows a cut sheet does not show on every
// piece, and never over the QR box (a date drawn into the QR's finder squares
// leaves a printed code no phone reads).
class OverlayPlacement
{
public:
    struct Area
    {
        QSizeF strip;            // the strip as shown, in layer pixels
        double bandTop = 0.0;    // rows at the top the boxes stay below
        double bandBottom = 0.0; // rows at the bottom the boxes stay above
    };

    // Top-left of the date box beside a shown QR box, gap pixels apart: to
    // its left with the bottoms level; where that does not fit, above it,
    // then below it, then to its right, right or bottom edges level. Above
    // and below, the boxes are at least controlsGap apart (the controls at
    // their corners reach past their edges). When none fits (a strip too
    // small for both) the first place, held inside.
    static QPointF dateBesideQr(const Area &area, const QRectF &qr, const QSizeF &box, double gap,
                                double controlsGap);
    // Top-left of the date box without a QR box: 5 % from the left, 86 %
    // down, held inside.
    static QPointF dateWithoutQr(const Area &area, const QSizeF &box);
    // The box moved the least distance that puts it inside the area.
    static QPointF inside(const Area &area, const QPointF &topLeft, const QSizeF &box);
};
