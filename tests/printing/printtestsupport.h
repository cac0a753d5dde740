#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

// Test sheets: white, a green top edge, a magenta left edge and a red marker
// near the top-left corner, so rotations and margin bands can be seen on the
// printed page.
inline QImage makeTestSheet(int width, int height)
{
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.fillRect(0, 0, width, 6, Qt::green);
    painter.fillRect(0, 6, 10, height - 6, Qt::magenta);
    painter.fillRect(width / 10, height / 10, width / 5, height / 5, Qt::red);
    painter.end();
    return sheet;
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}
