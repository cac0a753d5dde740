#pragma once

#include "bridgecamera.h"
#include "bridgeevents.h"
#include "bridgesessions.h"
#include "httprequestparser.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class CameraController;
class EventManager;
class QTcpServer;
class QTcpSocket;
class QTimer;
class SessionManager;

// A small HTTP/1.1 server on the IPv4 loopback address for a scripting client
// on the same machine: status, camera control, events, booth sessions and
// settings, plus a server-sent-event stream of camera events. One request per
// connection. The managers are reached through the small typed interfaces the
// routes use (BridgeCamera, BridgeEvents, BridgeSessions); the set...Manager and
// setCameraController calls wrap the real managers in them.
class HttpBridge : public QObject
{
    Q_OBJECT
public:
    // A connection must complete its request (or subscribe) within this time
    // of its start; trickling bytes do not extend it.
    static constexpr int kIdleTimeoutMs = 10000;
    // Open connections (requests and stream subscribers together) and stream
    // subscribers; over a cap, a new connection is closed at once.
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxStreamClients = 64;
    // Unsent stream data a subscriber may fall behind by before it is dropped.
    static constexpr qint64 kMaxStreamBacklogBytes = 256 * 1024;
    // Longest settings key the API accepts, in UTF-8 bytes.
    static constexpr int kMaxSettingKeyBytes = 256;
    // A camera request answered by the controller later (its requestFinished) is waited for
    // this long; then the client gets an error.
    static constexpr int kCameraAnswerTimeoutMs = 10000;

    explicit HttpBridge(QObject *parent = nullptr);
    ~HttpBridge() override;

    void setCamera(BridgeCamera *camera);
    void setEvents(BridgeEvents *events) { m_events = events; }
    void setSessions(BridgeSessions *sessions) { m_sessions = sessions; }
    // The real managers, each wrapped in its interface by an adapter that lives as the
    // manager's child.
    void setCameraController(CameraController *cameraController);
    void setEventManager(EventManager *eventManager);
    void setSessionManager(SessionManager *sessionManager);

    // Tests shorten the idle limit and lower the caps.
    void setIdleTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }
    void setCameraAnswerTimeout(int milliseconds) { m_cameraAnswerTimeoutMs = milliseconds; }
    void setConnectionLimits(int maxConnections, int maxStreamClients)
    {
        m_maxConnections = maxConnections;
        m_maxStreamClients = maxStreamClients;
    }
    int connectionCount() const { return m_pending.size() + m_streamClients.size(); }
    int streamClientCount() const { return m_streamClients.size(); }
    // Stream data written by the bridge and not yet taken by the system.
    qint64 streamBacklogBytes() const;

    bool start(quint16 port);
    void stop();
    quint16 port() const;

    // Sends one server-sent event to every open stream client.
    void broadcastEvent(const QString &type, const QJsonObject &data);

    // Whole responses, exposed for tests of the exact bytes.
    static QByteArray buildResponse(int status, const QByteArray &contentType,
                                    const QByteArray &body, const QString &allowOrigin = {});
    static bool isLoopbackHost(const QString &host);
    static bool isLoopbackOrigin(const QString &origin);

private slots:
    void onNewConnection();
    void onClientData();
    void onClientDisconnected();
    void onCameraRequestFinished(int requestId, bool ok);

private:
    struct Pending
    {
        HttpRequestParser parser;
        QTimer *idleTimer = nullptr;
    };
    // A request whose answer waits for the camera controller's requestFinished.
    struct DeferredAnswer
    {
        QPointer<QTcpSocket> socket;
        int requestId = 0;
        QString origin;
        std::function<QByteArray(bool)> answer;
        QPointer<QTimer> timer;
    };

    QByteArray route(const HttpRequest &request, const QString &allowOrigin);
    QByteArray jsonResponse(const QJsonObject &object) const;
    QByteArray errorResponse(const QString &message, int status) const;
    QByteArray sseHeader() const;
    QByteArray cameraRoute(const QString &method, const QString &subPath, const QJsonObject &body);
    QByteArray cameraProperties() const;
    QByteArray eventsRoute(const QString &method, const QString &subPath, const QJsonObject &body);
    QByteArray sessionsRoute(const QString &method, const QString &subPath,
                             const QJsonObject &body);
    QByteArray settingsRoute(const QString &method, const QString &subPath,
                             const QByteArray &rawBody);
    void respondAndClose(QTcpSocket *socket, const QByteArray &response);
    // Answers the request being routed once the camera reports `requestId`, with answer(ok);
    // returns the empty response that tells the caller not to answer now.
    QByteArray deferCameraAnswer(int requestId, std::function<QByteArray(bool)> answer);

    QTcpServer *m_server = nullptr;
    QPointer<BridgeCamera> m_camera;
    QPointer<BridgeEvents> m_events;
    QPointer<BridgeSessions> m_sessions;
    // Adapters this bridge made over real managers, removed when replaced or at the end.
    QPointer<BridgeCamera> m_cameraAdapter;
    QPointer<BridgeEvents> m_eventsAdapter;
    QPointer<BridgeSessions> m_sessionsAdapter;
    QHash<QTcpSocket *, Pending> m_pending;
    // Guarded: a subscriber's socket may be closed and deleted (deferred) by its
    // disconnect handler at any write, and the list must never hand out a freed one.
    QList<QPointer<QTcpSocket>> m_streamClients;
    QString m_currentOrigin;         // CORS origin of the request being answered
    QTcpSocket *m_routing = nullptr; // connection whose request is being routed
    QList<DeferredAnswer> m_deferred;
    int m_cameraAnswerTimeoutMs = kCameraAnswerTimeoutMs;
    int m_idleTimeoutMs = kIdleTimeoutMs;
    int m_maxConnections = kMaxConnections;
    int m_maxStreamClients = kMaxStreamClients;
    bool m_overCapLogged = false;
};
