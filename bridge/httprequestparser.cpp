#include "httprequestparser.h"

#include <QList>

int HttpRequestParser::contentLength(const QString &value)
{
    bool ok = false;
    const int length = value.toInt(&ok, 10);
    return ok ? length : 0;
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
    if (end > kMaxHeadBytes) {
        m_error = HeadTooLarge;
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);

    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() < 2)
        return false; // the head is gone; the next bytes start a new one
    m_request = HttpRequest();
    m_request.method = QString::fromUtf8(parts.at(0)).toUpper();
    m_request.path = QString::fromUtf8(parts.at(1));
    const int query = m_request.path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        m_request.path.truncate(query);

    if (lines.size() < 2) {
        m_state = Complete;
        return true;
    }
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        m_request.headers.insert(name, value);
        if (name == QLatin1String("content-length"))
            length = contentLength(value);
    }
    if (length < 1) {
        m_state = Complete;
        return true;
    }
    if (length > kMaxBodyBytes) {
        m_error = BodyTooLarge;
        return false;
    }
    m_state = ReadingBody;
    return parseBody();
}

bool HttpRequestParser::parseBody()
{
    const int length = contentLength(m_request.headers.value(QStringLiteral("content-length"),
                                                             QStringLiteral("0")));
    if (m_buffer.size() < length)
        return false;
    m_request.body = m_buffer.left(length);
    m_buffer.clear();
    m_state = Complete;
    return true;
}
