/*
 * Turns the bytes collected on one connection into a single request, over as many calls of parse()
 * as the arrivals need. The head is taken only when its closing blank line is in the buffer; it is
 * then cut off, so what remains is the body that parseBody() waits for. Complete and an error are
 * both final: later calls give the same answer without looking at the buffer.
 */
#include "httprequestparser.h"

#include <QList>

qint64 HttpRequestParser::contentLength(const QString &value)
{
    if (value.isEmpty())
        return -1;
    qint64 length = 0;
    for (const QChar ch : value) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        // Past the limit the digits are still checked but no longer added: "99999999" stops
        // growing at 9999999 and comes back as 1048577.
        if (length <= kMaxBodyBytes)
            length = length * 10 + (ch.unicode() - '0');
    }
    return qMin<qint64>(length, kMaxBodyBytes + 1);
}

bool HttpRequestParser::parse()
{
    if (m_state == Complete)
        return true;
    if (m_error != NoError)
        return false;
    if (m_state == ReadingBody)
        return parseBody();

    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadBytes)
            m_error = HeadTooLarge;
        return false;
    }
    // The limit also holds for a head that arrived whole, blank line included.
    if (end > kMaxHeadBytes) {
        m_error = HeadTooLarge;
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);

    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() < 2 || parts.at(0).isEmpty()) {
        m_error = MalformedHead;
        return false;
    }
    m_request = HttpRequest();
    m_request.method = QString::fromUtf8(parts.at(0)).toUpper();
    m_request.path = QString::fromUtf8(parts.at(1));
    const int query = m_request.path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        m_request.path.truncate(query);

    qint64 length = 0;
    bool hasLength = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        // The insert below replaces an earlier value, so the last one wins; the name is noted here
        // once, however often it comes.
        if (m_request.headers.contains(name) && !m_request.repeatedHeaders.contains(name))
            m_request.repeatedHeaders.append(name);
        m_request.headers.insert(name, value);
        if (name == QLatin1String("transfer-encoding")) {
            m_error = TransferEncoding;
            return false;
        }
        if (name == QLatin1String("content-length")) {
            const qint64 parsed = contentLength(value);
            // Two different lengths leave the body's end open to guessing.
            if (parsed < 0 || (hasLength && parsed != length)) {
                m_error = BadContentLength;
                return false;
            }
            length = parsed;
            hasLength = true;
        }
    }
    if (length > kMaxBodyBytes) {
        m_error = BodyTooLarge;
        return false;
    }
    // Without a content-length the length is still 0, so the request ends with its head.
    if (length == 0) {
        m_state = Complete;
        return true;
    }
    m_bodyLength = length;
    m_state = ReadingBody;
    return parseBody();
}

bool HttpRequestParser::parseBody()
{
    if (m_buffer.size() < m_bodyLength)
        return false;
    m_request.body = m_buffer.left(int(m_bodyLength));
    m_buffer.clear();
    m_state = Complete;
    return true;
}
