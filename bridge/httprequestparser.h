#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// One HTTP request as the bridge understands it: a request line, header lines
// and a body whose length a content-length header gives.
struct HttpRequest
{
    QString method;                  // upper case
    QString path;                    // the target without its query, not percent-decoded
    QHash<QString, QString> headers; // lower-cased names, trimmed values
    QStringList repeatedHeaders;     // lower-cased names that came more than once
    QByteArray body;
};

// The request being assembled on one connection. Parsing is incremental:
// feed it every arrival and it keeps its progress. A request it cannot take
// ends in an error state; the connection then gets an error answer and closes.
class HttpRequestParser
{
public:
    enum State { ReadingHead = 0, ReadingBody = 1, Complete = 2 };
    enum Error {
        NoError,
        HeadTooLarge,
        BodyTooLarge,
        MalformedHead,    // request line without method and target
        BadContentLength, // not a plain decimal, or two different lengths
        TransferEncoding  // chunked or any other transfer coding: not supported
    };

    // Bounds that protect memory from a client that never stops sending.
    static constexpr int kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxBodyBytes = 1024 * 1024;

    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // True when the request is complete.
    bool parse();

    State state() const { return m_state; }
    Error error() const { return m_error; }
    const HttpRequest &request() const { return m_request; }

    // A content-length value: only ASCII digits, no sign or blanks. Returns
    // -1 when it is not such a number; a number above kMaxBodyBytes comes
    // back as kMaxBodyBytes + 1 (it cannot overflow).
    static qint64 contentLength(const QString &value);

private:
    bool parseBody();

    QByteArray m_buffer;
    HttpRequest m_request;
    qint64 m_bodyLength = 0;
    State m_state = ReadingHead;
    Error m_error = NoError;
};
