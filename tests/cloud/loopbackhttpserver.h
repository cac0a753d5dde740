/*
 * Collects the bytes of each socket in its own buffer until the header and the announced body are
 * complete, then records the request, signals it and asks the handler for a response. The answer
 * goes out at once, after a delay or not at all, and closes the connection. Sockets and timers
 * work through the event loop of the object's thread, so the shared lists and counters have no
 * lock, and a test must keep that loop running to get answers.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// A small HTTP/1.1 server on the loopback address that stands in for the web
// service, a slow object store or a failing peer. Each request is recorded;
// the handler decides the answer and how long to hold it (-1: never answer).
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
        // Port 0 lets the system pick a free port, which port() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QList<Request> &requests() const { return m_requests; }
    void clear()
    {
        // The open count is left alone, because delayed answers still due will each take one off
        // it.
        m_requests.clear();
        m_maxOpen = 0;
    }
    int maxOpen() const { return m_maxOpen; }
    int open() const { return m_open; }

signals:
    void requestReceived();

private:
    struct Pending
    {
        QByteArray buffer;
    };

    void onConnection()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        // A request may arrive in pieces; an incomplete one stays in the buffer until the next
        // readyRead.
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing length reads as 0, so a GET is complete at its blank line.
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests << request;
        ++m_open;
        m_maxOpen = qMax(m_maxOpen, m_open);
        // The request is already in the list when the signal fires, but the handler has not run
        // yet.
        emit requestReceived();

        const Response response = m_handler ? m_handler(request) : Response{};
        // The client may hang up during the delay and the socket delete itself; the guard then
        // turns null.
        QPointer<QTcpSocket> guard(socket);
        auto answer = [this, guard, response] {
            // Lowered before the guard is tested, so a request whose client has left stops
            // counting as open too.
            --m_open;
            if (!guard)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n" + response.body;
            guard->write(out);
            guard->disconnectFromHost();
        };
        // Such a request stays in the open count for good.
        if (response.delayMs < 0)
            return; // hold forever: the client's time-out must end it
        if (response.delayMs == 0)
            answer();
        else
            QTimer::singleShot(response.delayMs, this, answer);
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_open = 0;
    int m_maxOpen = 0;
};
