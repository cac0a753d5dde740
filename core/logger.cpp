#include "logger.h"

#include "apppaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QReadWriteLock>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

Logger &Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::~Logger()
{
    close();
}

void Logger::initialize()
{
    initializeIn(AppPaths::instance().logsDir());
}

void Logger::initializeIn(const QString &logsDir)
{
    QMutexLocker lock(&m_mutex);
    m_logsDir = logsDir;
    QDir().mkpath(m_logsDir);
    openLogs();
}

QString Logger::appLogPath() const
{
    return QDir(m_logsDir).filePath(QStringLiteral("app.log"));
}

static void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stream, "%s\n", bytes.constData());
    std::fflush(stream);
}

static QString headerTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void Logger::openLogs()
{
    m_qml = LogFile();
    const QString qmlPath = QDir(m_logsDir).filePath(qmlLogFileName());
    auto qmlFile = std::make_unique<QFile>(qmlPath);
    if (qmlFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text
                      | QIODevice::Unbuffered)) {
        m_qml.file = std::move(qmlFile);
        appendLine(m_qml, ("=== QML Log - " + headerTime() + " ===\n").toUtf8());
        printLine(stdout, QStringLiteral("QML log: ") + qmlPath);
    } else {
        printLine(stderr, QStringLiteral("Logger: Cannot open ") + qmlPath);
    }

    m_app = LogFile();
    rotateIfNeeded();
    openAppLog(QStringLiteral("App Backend Log"));
}

void Logger::openAppLog(const QString &title, bool report)
{
    const QString path = appLogPath();
    auto file = std::make_unique<QFile>(path);
    // QFile happily "opens" a directory on some platforms; refuse it explicitly.
    if (!QFileInfo(path).isDir()
        && file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text
                      | QIODevice::Unbuffered)) {
        m_app.file = std::move(file);
        appendLine(m_app, ("=== " + title + " - " + headerTime() + " ===\n").toUtf8());
        if (report)
            printLine(stdout, QStringLiteral("App log: ") + path);
    } else {
        m_appReopenAfterMs = QDateTime::currentMSecsSinceEpoch() + kReopenIntervalMs;
        if (report)
            printLine(stderr, QStringLiteral("Logger: Cannot open ") + path);
    }
}

void Logger::rotateIfNeeded()
{
    const QString path = appLogPath();
    const qint64 size = m_app.file ? m_app.file->size() : QFileInfo(path).size();
    if (size <= kMaxAppLogBytes || QFileInfo(path).isDir())
        return;

    // Lines lost and not yet marked are marked in the new file.
    const qint64 dropped = m_app.dropped;
    m_app = LogFile();
    m_app.dropped = dropped;
    // Generation 1 is the newest; the oldest one falls off the end.
    for (int n = kGenerations; n >= 1; --n) {
        const QString target = QStringLiteral("%1.%2").arg(path).arg(n);
        QFile::remove(target);
        const QString source = n == 1 ? path : QStringLiteral("%1.%2").arg(path).arg(n - 1);
        if (QFile::exists(source))
            QFile::rename(source, target);
    }
}

bool Logger::appendLine(LogFile &log, const QByteArray &line)
{
    if (!log.file) {
        ++log.dropped;
        return false;
    }
    if (log.dropped > 0 || log.cutLine) {
        // QFile does not write again after a failed write: a fresh handle on the same
        // file (appending) takes over once the earlier write failed.
        auto reopened = std::make_unique<QFile>(log.file->fileName());
        if (reopened->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text
                           | QIODevice::Unbuffered))
            log.file = std::move(reopened);
    }
    QByteArray bytes;
    if (log.cutLine)
        bytes += '\n'; // ends the part of a line that an earlier write left
    if (log.dropped > 0) {
        bytes += (QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                  + QStringLiteral(" [WARN ] Logger: %1 log lines were dropped: the log could "
                                   "not be written (disk full or not writable)\n")
                        .arg(log.dropped))
                     .toUtf8();
    }
    const qint64 prefix = bytes.size();
    bytes += line;
    const qint64 written = log.file->write(bytes);
    if (written == bytes.size()) {
        log.dropped = 0;
        log.cutLine = false;
        return true;
    }
    // Nothing or only a part went out (a full disk): this line is lost as well. Once
    // the mark went out whole, only this line remains to be counted.
    if (written >= prefix) {
        log.dropped = 0;
        log.cutLine = written > prefix;
    } else if (written > 0) {
        log.cutLine = true;
    }
    ++log.dropped;
    return false;
}

QString Logger::levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtInfoMsg:
        return QStringLiteral("INFO ");
    case QtWarningMsg:
        return QStringLiteral("WARN ");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    }
    return QStringLiteral("DEBUG");
}

void Logger::write(QtMsgType type, const QString &message, bool appLog)
{
    QMutexLocker lock(&m_mutex);
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                         + QStringLiteral(" [") + levelWord(type) + QStringLiteral("] ")
                         + redact(message);

    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (appLog) {
        // A log that could not be opened is tried again now and then, quietly.
        if (!m_app.file && !m_logsDir.isEmpty()
            && QDateTime::currentMSecsSinceEpoch() >= m_appReopenAfterMs)
            openAppLog(QStringLiteral("App Backend Log"), false);
        appendLine(m_app, bytes);
        if (m_app.file && m_app.file->size() > kMaxAppLogBytes) {
            rotateIfNeeded();
            openAppLog(QStringLiteral("App Backend Log (rotated)"));
        }
        printLine(stderr, line);
    } else {
        appendLine(m_qml, bytes);
    }
}

void Logger::close()
{
    QMutexLocker lock(&m_mutex);
    m_qml = LogFile();
    m_app = LogFile();
    m_logsDir.clear();
}

QString Logger::redact(const QString &text)
{
    // Access-key ids have a fixed shape: AKIA and sixteen upper-case letters or digits.
    static const QRegularExpression accessKey(QStringLiteral("AKIA[A-Z0-9]{16}"));
    // A secret key in JSON or key=value text, whatever its length: the whole
    // value goes, quoted or not.
    static const QRegularExpression secretKey(
        QStringLiteral("(\"?secret_access_key\"?\\s*[:=]\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|[^\\s,}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Anything after a key that mentions "password" and a ':' or '='. The value
    // is masked whole: a quoted value up to its closing quote (commas and
    // blanks included), an escaped-quoted value, or a bare run that may
    // contain commas, so "password: a,b" does not leak "b".
    static const QRegularExpression password(
        QStringLiteral("(password[^:=\\n]*[:=]\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|\\\\\"(?:[^\"\\\\]|\\\\[^\"])*\\\\\"|'[^']*'"
                       "|[^\\s,}]+(?:,[^\\s,}]+)*)"),
        QRegularExpression::CaseInsensitiveOption);

    QString result = text;
    result.replace(accessKey, QStringLiteral("AKIA[REDACTED]"));
    result.replace(secretKey, QStringLiteral("\\1[REDACTED]"));
    result.replace(password, QStringLiteral("\\1[REDACTED]"));
    return result;
}

namespace {

// Names of the tagged categories. Registered on each category's first use,
// read for every message: a read-write lock keeps logging threads from
// waiting on one another.
struct TaggedCategories
{
    QReadWriteLock lock;
    QSet<QByteArray> names;
};

TaggedCategories &taggedCategories()
{
    static TaggedCategories categories;
    return categories;
}

} // namespace

bool Logger::addTaggedCategory(const char *name)
{
    TaggedCategories &categories = taggedCategories();
    QWriteLocker lock(&categories.lock);
    categories.names.insert(QByteArray(name));
    return true;
}

bool Logger::isTaggedCategory(const char *name)
{
    if (!name)
        return false;
    TaggedCategories &categories = taggedCategories();
    QReadLocker lock(&categories.lock);
    return categories.names.contains(QByteArray::fromRawData(name, int(qstrlen(name))));
}

QString Logger::taggedMessage(const QMessageLogContext &context, const QString &message)
{
    if (!isTaggedCategory(context.category))
        return message;
    return QLatin1Char('[') + QLatin1String(context.category) + QStringLiteral("] ") + message;
}

bool Logger::isQmlSource(const char *file)
{
    if (!file)
        return false;
    const QString source = QString::fromUtf8(file);
    return source.endsWith(QLatin1String(".qml"), Qt::CaseInsensitive)
           || source.contains(QLatin1String("/qml/"), Qt::CaseInsensitive)
           || source.contains(QLatin1String("\\qml\\"), Qt::CaseInsensitive);
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    Logger &logger = instance();
    const QString line = taggedMessage(context, message);
    if (type == QtFatalMsg) {
        printLine(stderr, QStringLiteral("FATAL: ") + redact(line));
        logger.write(type, line, true);
        std::abort();
    }
    logger.write(type, line, !isQmlSource(context.file));
}
