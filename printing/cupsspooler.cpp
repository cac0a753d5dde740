/*
 * Prints one picture page through CUPS and waits until the server says what became of it.
 * CupsSpooler lists the queues and opens one as a CupsPrinter, which supplies the default driver
 * record and makes a CupsDevice from the record it is given. The device expects startDoc,
 * startPage, stretchImage, endPage and endDoc in that order; the drawing goes to an image in
 * memory, and nothing reaches CUPS before endDoc. endDoc writes the image as a PDF, submits it and
 * polls the job, so it blocks the calling thread. Success there means a completed job, not merely
 * an accepted one.
 */
#include "cupsspooler.h"

#include "devmode.h"
#include "printinglog.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

namespace {

// IPP printer-state values.
constexpr int kIppStateStopped = 5;
// How often a submitted job's state is asked for.
constexpr int kJobPollMs = 250;

// Used for log lines and failure texts. The server's number is cast to the enum unchecked, so a
// value outside the list is possible and ends in "unknown".
const char *jobStateText(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    }
    return "unknown";
}

// The queue's state and its message ("Filter failed", "Paused"...).
bool queueStopped(const QByteArray &printer, QString *message)
{
    // The destination is fetched anew at each call, so the answer reflects the queue's present
    // state. A queue that cannot be found counts as not stopped and leaves the message untouched.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return false;
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *text = cupsGetOption("printer-state-message", dest->num_options, dest->options);
    const bool stopped = state && atoi(state) == kIppStateStopped;
    // Copied before the destination is freed, because the option strings belong to it.
    if (message)
        *message = text ? QString::fromUtf8(text) : QString();
    cupsFreeDests(1, dest);
    return stopped;
}

// The job's state as the server reports it when asked for that job alone;
// false when the server no longer knows the job (it was purged, for instance
// with its queue) or does not answer.
bool askJobState(int job, ipp_jstate_t *state)
{
    // cupsDoRequest frees the request whether or not it succeeds; only the response is left for
    // this function to delete.
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QByteArrayLiteral("ipp://localhost/jobs/") + QByteArray::number(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char *const wanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  wanted);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    bool known = false;
    // Statuses up to this one are the success range of IPP. When the function returns false, state
    // keeps its old value, which lets followJob name the last state it saw.
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (ipp_attribute_t *attribute = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
            *state = static_cast<ipp_jstate_t>(ippGetInteger(attribute, 0));
            known = true;
        }
    }
    ippDelete(response);
    return known;
}

// A job the booth gives up on is cancelled at the server, so it cannot print
// later beside the reprint the booth may make. Returns true when the job had
// completed after all (the cancel came too late): it printed.
bool cancelGivenUpJob(const QByteArray &printer, int job, QString *failure)
{
    // Cancel first, ask afterwards: asked the other way round, a job could complete between the
    // two calls and be reported as not printed. The last argument, 0, cancels the job without
    // purging its record, which the question below needs.
    const ipp_status_t status = cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), job, 0);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    const bool known = askJobState(job, &state);
    if (known && state == IPP_JSTATE_COMPLETED) {
        qCWarning(PrintingLog::cupsSpooler)
            << "Job" << job << "completed while it was being cancelled; it printed";
        return true;
    }
    // Job states are ordered numbers: pending, held and processing lie below stopped, and
    // canceled, aborted and completed above it. A job still below stopped after a refused cancel
    // is alive, so the caller's failure text gets a warning added; it must already hold the
    // reason.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE && known && state < IPP_JSTATE_STOPPED) {
        qCCritical(PrintingLog::cupsSpooler).noquote()
            << "Job" << job << "could not be cancelled and may still print:"
            << QString::fromUtf8(cupsLastErrorString());
        *failure += QStringLiteral(" (cancelling it failed: it may still print)");
        return false;
    }
    qCWarning(PrintingLog::cupsSpooler).noquote()
        << "Job" << job << "on" << QString::fromUtf8(printer) << "given up and cancelled";
    return false;
}

// Follows a submitted job until it completes (true) or ends otherwise, its
// queue stops, or the time runs out (false, with the reason). Only the
// server's word "completed" is a print: a job that is no longer in its
// queue's list is asked for by its id, and one the server no longer knows
// (deleting a queue purges its jobs) did not print. A job given up on while
// the server still holds it (its queue stopped, it was held or stopped for a
// retry, the time ran out) is cancelled before the failure is reported.
bool followJob(const QString &printerName, int job, int timeoutMs, QString *failure)
{
    // Each round looks for the job, then judges its state, then the queue, then the clock. The
    // clock comes last, so even a timeout of 0 gets one full look, and a job that completed late
    // still counts as printed.
    const QByteArray printer = printerName.toUtf8();
    QElapsedTimer clock;
    clock.start();
    ipp_jstate_t last = IPP_JSTATE_PENDING;
    for (;;) {
        cups_job_t *jobs = nullptr;
        // Asks for the jobs of all users, finished ones included; with active jobs only, a
        // completed job would drop out of the list. If the request fails the count is negative,
        // the loop below does nothing and the job is asked for by its id.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.constData(), 0,
                                       CUPS_WHICHJOBS_ALL);
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == job) {
                found = true;
                last = jobs[i].state;
                break;
            }
        }
        cupsFreeJobs(count, jobs);
        if (!found) {
            if (!askJobState(job, &last)) {
                *failure = QStringLiteral("CUPS job %1 vanished while %2, never completed")
                               .arg(job)
                               .arg(jobStateText(last));
                // Looked up only to tell in the message whether the queue itself is gone; the
                // result is false either way.
                cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(),
                                                     nullptr);
                if (dest)
                    cupsFreeDests(1, dest);
                else
                    *failure += QStringLiteral(": the queue %1 no longer exists").arg(printerName);
                return false;
            }
            qCDebug(PrintingLog::cupsSpooler)
                << "Job" << job << "is not in the list of" << printerName << "; the server says"
                << jobStateText(last);
        }
        // Must stand before the next test, because completed is the highest state number and would
        // otherwise be taken for a failure.
        if (last == IPP_JSTATE_COMPLETED)
            return true;
        if (last >= IPP_JSTATE_STOPPED) {
            QString message;
            // Called for the queue's message alone; whether the queue is stopped does not matter
            // once the job has ended or stopped.
            queueStopped(printer, &message);
            *failure = QStringLiteral("CUPS job %1 %2").arg(job).arg(jobStateText(last));
            if (!message.isEmpty())
                *failure += QStringLiteral(": ") + message;
            // A stopped job waits for the operator and prints once resumed.
            return last == IPP_JSTATE_STOPPED && cancelGivenUpJob(printer, job, failure);
        }
        QString message;
        // The job is still pending, held or processing here, but a stopped queue will not print it
        // for now. Giving up at once spares the wait for the timeout.
        if (queueStopped(printer, &message)) {
            *failure = QStringLiteral("CUPS job %1 %2, the queue stopped")
                           .arg(job)
                           .arg(jobStateText(last));
            if (!message.isEmpty())
                *failure += QStringLiteral(": ") + message;
            return cancelGivenUpJob(printer, job, failure);
        }
        // The time is checked once per round, so the wait can overrun by a pause and the server's
        // reply times. A held job also ends here, since no earlier test catches it.
        if (clock.elapsed() >= timeoutMs) {
            *failure = QStringLiteral("CUPS job %1 still %2 after %3 s")
                           .arg(job)
                           .arg(jobStateText(last))
                           .arg(timeoutMs / 1000.0);
            return cancelGivenUpJob(printer, job, failure);
        }
        QThread::msleep(kJobPollMs);
    }
}

// Collects one page in memory and sends it when the document ends. There is a single page image,
// so a second startPage replaces the first page instead of adding to it.
class CupsDevice : public SpoolerDevice
{
public:
    CupsDevice(const QString &printerName, const QByteArray &record, int jobTimeoutMs)
        : m_printerName(printerName)
        , m_jobTimeoutMs(jobTimeoutMs)
    {
        // The page geometry, cut and copies are worked out once from the record; changing the
        // record afterwards has no effect on this device.
        m_page = DriverModel(printerName).pageFor(record);
    }

    SpoolerDeviceCaps caps() const override { return capsOfDriverPage(m_page); }

    int startDoc(const QString &documentName) override
    {
        m_documentName = documentName;
        m_inDocument = true;
        return 1;
    }

    int startPage() override
    {
        // Returns 0 outside a document, and also below when the canvas is empty or the image
        // cannot be allocated.
        if (!m_inDocument)
            return 0;
        // 32-bit pixels: the raster engine's fast path for the filtered draw.
        m_pageImage = QImage(m_page.canvas, QImage::Format_RGB32);
        if (m_pageImage.isNull())
            return 0;
        // A new QImage holds uninitialised memory, so without the fill the parts the picture does
        // not cover would print as noise.
        m_pageImage.fill(Qt::white);
        return 1;
    }

    int stretchImage(const QImage &bitmap, const QRect &destination) override
    {
        if (m_pageImage.isNull() || bitmap.isNull())
            return 0;
        // Blue-green-red bytes, read as such: no swapped copy.
        const QImage source = bitmap.format() == QImage::Format_RGB888
                                  ? QImage(bitmap.constBits(), bitmap.width(), bitmap.height(),
                                           bitmap.bytesPerLine(), QImage::Format_BGR888)
                                  : bitmap;
        QPainter painter(&m_pageImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The destination is shifted by the page offset into canvas coordinates: with an offset of
        // (10, 20), a rectangle at (0, 0) lands at (10, 20). What falls outside the canvas is
        // clipped.
        painter.drawImage(destination.translated(m_page.offset), source);
        return bitmap.height();
    }

    int endPage() override
    {
        if (m_pageImage.isNull())
            return 0;
        // Only marks the page as finished; endDoc sends nothing without this mark.
        m_pageDone = true;
        return 1;
    }

    int endDoc() override
    {
        if (!m_inDocument)
            return 0;
        m_inDocument = false;
        // Without a finished page submit is not called and the document fails. Image and mark are
        // cleared whatever the result, so a later document on this device cannot send the old
        // page.
        const bool ok = m_pageDone && submit();
        m_pageImage = QImage();
        m_pageDone = false;
        return ok ? 1 : 0;
    }

private:
    bool submit()
    {
        // The directory and the PDF in it are deleted when this function returns, on the failure
        // paths too.
        QTemporaryDir dir;
        if (!dir.isValid())
            return false;
        const QString pdfPath = dir.filePath(QStringLiteral("page.pdf"));
        // Pixels become inches through the driver's resolution: a canvas of 1800 x 1200 at 300 dpi
        // gives 6 x 4 inches and, below, the media name "Custom.6x4in".
        const QSizeF inches(m_page.canvas.width() / double(m_page.dpi),
                            m_page.canvas.height() / double(m_page.dpi));
        {
            // The writer lives in its own block so that the PDF is complete and closed before CUPS
            // reads it. With the same resolution and no margins, one canvas pixel maps to one unit
            // of the page; ExactMatch keeps the size from snapping to a standard paper.
            QPdfWriter writer(pdfPath);
            writer.setResolution(m_page.dpi);
            writer.setPageSize(QPageSize(inches, QPageSize::Inch, QString(),
                                         QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setTitle(m_documentName);
            QPainter painter;
            if (!painter.begin(&writer))
                return false;
            painter.drawImage(QRect(QPoint(0, 0), m_page.canvas), m_pageImage);
            painter.end();
        }
        // The PDF page already has the orientation the driver chose; asking
        // CUPS for a landscape turn would rotate it a second time, so the job
        // says "as is" (portrait, 3) and carries the page as its media size.
        const QByteArray media = QStringLiteral("Custom.%1x%2in")
                                     .arg(inches.width(), 0, 'g', 6)
                                     .arg(inches.height(), 0, 'g', 6)
                                     .toLatin1();
        const QByteArray resolution = QByteArray::number(m_page.dpi) + "dpi";
        cups_option_t *options = nullptr;
        int count = 0;
        // cupsAddOption returns the new count and may move the array, so both must be carried from
        // call to call and freed together after the submission.
        count = cupsAddOption("media", media.constData(), count, &options);
        count = cupsAddOption("orientation-requested", "3", count, &options);
        count = cupsAddOption("printer-resolution", resolution.constData(), count, &options);
        // Sent as "0" too, so that the job states its own choice instead of taking a default saved
        // with the queue.
        count = cupsAddOption("ExCut2inch", m_page.cut == 1 ? "1" : "0", count, &options);
        // A copy count of 0 or less is sent as 1.
        const QByteArray copies = QByteArray::number(qMax(1, m_page.copies));
        count = cupsAddOption("copies", copies.constData(), count, &options);
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, m_printerName.toUtf8().constData(),
                                       pdfPath.toUtf8().constData(),
                                       m_documentName.toUtf8().constData(), count, options);
        cupsFreeOptions(count, options);
        // CUPS answers 0 instead of a job id when it refuses the file, so there is nothing to
        // follow.
        if (job <= 0) {
            qCWarning(PrintingLog::cupsSpooler)
                << "Job refused by" << m_printerName << ":" << cupsLastErrorString();
            return false;
        }
        qCDebug(PrintingLog::cupsSpooler) << "Job" << job << "sent to" << m_printerName << "media"
                                          << media << "cut" << m_page.cut << "copies" << copies;
        QString failure;
        if (!followJob(m_printerName, job, m_jobTimeoutMs, &failure)) {
            qCWarning(PrintingLog::cupsSpooler).noquote()
                << "Job" << job << "on" << m_printerName << "did not print:" << failure;
            return false;
        }
        qCDebug(PrintingLog::cupsSpooler) << "Job" << job << "completed on" << m_printerName;
        return true;
    }

    QString m_printerName;
    int m_jobTimeoutMs;
    DriverPage m_page;
    QString m_documentName;
    QImage m_pageImage;
    bool m_inDocument = false;
    bool m_pageDone = false;
};

class CupsPrinter : public SpoolerPrinter
{
public:
    // Copies what it needs out of dest, which openPrinter frees right afterwards. The state is a
    // snapshot from the time of opening: readState returns it unchanged, so a printer must be
    // opened again to see a newer one. An option the server does not report counts as no problem.
    CupsPrinter(const QString &name, cups_dest_t *dest, int jobTimeoutMs)
        : m_name(name)
        , m_model(name)
        , m_jobTimeoutMs(jobTimeoutMs)
    {
        const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options,
                                              dest->options);
        m_state.status = state && atoi(state) == kIppStateStopped ? kSpoolerStatusOffline : 0;
        m_state.attributes = accepting && QByteArray(accepting) == "false"
                                 ? kSpoolerAttributeWorkOffline
                                 : 0;
    }

    int driverRecordSize() override { return m_model.defaultRecord().size(); }

    // The caller sizes the buffer with driverRecordSize first. A shorter one gets -1 and is not
    // written to; in a longer one the bytes past the defaults stay as they were.
    int fetchDriverRecord(QByteArray &record) override
    {
        const QByteArray defaults = m_model.defaultRecord();
        if (record.size() < defaults.size())
            return -1;
        std::copy(defaults.cbegin(), defaults.cend(), record.begin());
        return 1;
    }

    int stateSize() override { return 1; }

    bool readState(SpoolerPrinterState *state) override
    {
        *state = m_state;
        return true;
    }

    // Takes the caller's record, which may differ from the defaults. The device gets its own
    // copies of name and timeout and does not refer back to this printer.
    std::unique_ptr<SpoolerDevice> createDevice(const QByteArray &record) override
    {
        return std::make_unique<CupsDevice>(m_name, record, m_jobTimeoutMs);
    }

private:
    QString m_name;
    DriverModel m_model;
    int m_jobTimeoutMs;
    SpoolerPrinterState m_state;
};

} // namespace

// Appends to the caller's list without clearing it. Having no queues at all is a success with
// nothing added.
bool CupsSpooler::enumeratePrinters(QList<SpoolerPrinterEntry> *printers)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // An instance is a saved set of options for a queue that is listed anyway; keeping it
        // would show the same name twice.
        if (dests[i].instance)
            continue;
        const char *model = cupsGetOption("printer-make-and-model", dests[i].num_options,
                                          dests[i].options);
        printers->append(SpoolerPrinterEntry{QString::fromUtf8(dests[i].name),
                                             model ? QString::fromUtf8(model) : QString()});
    }
    cupsFreeDests(count, dests);
    return true;
}

// Returns null for an empty name or a queue CUPS cannot find, so callers must test the result. The
// job timeout set on this spooler is handed down through the printer to each device.
std::unique_ptr<SpoolerPrinter> CupsSpooler::openPrinter(const QString &printerName)
{
    if (printerName.isEmpty())
        return nullptr;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(),
                                         nullptr);
    if (!dest)
        return nullptr;
    auto printer = std::make_unique<CupsPrinter>(printerName, dest, m_jobTimeoutMs);
    cupsFreeDests(1, dest);
    return printer;
}
