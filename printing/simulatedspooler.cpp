/*
 * Imitates a print spooler in memory: an opened printer handle supplies a default driver record, a
 * device made from a record draws a page into an image, and endDoc turns that page into a PNG and
 * a JSON record. Handles and devices copy the printer's settings when they are made but share one
 * State with the spooler, where finished documents and hold verdicts meet under a mutex. Each copy
 * goes through startDoc, startPage, stretchImage, endPage and endDoc in that order. While a hold
 * is on, endDoc blocks its thread, so the verdict must come from another one.
 */
#include "simulatedspooler.h"

#include "devmode.h"
#include "printinglog.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>
#include <QWaitCondition>

#include <png.h>

// Held through shared_ptr by the spooler, its printer handles and their devices, so a device can
// still finish a document after the spooler object is gone. The mutex is not recursive: code that
// holds it must not call find, which locks it again.
struct SimulatedSpooler::State
{
    mutable QMutex mutex;
    QList<Printer> printers;
    bool enumerationFails = false;
    bool writeFiles = true;
    // Set in the constructor and not changed afterwards, which is why it is read without the
    // mutex.
    QString outputDir;
    QList<QJsonObject> documents;
    // Numbers the output files; it is raised before use, so the first document gets 0001.
    int sequence = 0;
    // Held documents wait at their end in arrival order for a verdict.
    QWaitCondition verdictGiven;
    bool hold = false;
    // A ticket is also the index of its verdict in the list below: ticket 2 is answered once
    // verdicts has three entries.
    int heldArrived = 0;  // tickets handed to documents that reached the hold
    QList<bool> verdicts; // verdict per ticket: true sends the document
    // A held document not answered within this time is given up and cancelled
    // (0: no limit); cancelled tickets take no later verdict.
    int jobTimeoutMs = 0;
    // Keeps a ticket only until the queue's front reaches it; skipCancelled then turns it into a
    // false verdict.
    QSet<int> cancelled;
    // Counted apart from the set above, which shrinks again as tickets are passed over.
    int cancelledCount = 0;

    // Cancelled tickets at the front of the queue are passed over. Mutex held.
    void skipCancelled()
    {
        // The size of verdicts is the next ticket to answer. If ticket 1 was cancelled while
        // ticket 0 still waits, nothing moves at size 0; once ticket 0 has its verdict the size is
        // 1, ticket 1 leaves the set and a false fills its place, so the next verdict belongs to
        // ticket 2.
        while (cancelled.remove(int(verdicts.size())))
            verdicts.append(false);
    }

    // Copies the first printer of that name out under the lock, so the caller's copy is unaffected
    // by a later setPrinters. When no name matches, out is left as it was.
    bool find(const QString &name, Printer *out) const
    {
        QMutexLocker lock(&mutex);
        for (const Printer &p : printers) {
            if (p.name == name) {
                *out = p;
                return true;
            }
        }
        return false;
    }
};

namespace {

// The page is written as a PNG of stored (uncompressed) deflate blocks without row
// filters: the same pixels any PNG reader reads, at about the cost of copying them, as a
// driver takes the page without making the application wait on a compressor. A 600-dpi
// 6x4 page is about 25 MB.
constexpr int kPageCompression = 0;
// Bytes per IDAT chunk: a few large writes instead of libpng's 8 kB default.
constexpr png_size_t kPageChunk = 1 << 20;

void writeToFile(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QFile *>(png_get_io_ptr(png));
    // A short write counts as a failure. png_error does not return: it jumps back to the setjmp in
    // writePagePng.
    if (file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void flushFile(png_structp png)
{
    static_cast<QFile *>(png_get_io_ptr(png))->flush();
}

// Writes an opaque 32-bit page (blue, green, red, pad bytes in memory) as 8-bit RGB.
// Nothing with a destructor lives between setjmp and the calls that may jump back.
bool writePagePng(const QImage &page, QFile *file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Both pointers are set before setjmp and not changed until they are destroyed, so their
    // values still hold after a jump back. Without an info struct setjmp is not reached, and only
    // the write struct is freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, file, writeToFile, flushFile);
    png_set_compression_level(png, kPageCompression);
    // A page of 3600 x 2400 pixels at 3 bytes each is 25,920,000 bytes, which makes about 25
    // chunks of this size.
    png_set_compression_buffer_size(png, kPageChunk);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(page.width()), png_uint_32(page.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The header promises three channels but the rows carry four bytes per pixel, so the filler
    // call makes libpng drop the pad byte. A 32-bit pixel lies in memory as blue, green, red, pad
    // on a little-endian machine and as pad, red, green, blue on a big-endian one, hence the
    // different side and the colour swap in one branch only.
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < page.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(page.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The page file, complete or not there at all.
bool savePage(const QImage &page, const QString &path)
{
    QFile file(path);
    // The checks run left to right: a page in another pixel format never reaches the PNG writer,
    // which assumes four bytes per pixel. The last flush catches data that QFile had buffered but
    // could not put on disk.
    const bool written = page.format() == QImage::Format_RGB32 && file.open(QIODevice::WriteOnly)
                         && writePagePng(page, &file) && file.flush();
    file.close();
    if (written)
        return true;
    // Removes a partly written file, so a reader of the folder does not find a truncated PNG.
    file.remove();
    qCWarning(PrintingLog::simulatedSpooler).noquote() << "Cannot write the page file" << path;
    return false;
}

// Keeps letters, digits and hyphens and turns the rest into underscores: "Booth (2)" becomes
// "Booth__2_". Different names can give the same text; the sequence number in front keeps their
// files apart.
QString safeFilePart(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    return out.left(60);
}

// One device serves all copies of a job. m_copyIndex counts the startDoc calls, and a single page
// image is kept, so a second startPage replaces the first page.
class SimulatedDevice : public SpoolerDevice
{
public:
    SimulatedDevice(std::shared_ptr<SimulatedSpooler::State> state,
                    const SimulatedSpooler::Printer &printer, const QByteArray &record)
        : m_state(std::move(state))
        , m_printer(printer)
        , m_record(record)
    {
        // The page is laid out once from the record given here; changing the record afterwards
        // needs a new device.
        m_page = DriverModel(printer.name, printer.driverSignature).pageFor(record);
    }

    SpoolerDeviceCaps caps() const override { return capsOfDriverPage(m_page); }

    int startDoc(const QString &documentName) override
    {
        // Counted before the failure check, so a refused document also uses up a number and
        // failAtCopy counts attempts, not successes.
        ++m_copyIndex;
        if (strikes("startDoc"))
            return 0;
        m_documentName = documentName;
        m_inDocument = true;
        return m_copyIndex;
    }

    int startPage() override
    {
        if (!m_inDocument || strikes("startPage"))
            return 0;
        // 32-bit pixels: the raster engine's fast path for the filtered draw below.
        m_pageImage = QImage(m_page.canvas, QImage::Format_RGB32);
        // A new QImage has undefined pixels; the fill gives the blank paper around the drawn
        // picture.
        m_pageImage.fill(Qt::white);
        m_destination = QRect();
        m_drawn = false;
        return 1;
    }

    int stretchImage(const QImage &bitmap, const QRect &destination) override
    {
        // A null page image means that no page was started, or that the last document was already
        // finished.
        if (m_pageImage.isNull() || bitmap.isNull() || strikes("draw"))
            return 0;
        // The bitmap's bytes are blue-green-red: read them as such to draw true colours,
        // without a swapped copy.
        const QImage source = bitmap.format() == QImage::Format_RGB888
                                  ? QImage(bitmap.constBits(), bitmap.width(), bitmap.height(),
                                           bitmap.bytesPerLine(), QImage::Format_BGR888)
                                  : bitmap;
        // Moves from printable-area to canvas coordinates: with an offset of 30, 40 a destination
        // at -30, -40 starts at canvas pixel 0, 0. What falls outside the canvas is clipped by the
        // painter.
        const QRect physical = destination.translated(m_page.offset);
        QPainter painter(&m_pageImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(physical, source);
        painter.end();
        // The record keeps the rectangle as the caller gave it, before the offset was added.
        m_destination = destination;
        m_drawn = true;
        return bitmap.height();
    }

    int endPage() override
    {
        if (m_pageImage.isNull() || strikes("endPage"))
            return 0;
        // The image stays in memory, since it is written only when endDoc succeeds.
        m_pageDone = true;
        return 1;
    }

    int endDoc() override
    {
        // An injected failure returns before the hold, so such a document takes no ticket.
        if (!m_inDocument || strikes("endDoc"))
            return 0;
        // A refused or cancelled document leaves neither files nor an entry in documents().
        if (!awaitVerdict()) {
            m_inDocument = false;
            return 0;
        }
        m_inDocument = false;
        writeDocument();
        m_pageImage = QImage();
        m_pageDone = false;
        return 1;
    }

private:
    // A held document waits for its verdict (or for the hold to end).
    bool awaitVerdict()
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->hold)
            return true;
        const int ticket = m_state->heldArrived++;
        m_state->verdictGiven.wakeAll();
        // The limit is read once on arrival, so a later setJobTimeoutMs does not touch documents
        // already waiting. The deadline is a fixed moment, so being woken for another ticket does
        // not start the time again.
        QDeadlineTimer deadline = m_state->jobTimeoutMs > 0
                                      ? QDeadlineTimer(m_state->jobTimeoutMs)
                                      : QDeadlineTimer(QDeadlineTimer::Forever);
        while (m_state->hold && ticket >= m_state->verdicts.size()) {
            // The verdict list is checked again after a timed-out wait because a verdict may have
            // been added before this thread got the mutex back; that verdict then counts, not the
            // timeout.
            if (!m_state->verdictGiven.wait(&m_state->mutex, deadline)
                && ticket >= m_state->verdicts.size() && deadline.hasExpired()) {
                // Given up: the document is cancelled and never prints.
                m_state->cancelled.insert(ticket);
                m_state->skipCancelled();
                ++m_state->cancelledCount;
                return false;
            }
        }
        // Without a verdict the loop ended because the hold did, and the document is sent.
        return ticket >= m_state->verdicts.size() || m_state->verdicts.at(ticket);
    }

    // True from copy failAtCopy onwards, not just for that one: with failAtCopy 2 the first
    // document passes the step and the second and third fail.
    bool strikes(const char *step) const
    {
        return m_printer.failAt == QLatin1String(step) && m_copyIndex >= m_printer.failAtCopy;
    }

    void writeDocument()
    {
        QString base;
        {
            // The mutex is taken only for short moments here, so the slow file writing does not
            // block other users of the spooler.
            QMutexLocker lock(&m_state->mutex);
            base = QStringLiteral("%1_%2")
                       .arg(++m_state->sequence, 4, 10, QLatin1Char('0'))
                       .arg(safeFilePart(m_printer.name));
        }
        bool writeFiles;
        {
            QMutexLocker lock(&m_state->mutex);
            // Read once, so the PNG and the JSON of one document follow the same setting.
            writeFiles = m_state->writeFiles;
        }
        if (writeFiles)
            QDir().mkpath(m_state->outputDir);
        const QString pngPath = QDir(m_state->outputDir).filePath(base + QStringLiteral(".png"));
        if (writeFiles && m_pageDone && !m_pageImage.isNull())
            savePage(m_pageImage, pngPath);

        const quint32 fields = DevMode::read32(m_record, DevMode::kOffsetFields);
        QJsonObject job;
        job.insert("printer", m_printer.name);
        job.insert("document", m_documentName);
        job.insert("copyIndex", m_copyIndex);
        job.insert("copies", m_page.copies);
        job.insert("orientation", m_page.landscapeSetting ? "landscape" : "portrait");
        job.insert("pageOrientation",
                   m_page.canvas.width() > m_page.canvas.height() ? "landscape" : "portrait");
        // The word counts only if its field bit is set. It is signed: 0xFFFC is recorded as -4,
        // not 65532.
        job.insert("quality", (fields & DevMode::kFieldPrintQuality) ? static_cast<qint16>(
                                  DevMode::read16(m_record, DevMode::kOffsetPrintQuality))
                                                                     : 0);
        job.insert("resolution", m_page.dpi);
        job.insert("ExCut2inch", m_page.cut);
        job.insert("cut", m_page.cut == 1);
        job.insert("pageSize", QJsonObject{{"width", m_page.canvas.width()},
                                           {"height", m_page.canvas.height()}});
        job.insert("destination", QJsonObject{{"x", m_destination.x()},
                                              {"y", m_destination.y()},
                                              {"width", m_destination.width()},
                                              {"height", m_destination.height()}});
        job.insert("drawn", m_drawn);
        // The path is recorded for a finished page even when file writing is off.
        job.insert("page", m_pageDone ? pngPath : QString());
        job.insert("time", QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        QFile json(QDir(m_state->outputDir).filePath(base + QStringLiteral(".json")));
        if (writeFiles && json.open(QIODevice::WriteOnly))
            json.write(QJsonDocument(job).toJson());
        QMutexLocker lock(&m_state->mutex);
        // Added last, so documents() lists them in order of completion, which can differ from the
        // file numbers when two devices finish at about the same time.
        m_state->documents.append(job);
    }

    std::shared_ptr<SimulatedSpooler::State> m_state;
    SimulatedSpooler::Printer m_printer;
    QByteArray m_record;
    DriverPage m_page;
    QString m_documentName;
    QImage m_pageImage;
    QRect m_destination;
    int m_copyIndex = 0;
    bool m_inDocument = false;
    bool m_pageDone = false;
    bool m_drawn = false;
};

// Works on the printer's settings as they were when it was opened; a status changed through
// setPrinters shows after the printer is opened again.
class SimulatedPrinterHandle : public SpoolerPrinter
{
public:
    SimulatedPrinterHandle(std::shared_ptr<SimulatedSpooler::State> state,
                           const SimulatedSpooler::Printer &printer)
        : m_state(std::move(state))
        , m_printer(printer)
        , m_model(printer.name, printer.driverSignature)
    {
    }

    int driverRecordSize() override
    {
        return m_printer.failAt == QLatin1String("recordSize") ? -1
                                                               : m_model.defaultRecord().size();
    }

    int fetchDriverRecord(QByteArray &record) override
    {
        if (m_printer.failAt == QLatin1String("fetchRecord"))
            return -1;
        const QByteArray defaults = m_model.defaultRecord();
        // The caller must size the record with driverRecordSize first. A larger one is accepted
        // and its extra bytes stay as they were.
        if (record.size() < defaults.size())
            return -1;
        std::copy(defaults.cbegin(), defaults.cend(), record.begin());
        return 1;
    }

    int stateSize() override { return m_printer.stateSizeZero ? 0 : 136; }

    bool readState(SpoolerPrinterState *state) override
    {
        // Does not look at stateSizeZero, so the two faults can be set independently. On failure
        // the caller's state is left alone.
        if (m_printer.stateReadFails)
            return false;
        state->status = m_printer.status;
        state->attributes = m_printer.attributes;
        return true;
    }

    std::unique_ptr<SpoolerDevice> createDevice(const QByteArray &record) override
    {
        if (m_printer.failAt == QLatin1String("createDevice"))
            return nullptr;
        return std::make_unique<SimulatedDevice>(m_state, m_printer, record);
    }

private:
    std::shared_ptr<SimulatedSpooler::State> m_state;
    SimulatedSpooler::Printer m_printer;
    DriverModel m_model;
};

} // namespace

SimulatedSpooler::SimulatedSpooler(const QString &outputDir)
    : m_state(std::make_shared<State>())
{
    // Only the path is chosen here; the folder is created when a document is first written.
    m_state->outputDir = outputDir.isEmpty()
                             ? QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                   .filePath(QStringLiteral("quorlenta-sim-spooler"))
                             : outputDir;
    m_state->printers.append(Printer{QStringLiteral("DS-RX1"),
                                     QStringLiteral("DS-RX1 Simulated Driver")});
}

std::shared_ptr<SimulatedSpooler> SimulatedSpooler::fromEnvironment()
{
    auto spooler =
        std::make_shared<SimulatedSpooler>(qEnvironmentVariable("BOOTH_SIM_SPOOLER_DIR"));
    const QString file = qEnvironmentVariable("BOOTH_SIM_PRINTERS");
    if (file.isEmpty())
        return spooler;
    QFile in(file);
    // An unreadable or invalid file leaves the built-in printer in place, whereas a valid file
    // without named printers gives an empty list.
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(PrintingLog::simulatedSpooler) << "Cannot read printer list:" << file;
        return spooler;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    if (!doc.isObject()) {
        qCWarning(PrintingLog::simulatedSpooler)
            << "Invalid printer list" << file << error.errorString();
        return spooler;
    }
    QList<Printer> printers;
    for (const QJsonValue &value : doc.object().value("printers").toArray()) {
        const QJsonObject o = value.toObject();
        Printer p;
        p.name = o.value("name").toString();
        if (p.name.isEmpty())
            continue;
        p.driver = o.value("driver").toString(p.name + QStringLiteral(" Simulated Driver"));
        // JSON has no hexadecimal numbers, so the bits are written in decimal: 128 for the offline
        // status 0x80, 1024 for the work-offline attribute 0x400.
        p.status = static_cast<quint32>(o.value("status").toInt());
        p.attributes = static_cast<quint32>(o.value("attributes").toInt());
        p.stateSizeZero = o.value("stateSizeZero").toBool();
        p.stateReadFails = o.value("stateReadFails").toBool();
        p.driverSignature = o.value("driverSignature").toBool(true);
        p.failAt = o.value("failAt").toString();
        p.failAtCopy = o.value("failAtCopy").toInt(1);
        printers.append(p);
    }
    spooler->setPrinters(printers);
    return spooler;
}

bool SimulatedSpooler::enumeratePrinters(QList<SpoolerPrinterEntry> *printers)
{
    QMutexLocker lock(&m_state->mutex);
    if (m_state->enumerationFails)
        return false;
    // Appends to the caller's list without clearing it.
    for (const Printer &p : qAsConst(m_state->printers))
        printers->append(SpoolerPrinterEntry{p.name, p.driver});
    return true;
}

std::unique_ptr<SpoolerPrinter> SimulatedSpooler::openPrinter(const QString &printerName)
{
    Printer printer;
    // A printer set to fail at "open" looks the same to the caller as an unknown one. failAtCopy
    // plays no part, as no document exists yet.
    if (!m_state->find(printerName, &printer) || printer.failAt == QLatin1String("open"))
        return nullptr;
    return std::make_unique<SimulatedPrinterHandle>(m_state, printer);
}

void SimulatedSpooler::setPrinters(const QList<Printer> &printers)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->printers = printers;
}

void SimulatedSpooler::setEnumerationFails(bool fails)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->enumerationFails = fails;
}

void SimulatedSpooler::setWriteFiles(bool write)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->writeFiles = write;
}

QString SimulatedSpooler::outputDir() const
{
    return m_state->outputDir;
}

QList<QJsonObject> SimulatedSpooler::documents() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->documents;
}

void SimulatedSpooler::setHoldDocuments(bool hold)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->hold = hold;
    // Waiting documents sleep until woken, so they would not notice the end of the hold without
    // this.
    m_state->verdictGiven.wakeAll();
}

int SimulatedSpooler::heldDocuments() const
{
    QMutexLocker lock(&m_state->mutex);
    // With tickets 0 to 2 handed out, a verdict for 0 and ticket 2 timed out, this is 3 - 1 - 1 =
    // 1.
    return m_state->heldArrived - int(m_state->verdicts.size()) - int(m_state->cancelled.size());
}

void SimulatedSpooler::releaseDocument(bool send)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->skipCancelled();
    m_state->verdicts.append(send);
    // The new verdict may bring the front to a ticket that was cancelled earlier while it was
    // further back.
    m_state->skipCancelled();
    // All waiting documents share one condition, so all are woken and each checks its own ticket;
    // waking just one could pick the wrong document.
    m_state->verdictGiven.wakeAll();
}

void SimulatedSpooler::setJobTimeoutMs(int ms)
{
    QMutexLocker lock(&m_state->mutex);
    // Negative values become 0, which means no limit.
    m_state->jobTimeoutMs = qMax(0, ms);
}

int SimulatedSpooler::cancelledDocuments() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cancelledCount;
}

void SimulatedSpooler::clearDocuments()
{
    QMutexLocker lock(&m_state->mutex);
    // The files stay on disk and the numbering goes on, so later documents do not reuse their
    // names.
    m_state->documents.clear();
}
