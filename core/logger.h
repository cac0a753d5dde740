#pragma once

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <memory>

// Writes every Qt message to logs/app.log (echoed to stderr, rotated by size)
// or, for messages from UI documents, to logs/qml.log. Secrets are masked
// before anything is written. Any thread may log: one mutex guards the files.
// A message of one of the program's own categories (BOOTH_LOGGING_CATEGORY)
// is written with its tag in front: "[PrinterManager] Printer ready".
class Logger
{
public:
    // app.log is rotated once it reaches this size.
    static constexpr qint64 kMaxAppLogBytes = 10 * 1024 * 1024 - 1; // 10,485,759
    static constexpr int kGenerations = 3;

    static Logger &instance();
    ~Logger();

    // Creates the logs folder and opens both files. Call once, before the
    // handler is installed (the handler must not run while we hold the mutex).
    void initialize();
    // Same as initialize(), but in a folder of the caller's choosing (tests).
    void initializeIn(const QString &logsDir);
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);
    void write(QtMsgType type, const QString &message, bool appLog);
    void close();

    // Makes messages of the category named `name` carry "[name] " in front;
    // returns true so a function-local static can call it once.
    static bool addTaggedCategory(const char *name);
    static bool isTaggedCategory(const char *name);
    // The message as the log writes it: with the tag of a tagged category.
    // Test handlers that capture messages use it to see what the log shows.
    static QString taggedMessage(const QMessageLogContext &context, const QString &message);

    static QString redact(const QString &text);
    static QString levelWord(QtMsgType type);
    static bool isQmlSource(const char *file);
    QString qmlLogFileName() const { return QStringLiteral("qml.log"); }
    QString appLogPath() const;

    // A retry to open a log file that could not be opened waits this long.
    static constexpr qint64 kReopenIntervalMs = 1000;

private:
    // One log file, written without buffering so that a failed write (a full disk)
    // is seen at once and the next write starts afresh.
    struct LogFile
    {
        std::unique_ptr<QFile> file;
        qint64 dropped = 0;   // lines lost since the last line that went out whole
        bool cutLine = false; // a failed write may have left part of a line
    };

    Logger() = default;
    void openLogs();
    void openAppLog(const QString &title, bool report = true);
    void rotateIfNeeded();
    // Writes one line (ending in "\n"). Lines lost before it are first marked by one
    // line with their number; a line that cannot be written whole is counted as lost.
    bool appendLine(LogFile &log, const QByteArray &line);

    QMutex m_mutex;
    QString m_logsDir;
    LogFile m_qml;
    LogFile m_app;
    qint64 m_appReopenAfterMs = 0; // when app.log could not be opened: next attempt
};
