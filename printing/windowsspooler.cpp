/*
 * Lists the local Windows printers, opens one by name and hands out a device context to draw its
 * pages on. The way runs from enumeratePrinters to openPrinter, whose object reports the driver's
 * settings record and the printer's state, and then to createDevice, which turns such a record
 * into a device. GDI expects startDoc first, then startPage, stretchImage and endPage for each
 * page, then endDoc. The printer and the device each own one system handle and release it in their
 * destructor.
 */
#include "windowsspooler.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>

#include <vector>

namespace {

class WindowsDevice : public SpoolerDevice
{
public:
    explicit WindowsDevice(HDC dc)
        : m_dc(dc)
    {
    }
    ~WindowsDevice() override { DeleteDC(m_dc); }

    // The physical values cover the whole sheet, margins that cannot be printed included, while
    // HORZRES and VERTRES cover the printable part. These are device pixels: at 300 pixels per
    // inch, 1200 of them are 4 inches.
    SpoolerDeviceCaps caps() const override
    {
        SpoolerDeviceCaps c;
        c.physicalWidth = GetDeviceCaps(m_dc, PHYSICALWIDTH);
        c.physicalHeight = GetDeviceCaps(m_dc, PHYSICALHEIGHT);
        c.physicalOffsetX = GetDeviceCaps(m_dc, PHYSICALOFFSETX);
        c.physicalOffsetY = GetDeviceCaps(m_dc, PHYSICALOFFSETY);
        c.logPixelsX = GetDeviceCaps(m_dc, LOGPIXELSX);
        c.logPixelsY = GetDeviceCaps(m_dc, LOGPIXELSY);
        c.horzRes = GetDeviceCaps(m_dc, HORZRES);
        c.vertRes = GetDeviceCaps(m_dc, VERTRES);
        c.horzSizeMm = GetDeviceCaps(m_dc, HORZSIZE);
        c.vertSizeMm = GetDeviceCaps(m_dc, VERTSIZE);
        return c;
    }

    int startDoc(const QString &documentName) override
    {
        // Has to live until StartDocW returns, as DOCINFOW keeps just a pointer to its characters.
        const std::wstring name = documentName.toStdWString();
        DOCINFOW info = {};
        info.cbSize = sizeof(DOCINFOW);
        info.lpszDocName = name.c_str();
        return StartDocW(m_dc, &info);
    }

    int startPage() override { return StartPage(m_dc); }

    int stretchImage(const QImage &bitmap, const QRect &destination) override
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = bitmap.width();
        // A negative height marks the rows as running top to bottom, as QImage stores them; a
        // positive one would print the picture upside down.
        info.bmiHeader.biHeight = -bitmap.height();
        info.bmiHeader.biPlanes = 1;
        // A depth other than 32 is declared as 24 bits, so the image handed in must have one of
        // these two layouts. QImage pads its rows to four bytes, which a DIB row needs.
        info.bmiHeader.biBitCount = bitmap.depth() == 32 ? 32 : 24;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(m_dc, HALFTONE);
        SetBrushOrgEx(m_dc, 0, 0, nullptr);
        return StretchDIBits(m_dc, destination.x(), destination.y(), destination.width(),
                             destination.height(), 0, 0, bitmap.width(), bitmap.height(),
                             bitmap.constBits(), &info, DIB_RGB_COLORS, SRCCOPY);
    }

    int endPage() override { return EndPage(m_dc); }
    int endDoc() override { return EndDoc(m_dc); }

private:
    HDC m_dc;
};

class WindowsPrinter : public SpoolerPrinter
{
public:
    WindowsPrinter(HANDLE handle, const QString &name)
        : m_handle(handle)
        , m_name(name.toStdWString())
    {
    }
    ~WindowsPrinter() override { ClosePrinter(m_handle); }

    int driverRecordSize() override
    {
        return DocumentPropertiesW(nullptr, m_handle, const_cast<LPWSTR>(m_name.c_str()), nullptr,
                                   nullptr, 0);
    }

    // The record must already hold driverRecordSize() bytes, because the driver writes straight
    // into it.
    int fetchDriverRecord(QByteArray &record) override
    {
        return DocumentPropertiesW(nullptr, m_handle, const_cast<LPWSTR>(m_name.c_str()),
                                   reinterpret_cast<DEVMODEW *>(record.data()), nullptr,
                                   DM_OUT_BUFFER);
    }

    int stateSize() override
    {
        DWORD needed = 0;
        // Called without a buffer just to learn the size. If that yields nothing, needed stays 0
        // and readState gives up.
        GetPrinterW(m_handle, 2, nullptr, 0, &needed);
        return static_cast<int>(needed);
    }

    bool readState(SpoolerPrinterState *state) override
    {
        const int size = stateSize();
        if (size <= 0)
            return false;
        std::vector<BYTE> buffer(size);
        DWORD needed = 0;
        if (!GetPrinterW(m_handle, 2, buffer.data(), size, &needed))
            return false;
        const auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
        state->status = info->Status;
        state->attributes = info->Attributes;
        return true;
    }

    std::unique_ptr<SpoolerDevice> createDevice(const QByteArray &record) override
    {
        HDC dc = CreateDCW(nullptr, m_name.c_str(), nullptr,
                           reinterpret_cast<const DEVMODEW *>(record.constData()));
        if (!dc)
            return nullptr;
        return std::make_unique<WindowsDevice>(dc);
    }

private:
    HANDLE m_handle;
    std::wstring m_name;
};

} // namespace

bool WindowsSpooler::enumeratePrinters(QList<SpoolerPrinterEntry> *printers)
{
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return true;
    // Sized in bytes, not entries: the strings the entries point to lie in the same block.
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned))
        return false;
    const auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        printers->append(SpoolerPrinterEntry{
            QString::fromWCharArray(info[i].pPrinterName),
            info[i].pDriverName ? QString::fromWCharArray(info[i].pDriverName) : QString()});
    }
    return true;
}

std::unique_ptr<SpoolerPrinter> WindowsSpooler::openPrinter(const QString &printerName)
{
    std::wstring name = printerName.toStdWString();
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, nullptr))
        return nullptr;
    // The new object takes over the handle and closes it.
    return std::make_unique<WindowsPrinter>(handle, printerName);
}
#endif
