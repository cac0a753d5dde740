/*
 * Works out where the date box goes on a strip: each wanted place is first pushed inside the
 * allowed area, and the first that still keeps clear of the QR box is taken.
 */
#include "overlayplacement.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

QPointF OverlayPlacement::inside(const Area &area, const QPointF &topLeft, const QSizeF &box)
{
    const double right = std::max(0.0, area.strip.width() - box.width());
    const double top = std::max(0.0, area.bandTop);
    // std::clamp needs its bounds in order, so a box too tall for the free rows gets bottom equal
    // to top and sits right under the upper band.
    const double bottom = std::max(top, area.strip.height() - area.bandBottom - box.height());
    return {std::clamp(topLeft.x(), 0.0, right), std::clamp(topLeft.y(), top, bottom)};
}

QPointF OverlayPlacement::dateBesideQr(const Area &area, const QRectF &qr, const QSizeF &box,
                                       double gap, double controlsGap)
{
    const double apartV = std::max(gap, controlsGap);
    const std::array<QPointF, 4> wanted{{
        {qr.left() - gap - box.width(), qr.bottom() - box.height()},  // left, bottoms level
        {qr.right() - box.width(), qr.top() - apartV - box.height()}, // above, right edges level
        {qr.right() - box.width(), qr.bottom() + apartV},             // below
        {qr.right() + gap, qr.bottom() - box.height()},               // right, bottoms level
    }};
    // Apart means not closer than the gap, less a rounding's worth.
    const double apart = std::max(0.0, gap - 0.5);
    // With a gap of 10 the zone reaches 9.5 pixels out, so a box exactly 10 away passes despite
    // rounding.
    const QRectF keepOut = qr.adjusted(-apart, -apart, apart, apart);
    for (const QPointF &place : wanted) {
        const QPointF held = inside(area, place, box);
        // Checked after the clamping, which may have pushed the box onto the QR.
        if (!QRectF(held, box).intersects(keepOut))
            return held;
    }
    return inside(area, wanted.front(), box);
}

QPointF OverlayPlacement::dateWithoutQr(const Area &area, const QSizeF &box)
{
    return inside(area, {0.05 * area.strip.width(), 0.86 * area.strip.height()}, box);
}
