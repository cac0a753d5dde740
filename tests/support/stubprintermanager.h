#pragma once

#include "printerfamily.h"
#include "stubcalllog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Recording stand-in of the printer manager (and, where a test wants no real one, of the
// print configuration's selected printer): every call a page makes is logged, and the
// emitters let a test play the manager's answers.
class StubPrinterManager : public StubCallLog
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected MEMBER m_isConnected NOTIFY connectionChanged)
    STUB_PROPERTY(QString, selectedPrinter, QString())
    STUB_PROPERTY(QString, status, QStringLiteral("Printer Idle"))
    STUB_PROPERTY(QString, firmware, QStringLiteral("FW 1.02"))
    STUB_PROPERTY(QString, serial, QStringLiteral("SN-0042"))
    STUB_PROPERTY(QString, failedPrintNotice, QString())
    // Every open notice, oldest first: {id, sessionId, time, pages, text}.
    Q_PROPERTY(
        QVariantList failedPrintNotices MEMBER m_failedPrintNotices NOTIFY failedPrintNoticeChanged)
public:
    using StubCallLog::StubCallLog;

    // The program's family rule, as PrinterConfig publishes it.
    Q_INVOKABLE bool isQw410Printer(const QString &name) const
    {
        return PrinterFamily::isQw410(name);
    }
    Q_INVOKABLE void reconnect() { record(QStringLiteral("reconnect")); }
    Q_INVOKABLE void refreshPrinterListAsync()
    {
        record(QStringLiteral("refreshPrinterListAsync"));
    }
    Q_INVOKABLE void switchPrinterAsync(const QString &name)
    {
        record(QStringLiteral("switchPrinterAsync"), {name});
    }
    Q_INVOKABLE QString getFirmwareVersion()
    {
        record(QStringLiteral("getFirmwareVersion"));
        return m_firmware;
    }
    Q_INVOKABLE QString getSerialNumber()
    {
        record(QStringLiteral("getSerialNumber"));
        return m_serial;
    }
    Q_INVOKABLE void checkStatus() { record(QStringLiteral("checkStatus")); }
    Q_INVOKABLE bool setCutterMode(int mode)
    {
        record(QStringLiteral("setCutterMode"), {mode});
        return false;
    }
    // Print commands return the print's identity, as the real manager does;
    // the identities of prints not answered yet are kept, oldest first.
    Q_INVOKABLE int printImage(const QString &path, int copies, const QString &size)
    {
        record(QStringLiteral("printImage"), {path, copies, size});
        return newJob();
    }
    Q_INVOKABLE int printImageWithSettings(const QString &imagePath, int copies,
                                           const QString &paperSize, int quality, bool cutMode,
                                           bool matteFinish, const QString &sessionId = QString())
    {
        record(QStringLiteral("printImageWithSettings"),
               {imagePath, copies, paperSize, quality, cutMode, matteFinish, sessionId});
        return newJob();
    }
    Q_INVOKABLE int autoFindAndPrint(const QString &imagePath, int copies, bool cutMode,
                                     int quality, int reprintOf = 0)
    {
        record(QStringLiteral("autoFindAndPrint"),
               {imagePath, copies, cutMode, quality, reprintOf});
        return m_searchBusy ? 0 : newJob();
    }
    // Sheets of a settled print that printed; -1 while it is not known.
    Q_INVOKABLE int pagesPrinted(int jobId) const { return m_pagesPrinted.value(jobId, -1); }
    // Dismisses a notice when staffPin is the test's staff PIN (setStaffPin).
    Q_INVOKABLE bool dismissFailedPrintNotice(int noticeId, const QString &staffPin)
    {
        record(QStringLiteral("dismissFailedPrintNotice"), {noticeId, staffPin});
        if (m_staffPin.isEmpty() || staffPin != m_staffPin)
            return false;
        for (int i = 0; i < m_failedPrintNotices.size(); ++i) {
            if (m_failedPrintNotices.at(i).toMap().value(QStringLiteral("id")).toInt()
                == noticeId) {
                m_failedPrintNotices.removeAt(i);
                emit failedPrintNoticeChanged();
                return true;
            }
        }
        return false;
    }
    Q_INVOKABLE void followPrint(int jobId, const QVariantMap &job)
    {
        record(QStringLiteral("followPrint"), {jobId, job});
    }
    // Notices stay until staff dismiss them, as with the real manager.
    Q_INVOKABLE void clearFailedPrintNotice() { record(QStringLiteral("clearFailedPrintNotice")); }

    // Test controls: the manager's answers.
    Q_INVOKABLE void reset()
    {
        clearCalls();
        m_pending.clear();
        m_searchBusy = false;
        m_pagesPrinted.clear();
    }
    // The stored notices the manager publishes, and the PIN that dismisses them.
    Q_INVOKABLE void setNotices(const QVariantList &notices)
    {
        // Plain maps: nothing of the script engine is kept past it.
        m_failedPrintNotices.clear();
        for (const QVariant &notice : notices)
            m_failedPrintNotices << QVariant(notice.toMap());
        emit failedPrintNoticeChanged();
    }
    Q_INVOKABLE void setStaffPin(const QString &pin) { m_staffPin = pin; }
    Q_INVOKABLE void announcePrinters(const QStringList &printers)
    {
        emit printerListReady(printers);
    }
    Q_INVOKABLE void startSwitch() { emit printerSwitchStarted(); }
    Q_INVOKABLE void finishSwitch(bool ok, const QString &message)
    {
        emit printerSwitchFinished(ok, message);
    }
    Q_INVOKABLE void startReconnect() { emit reconnectStarted(); }
    Q_INVOKABLE void finishReconnect(bool ok, const QString &port)
    {
        emit reconnectFinished(ok, port);
    }
    // The oldest print not answered yet gets the answer.
    Q_INVOKABLE void finishPrint(bool ok, const QString &message)
    {
        finishJob(m_pending.isEmpty() ? 0 : m_pending.first(), ok, message);
    }
    // The answer for one chosen print.
    Q_INVOKABLE void finishJob(int jobId, bool ok, const QString &message)
    {
        m_pending.removeAll(jobId);
        if (jobId > 0)
            emit printJobFinished(jobId, ok, message);
        emit printFinished(ok, message);
    }
    // A print that settles with only some of its sheets printed (answer it
    // with finishJob afterwards); unset, the print's count is not known (-1).
    Q_INVOKABLE void setPagesPrinted(int jobId, int pages) { m_pagesPrinted.insert(jobId, pages); }
    // The end of a print the manager followed after its page went.
    Q_INVOKABLE void finishFollowed(int jobId, bool ok, const QString &message)
    {
        emit followedPrintFinished(jobId, ok, message);
    }
    Q_INVOKABLE int lastJobId() const { return m_lastJobId; }
    Q_INVOKABLE QVariantList pendingJobs() const
    {
        QVariantList out;
        for (int id : m_pending)
            out << id;
        return out;
    }
    // While set, a search is already running elsewhere: autoFindAndPrint gives 0.
    Q_INVOKABLE void setSearchBusy(bool busy) { m_searchBusy = busy; }
    Q_INVOKABLE void fail(const QString &error) { emit errorOccurred(error); }
    Q_INVOKABLE void scanStarted() { emit autoPrintScanStarted(); }
    Q_INVOKABLE void scanProgress(const QString &message) { emit autoPrintScanProgress(message); }
    Q_INVOKABLE void scanFinished(bool success, const QString &name)
    {
        emit autoPrintScanFinished(success, name);
    }

signals:
    void connectionChanged();
    void selectedPrinterChanged();
    void statusChanged();
    void firmwareChanged();
    void serialChanged();
    void printerListReady(const QStringList &printers);
    void printerSwitchStarted();
    void printerSwitchFinished(bool success, const QString &message);
    void reconnectStarted();
    void reconnectFinished(bool success, const QString &port);
    void printFinished(bool success, const QString &message);
    void printJobFinished(int jobId, bool success, const QString &message);
    void followedPrintFinished(int jobId, bool success, const QString &message);
    void failedPrintNoticeChanged();
    void errorOccurred(const QString &error);
    void autoPrintScanStarted();
    void autoPrintScanProgress(const QString &message);
    void autoPrintScanFinished(bool success, const QString &printerName);

private:
    int newJob()
    {
        m_pending << ++m_lastJobId;
        return m_lastJobId;
    }

    bool m_isConnected = false;
    int m_lastJobId = 0;
    bool m_searchBusy = false;
    QList<int> m_pending;
    QHash<int, int> m_pagesPrinted;
    QVariantList m_failedPrintNotices;
    QString m_staffPin;
};
