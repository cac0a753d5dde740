#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// Loopback HTTP peer standing in for the payment-notification service (the
// transaction list, answered with what the test sets, or not at all while
// hanging) and the QR image service (a small PNG for every "/image/" path).
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList requests READ requests NOTIFY requestsChanged)

public:
    explicit NotificationServer(QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QStringList requests() const { return m_requests; }

    Q_INVOKABLE void setReply(int status, const QString &body);
    Q_INVOKABLE void setHang(bool hang) { m_hang = hang; }
    Q_INVOKABLE void reset();
    // Requests that reached the server and were never answered (hanging) and
    // are still open on the client's side.
    Q_INVOKABLE int openHungConnections() const;

signals:
    void requestsChanged();

private:
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body = "{\"transactions\":[]}";
    bool m_hang = false;
    QStringList m_requests;
    QList<QPointer<QTcpSocket>> m_hung;
};
