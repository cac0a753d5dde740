#pragma once

#include "spoolerbackend.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>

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

// A printer that forwards every call to the real one and wraps the devices it
// creates in Device(inner, owner): how a test or a benchmark watches a spooler
// back-end's pages without changing them.
template <typename Device, typename Owner> class ForwardingSpoolerPrinter : public SpoolerPrinter
{
public:
    ForwardingSpoolerPrinter(std::unique_ptr<SpoolerPrinter> inner, Owner *owner)
        : m_inner(std::move(inner))
        , m_owner(owner)
    {
    }
    int driverRecordSize() override { return m_inner->driverRecordSize(); }
    int fetchDriverRecord(QByteArray &record) override
    {
        return m_inner->fetchDriverRecord(record);
    }
    int stateSize() override { return m_inner->stateSize(); }
    bool readState(SpoolerPrinterState *state) override { return m_inner->readState(state); }
    std::unique_ptr<SpoolerDevice> createDevice(const QByteArray &record) override
    {
        auto device = m_inner->createDevice(record);
        return device ? std::make_unique<Device>(std::move(device), m_owner) : nullptr;
    }

private:
    std::unique_ptr<SpoolerPrinter> m_inner;
    Owner *m_owner;
};
