#pragma once

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTextStream>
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

private:
    Logger() = default;
    void openLogs();
    void openAppLog(const QString &title);
    void rotateIfNeeded();

    QMutex m_mutex;
    QString m_logsDir;
    std::unique_ptr<QFile> m_qmlFile;
    std::unique_ptr<QTextStream> m_qmlStream;
    std::unique_ptr<QFile> m_appFile;
    std::unique_ptr<QTextStream> m_appStream;
};
