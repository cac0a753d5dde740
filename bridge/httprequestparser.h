#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// One HTTP request as the bridge understands it: a request line, header lines
// and a body whose length a content-length header gives.
struct HttpRequest
{
    QString method; // upper case
    QString path;   // the target without its query, not percent-decoded
    QHash<QString, QString> headers; // lower-cased names, trimmed values
    QByteArray body;
};

// The request being assembled on one connection. Parsing is incremental:
// feed it every arrival and it keeps its progress.
class HttpRequestParser
{
public:
    enum State { ReadingHead = 0, ReadingBody = 1, Complete = 2 };
    enum Error { NoError, HeadTooLarge, BodyTooLarge };

    // Bounds that protect memory from a client that never stops sending.
    static constexpr int kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxBodyBytes = 1024 * 1024;

    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // True when the request is complete. A head whose request line has fewer
    // than two parts is discarded and later bytes start a new head.
    bool parse();

    State state() const { return m_state; }
    Error error() const { return m_error; }
    const HttpRequest &request() const { return m_request; }

    // The content-length value as a 32-bit decimal; 0 when it is not one.
    static int contentLength(const QString &value);

private:
    bool parseBody();

    QByteArray m_buffer;
    HttpRequest m_request;
    State m_state = ReadingHead;
    Error m_error = NoError;
};
