/*
 * Accepts loopback connections, collects each request up to the end of its headers, records it and
 * then answers or holds it. The reply status, body and hang flag are shared by all connections and
 * are read when a request is complete, so a test sets them before the page asks.
 */
#include "notificationserver.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>

NotificationServer::NotificationServer(QObject *parent)
    : QObject(parent)
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool NotificationServer::listen()
{
    // Port 0 lets the system pick a free port; port() is meaningful only after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void NotificationServer::setReply(int status, const QString &body)
{
    m_status = status;
    m_body = body.toUtf8();
}

void NotificationServer::reset()
{
    // These match the members' initial values. m_hung is kept, so connections still open from
    // before go on being counted.
    m_status = 200;
    m_body = "{\"transactions\":[]}";
    m_hang = false;
    m_requests.clear();
    emit requestsChanged();
}

int NotificationServer::openHungConnections() const
{
    int open = 0;
    // The QPointer turns null once a closed socket has been deleted, so such entries are passed
    // over.
    for (const QPointer<QTcpSocket> &socket : m_hung)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

void NotificationServer::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive in fragments: the part so far waits in the socket's own property until
    // the blank line that ends the headers is there.
    const QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
    if (!data.contains("\r\n\r\n")) {
        socket->setProperty("pending", data);
        return;
    }
    socket->setProperty("pending", QByteArray());
    const QList<QByteArray> lines = data.left(data.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    QString authorization;
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        // Header names are compared in lower case because HTTP ignores their case.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    // Recorded before the hang check, so held requests are listed too. An entry looks like
    // "/list|Bearer abc", or "/list|" without the header.
    m_requests << path + QLatin1Char('|') + authorization;
    emit requestsChanged();

    QByteArray body;
    QByteArray type = "application/json";
    int status = m_status;
    // Tested before m_hang, so pictures are still served with status 200 while the transaction
    // list hangs or fails.
    if (path.startsWith(QLatin1String("/image/"))) {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        QBuffer png(&body);
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        type = "image/png";
        status = 200;
    } else if (m_hang) {
        m_hung << QPointer<QTcpSocket>(socket);
        return;
    } else {
        body = m_body;
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
                  + "\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending reply has been written.
    socket->disconnectFromHost();
}
