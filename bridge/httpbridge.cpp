/*
 * Serves a JSON API and an event stream over HTTP on the loopback address. Each accepted socket
 * waits in m_pending with its own parser and deadline; once its request is complete, Host and
 * Origin are checked and route() picks a handler by path. A handler returns a whole response, or
 * an empty one when the camera or a settings write will answer later. A stream request moves its
 * socket to m_streamClients, where broadcastEvent() writes to it. The response builders read the
 * shared m_currentOrigin, so it must belong to the request being answered.
 */
#include "httpbridge.h"

#include "cameracontrollerbridge.h"
#include "eventmanagerbridge.h"
#include "sessionmanagerbridge.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");

// Settings that hold secrets: never read back through the bridge.
const QSet<QString> &secretSettings()
{
    // A name added here must also stand in protectedSettings(), or it could be written even though
    // it cannot be read.
    static const QSet<QString> keys{QStringLiteral("admin_pin"), QStringLiteral("staff_lock_pin"),
                                    QStringLiteral("payment_sepay_key"),
                                    QStringLiteral("credentials_reveal_code")};
    return keys;
}

// Settings that decide who may change the booth or where transfers go: a
// local page must not be able to write them.
const QSet<QString> &protectedSettings()
{
    // This list blocks writing only: the payment account keys can still be fetched with GET, while
    // the names also found in secretSettings() are hidden there.
    static const QSet<QString> keys{QStringLiteral("admin_pin"),
                                    QStringLiteral("staff_lock_pin"),
                                    QStringLiteral("payment_sepay_key"),
                                    QStringLiteral("credentials_reveal_code"),
                                    QStringLiteral("security_enabled"),
                                    QStringLiteral("staff_locked_tabs"),
                                    QStringLiteral("payment_bank_id"),
                                    QStringLiteral("payment_account_no"),
                                    QStringLiteral("payment_account_name"),
                                    QStringLiteral("payment_va_enabled"),
                                    QStringLiteral("payment_va_account_no")};
    return keys;
}

// Has a case for each status this file sends. Another code still gives a complete status line,
// with the text "Error", so a new status should get its own case.
QString reasonText(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 204:
        return QStringLiteral("No Content");
    case 400:
        return QStringLiteral("Bad Request");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return QStringLiteral("Error");
    }
}

// The fallback is used for a missing key or a value of another type, such as a number. A text that
// is present but empty is returned as it is, so a caller that needs content must test for that
// itself.
QString textField(const QJsonObject &body, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = body.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Takes whole numbers only: 12.0 gives 12, while 12.5 changes when cut to qint64 and so gives the
// fallback, as does a number sent as text, "12".
int intField(const QJsonObject &body, const QString &key, int fallback)
{
    const QJsonValue value = body.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < INT_MIN || number > INT_MAX)
        return fallback;
    return int(number);
}

// Only a JSON true counts. A missing key, the number 1 and the text "true" all read as false.
bool boolField(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    return value.isBool() && value.toBool();
}

// An empty, broken or non-object body becomes an empty object, so handlers simply see each field
// as missing. settingsRoute() takes the raw bytes instead, because it has to refuse such bodies.
QJsonObject parseBody(const QByteArray &body)
{
    if (body.isEmpty())
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// Empty parts are dropped, so "/12/photos" and "/12/photos/" both give "12" and "photos", and a
// path of slashes alone gives an empty list.
QStringList pathParts(const QString &subPath)
{
    return subPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Setting keys are short names; anything longer or with control characters
// is not a key any page stores.
bool isAcceptableSettingKey(const QString &key)
{
    // Measured in UTF-8 bytes, not characters: an accented letter counts as two or more.
    if (key.toUtf8().size() > HttpBridge::kMaxSettingKeyBytes)
        return false;
    for (const QChar ch : key) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// A Host header writes the IPv6 address in brackets, but QUrl::host() returns it without them.
// That is why isLoopbackOrigin() compares against its own names instead of calling this.
bool hostIsLoopbackName(const QString &host)
{
    const QString name = host.toLower();
    return name == QLatin1String("127.0.0.1") || name == QLatin1String("localhost")
           || name == QLatin1String("[::1]");
}

} // namespace

HttpBridge::HttpBridge(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpBridge::onNewConnection);
}

HttpBridge::~HttpBridge()
{
    // Done first, while the containers still exist: closing a socket can run
    // onClientDisconnected(), which edits them.
    stop();
    delete m_cameraAdapter;
    delete m_eventsAdapter;
    delete m_sessionsAdapter;
}

void HttpBridge::setCamera(BridgeCamera *camera)
{
    // Answers are matched by request id alone. A replaced camera that stayed connected could
    // finish a request meant for the new one by reporting the same number.
    if (m_camera)
        disconnect(m_camera, nullptr, this, nullptr);
    m_camera = camera;
    // A camera that answers requests later reports them by this signal.
    if (m_camera)
        connect(m_camera, &BridgeCamera::requestFinished, this,
                &HttpBridge::onCameraRequestFinished);
}

void HttpBridge::setCameraController(CameraController *cameraController)
{
    // The old adapter is kept until setCamera() has switched over, because setCamera() still has
    // to disconnect from it. A null controller leaves the bridge without a camera, and the camera
    // routes then answer 503.
    BridgeCamera *previous = m_cameraAdapter;
    m_cameraAdapter = cameraController ? new CameraControllerBridge(cameraController) : nullptr;
    setCamera(m_cameraAdapter);
    delete previous;
}

void HttpBridge::setEventManager(EventManager *eventManager)
{
    // Same order as for the camera: the new adapter, or null, is handed over before the old one is
    // deleted.
    BridgeEvents *previous = m_eventsAdapter;
    m_eventsAdapter = eventManager ? new EventManagerBridge(eventManager) : nullptr;
    setEvents(m_eventsAdapter);
    delete previous;
}

void HttpBridge::setSessionManager(SessionManager *sessionManager)
{
    BridgeSessions *previous = m_sessionsAdapter;
    m_sessionsAdapter = sessionManager ? new SessionManagerBridge(sessionManager) : nullptr;
    setSessions(m_sessionsAdapter);
    delete previous;
}

bool HttpBridge::start(quint16 port)
{
    // Listens on the IPv4 loopback address only. With port 0 the system picks a free port, and
    // port() tells which one it was.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning() << "HttpBridge: không thể mở port" << port << "–" << m_server->errorString();
        return false;
    }
    qDebug() << "HttpBridge: listening on 127.0.0.1 port" << m_server->serverPort();
    return true;
}

quint16 HttpBridge::port() const
{
    // Returns 0 while the server is not listening, so a caller can tell a stopped bridge from a
    // running one.
    return m_server->isListening() ? m_server->serverPort() : 0;
}

void HttpBridge::stop()
{
    // New connections are shut off before the existing sockets are closed, so none can join the
    // lists while they are being emptied.
    m_server->close();
    // Closing runs the disconnect handler, which edits both containers.
    const QList<QTcpSocket *> pending = m_pending.keys();
    const QList<QPointer<QTcpSocket>> streams = m_streamClients;
    for (QTcpSocket *socket : pending)
        socket->close();
    for (const QPointer<QTcpSocket> &socket : streams) {
        if (socket)
            socket->close();
    }
    // A socket with unsent bytes may report its disconnect only later, so its entry can still be
    // here. Clearing m_deferred as well means that a late camera result finds nobody to answer.
    m_pending.clear();
    m_streamClients.clear();
    m_deferred.clear();
}

bool HttpBridge::isLoopbackHost(const QString &host)
{
    // Exactly a loopback name with an optional port ("localhost:5514", "[::1]:5514"):
    // anything after it (a list, user information, a second name) is some other host.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([^:\\[\\]]+|\\[[^\\]]*\\])(?::([0-9]{1,5}))?")));
    // Group 1 is the name, with its brackets if it has them, and group 2 the port digits:
    // "localhost:5514" gives "localhost" and "5514". A bare "::1" does not match, because outside
    // brackets a colon can only start the port. An empty text does not match either.
    const QRegularExpressionMatch match = form.match(host);
    if (!match.hasMatch())
        return false;
    const QString port = match.captured(2);
    // Five digits reach up to 99999, so the range needs its own test: 65535 passes and 65536 does
    // not.
    if (!port.isEmpty() && port.toInt() > 65535)
        return false;
    return hostIsLoopbackName(match.captured(1));
}

bool HttpBridge::isLoopbackOrigin(const QString &origin)
{
    // Strict parsing refuses malformed text instead of repairing it. The origin "null", which
    // browsers send for some pages, parses but has no scheme, so it is refused by the test below.
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    // The port is not looked at, so a page served from any port of a loopback host passes. The
    // IPv6 host comes back from QUrl without brackets.
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
           || host == QLatin1String("::1");
}

// An empty allowOrigin leaves out the header that lets a page of another origin read the answer.
// When it is sent, Vary: Origin keeps a cache from reusing one page's answer for another. An empty
// contentType drops that header, as the reply to OPTIONS does.
QByteArray HttpBridge::buildResponse(int status, const QByteArray &contentType,
                                     const QByteArray &body, const QString &allowOrigin)
{
    QByteArray response;
    response += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonText(status).toLatin1()
                + "\r\n";
    // Cross-origin reads are allowed to loopback pages only, by name.
    if (!allowOrigin.isEmpty())
        response += "Access-Control-Allow-Origin: " + allowOrigin.toUtf8() + "\r\nVary: Origin\r\n";
    response += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
    response += "Access-Control-Allow-Headers: Content-Type\r\n";
    if (!contentType.isEmpty())
        response += "Content-Type: " + contentType + "\r\n";
    // Counts the bytes of the encoded body, not characters; a wrong number would make the client
    // cut the body short or wait for more.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // One request per connection: respondAndClose() ends it after the write. The blank line closes
    // the head, so no header may be added after this.
    response += "Connection: close\r\n\r\n";
    response += body;
    return response;
}

// The origin comes from m_currentOrigin and not from a parameter. Code that answers later must put
// back the origin of its own request before calling this or errorResponse().
QByteArray HttpBridge::jsonResponse(const QJsonObject &object) const
{
    return buildResponse(200, kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact),
                         m_currentOrigin);
}

// The message goes in through QJsonObject, so quotes inside it are escaped and cannot break the
// JSON.
QByteArray HttpBridge::errorResponse(const QString &message, int status) const
{
    const QJsonObject object{{QStringLiteral("error"), message}};
    return buildResponse(status, kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact),
                         m_currentOrigin);
}

QByteArray HttpBridge::sseHeader() const
{
    // There is no Content-Length, since the length of the stream is not known in advance; the
    // client reads events until the connection closes.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                      "Cache-Control: no-cache\r\n";
    if (!m_currentOrigin.isEmpty())
        head += "Access-Control-Allow-Origin: " + m_currentOrigin.toUtf8() + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    return head;
}

void HttpBridge::onNewConnection()
{
    // Several connections can be waiting when this runs, so the queue is emptied in one go.
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (connectionCount() >= m_maxConnections) {
            // Every open connection costs the GUI thread: past the cap new
            // ones are closed unread. Logged once per overload.
            if (!m_overCapLogged)
                qWarning() << "HttpBridge: connection limit" << m_maxConnections
                           << "reached; new connections are closed";
            m_overCapLogged = true;
            // No handler is connected to this socket yet, so onClientDisconnected() will not
            // delete it and that has to be arranged here.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Taking a connection ends the overload, so the next refusal is logged again.
        m_overCapLogged = false;
        Pending &entry = m_pending[socket];
        // The timer is a child of the socket and is deleted with it. Removing the map entry alone
        // does not stop it, which is why onClientData() stops it by hand.
        entry.idleTimer = new QTimer(socket);
        entry.idleTimer->setSingleShot(true);
        entry.idleTimer->start(m_idleTimeoutMs);
        // A connection that never completes a request must not hold memory
        // and a socket forever.
        connect(entry.idleTimer, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, &HttpBridge::onClientData);
        connect(socket, &QTcpSocket::disconnected, this, &HttpBridge::onClientDisconnected);
    }
}

// disconnectFromHost() waits until the written bytes are out, so a response too large for one
// flush() is not cut off. If everything is already sent, the disconnect handler can run inside
// this call and remove the socket's m_pending entry, so callers must not touch that entry
// afterwards.
void HttpBridge::respondAndClose(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    socket->flush();
    socket->disconnectFromHost();
}

void HttpBridge::onClientData()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // A stream connection is one subscription; whatever its client sends
    // later is dropped, as are bytes after a complete request.
    if (!m_pending.contains(socket)) {
        // The bytes are read only to be thrown away; left alone, they would pile up in the
        // socket's buffer.
        socket->readAll();
        return;
    }
    Pending &entry = m_pending[socket];
    // A request that waits for a deferred answer still has its entry here, in state Complete.
    // Without this test, further bytes from the client could get it routed a second time.
    if (entry.parser.state() == HttpRequestParser::Complete
        || entry.parser.error() != HttpRequestParser::NoError) {
        socket->readAll();
        return;
    }
    // The deadline runs from the connection's start; arrivals do not reset it.
    entry.parser.append(socket->readAll());
    // A request can arrive in several pieces, so an unfinished parse is normal: the method then
    // returns and goes on at the next readyRead.
    const bool complete = entry.parser.parse();
    // Still holds the origin of an earlier request. Cleared here, so an error sent before the
    // origin check gives no page permission to read it.
    m_currentOrigin.clear();
    if (entry.parser.error() != HttpRequestParser::NoError) {
        // Otherwise the deadline could abort the socket while the error is still on its way out.
        entry.idleTimer->stop();
        // Stands for each parser error that does not set its own status below; only the size
        // errors (413) and Transfer-Encoding (501) do.
        int status = 400;
        QString message;
        switch (entry.parser.error()) {
        case HttpRequestParser::HeadTooLarge:
        case HttpRequestParser::BodyTooLarge:
            status = 413;
            message = QStringLiteral("Request too large");
            break;
        case HttpRequestParser::BadContentLength:
            message = QStringLiteral("Content-Length không hợp lệ");
            break;
        case HttpRequestParser::TransferEncoding:
            status = 501;
            message = QStringLiteral("Transfer-Encoding không được hỗ trợ");
            break;
        default:
            message = QStringLiteral("Bad request");
            break;
        }
        qWarning() << "HttpBridge: request refused with" << status << "-" << message;
        respondAndClose(socket, errorResponse(message, status));
        return;
    }
    if (!complete)
        return;
    // The deadline covers receiving the request only. A deferred answer may take longer, and a
    // stream socket keeps this timer as its child, so a running timer would cut off both.
    entry.idleTimer->stop();

    // A copy, because the map entry behind the parser goes away when the socket becomes a stream
    // or is closed by a response.
    const HttpRequest request = entry.parser.request();
    // Only loopback names and loopback pages may use the bridge: a web page
    // elsewhere (or a DNS name rebound to 127.0.0.1) is refused.
    if (request.repeatedHeaders.contains(QStringLiteral("host"))) {
        qWarning() << "HttpBridge: request refused with 400 - more than one Host header";
        respondAndClose(socket, errorResponse(QStringLiteral("Bad request"), 400));
        return;
    }
    // Each header is judged only if it was sent. A Host header with an empty value counts as sent
    // and is refused, because it does not fit the form in isLoopbackHost().
    const QString host = request.headers.value(QStringLiteral("host"));
    const bool hasOrigin = request.headers.contains(QStringLiteral("origin"));
    const QString origin = request.headers.value(QStringLiteral("origin"));
    if ((request.headers.contains(QStringLiteral("host")) && !isLoopbackHost(host))
        || (hasOrigin && !isLoopbackOrigin(origin))) {
        respondAndClose(socket, errorResponse(QStringLiteral("Forbidden"), 403));
        return;
    }
    // Set only after the checks, so the refusals above carry no read permission for the page they
    // turn away.
    m_currentOrigin = hasOrigin ? origin : QString();

    // Handled here and not in route(), because this socket stays open and there is no single
    // response to return.
    if (request.path == QLatin1String("/api/stream")) {
        if (m_streamClients.size() >= m_maxStreamClients) {
            qWarning() << "HttpBridge: stream subscription refused: already"
                       << m_streamClients.size() << "subscribers";
            respondAndClose(socket, errorResponse(QStringLiteral("Quá nhiều kết nối stream"), 503));
            return;
        }
        // The subscriber is listed before anything is written: a peer that has already
        // reset makes the write close the socket at once, and the disconnect handler then
        // takes it off the list again before its deferred delete.
        m_pending.remove(socket);
        m_streamClients.append(socket);
        socket->write(sseHeader());
        socket->flush();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            // Closed without a disconnect notice: it is no subscriber either.
            m_streamClients.removeAll(socket);
            socket->deleteLater();
        }
        return;
    }
    // deferCameraAnswer() and the settings write take the socket from here. It is set only while
    // route() runs, so code that answers later must keep its own copy.
    m_routing = socket;
    const QByteArray response = route(request, m_currentOrigin);
    m_routing = nullptr;
    if (!response.isEmpty()) // empty: answered later (the camera, a stored setting)
        respondAndClose(socket, response);
}

// Parks the current request and returns the empty array that makes onClientData() send nothing.
// Whichever comes first, the camera's signal or the timer, takes the entry out of m_deferred; the
// other then finds nothing, so the client gets one answer. Must be called from within route(),
// while m_routing is set.
QByteArray HttpBridge::deferCameraAnswer(int requestId, std::function<QByteArray(bool)> answer)
{
    QTcpSocket *socket = m_routing;
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    // The entry is looked up again when the timer fires, since its index shifts as others are
    // removed. The timer is the socket's child, so it cannot fire after the socket is deleted.
    connect(timer, &QTimer::timeout, this, [this, socket, requestId] {
        for (int i = 0; i < m_deferred.size(); ++i) {
            if (m_deferred[i].socket != socket || m_deferred[i].requestId != requestId)
                continue;
            // Taken out before the socket is closed, because closing can run
            // onClientDisconnected(), which erases from this same list.
            m_currentOrigin = m_deferred.takeAt(i).origin;
            qWarning() << "HttpBridge: camera did not answer within" << m_cameraAnswerTimeoutMs
                       << "ms";
            respondAndClose(socket, errorResponse(QStringLiteral("Camera không phản hồi"), 504));
            return;
        }
    });
    timer->start(m_cameraAnswerTimeoutMs);
    // The origin is stored with the entry, since m_currentOrigin will have moved on to other
    // requests by the time the answer comes.
    m_deferred.append({socket, requestId, m_currentOrigin, std::move(answer), timer});
    return QByteArray();
}

void HttpBridge::onCameraRequestFinished(int requestId, bool ok)
{
    // An id that matches nothing is ignored: its entry may already have been removed by the
    // timeout or by the client leaving.
    for (int i = 0; i < m_deferred.size(); ++i) {
        if (m_deferred[i].requestId != requestId)
            continue;
        // Held by value, because the answer is built and sent after the entry has left the list.
        const DeferredAnswer deferred = m_deferred.takeAt(i);
        if (deferred.timer)
            deferred.timer->stop();
        // The client may have left while the camera was busy; its result is then dropped.
        if (!deferred.socket || !m_pending.contains(deferred.socket))
            return;
        // Must come before answer(), which builds its response with m_currentOrigin.
        m_currentOrigin = deferred.origin;
        respondAndClose(deferred.socket, deferred.answer(ok));
        return;
    }
}

void HttpBridge::onClientDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // The socket may be waiting for a request or an answer, or be a stream subscriber. Removing it
    // where it is not listed does nothing, so there is no need to find out which.
    m_pending.remove(socket);
    m_streamClients.removeAll(socket);
    m_deferred.erase(
        std::remove_if(m_deferred.begin(), m_deferred.end(),
                       [socket](const DeferredAnswer &d) { return d.socket == socket; }),
        m_deferred.end());
    // Not a plain delete: this runs inside a signal of the same socket, possibly from within
    // respondAndClose() or a write in broadcastEvent(), which are still using it.
    socket->deleteLater();
}

void HttpBridge::broadcastEvent(const QString &type, const QJsonObject &data)
{
    const QJsonObject event{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}};
    // The blank line ends the event. Compact JSON has no raw line breaks, as those inside texts
    // are escaped, so one data line is enough. Type "x" with empty data goes out as data:
    // {"data":{},"type":"x"}, since QJsonObject keeps its keys sorted.
    const QByteArray line = "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    m_streamClients.erase(std::remove_if(m_streamClients.begin(), m_streamClients.end(),
                                         [](const QPointer<QTcpSocket> &socket) {
                                             return !socket || !socket->isOpen();
                                         }),
                          m_streamClients.end());
    // Closing a socket edits the list (disconnect handler): walk a copy.
    const QList<QPointer<QTcpSocket>> clients = m_streamClients;
    for (const QPointer<QTcpSocket> &socket : clients) {
        // The copy may still name a socket that an earlier write in this walk has closed, so the
        // live list decides.
        if (!socket || !m_streamClients.contains(socket))
            continue;
        // A subscriber that does not read would make the bridge hold every
        // later event for it: past the bound it is dropped instead.
        if (socket->bytesToWrite() + line.size() > kMaxStreamBacklogBytes) {
            // The new event counts too: with a bound of 1000 bytes, 950 unsent and an event of 60
            // make 1010, and the subscriber is dropped.
            qWarning() << "HttpBridge: stream subscriber dropped:" << socket->bytesToWrite()
                       << "bytes unsent";
            m_streamClients.removeAll(socket);
            // A normal close would first wait to send the backlog to a client that is not reading;
            // abort() throws it away.
            socket->abort();
            continue;
        }
        socket->write(line);
        socket->flush();
    }
}

// Adds up what Qt still holds unsent for the subscribers, the same measure broadcastEvent() checks
// for each one. Bytes already passed to the system are not counted.
qint64 HttpBridge::streamBacklogBytes() const
{
    qint64 total = 0;
    for (const QPointer<QTcpSocket> &socket : m_streamClients) {
        if (socket)
            total += socket->bytesToWrite();
    }
    return total;
}

QByteArray HttpBridge::route(const HttpRequest &request, const QString &allowOrigin)
{
    // A browser's preflight is answered before the path is looked at, so it gets 204 even for a
    // path that does not exist. The origin was checked earlier, so allowOrigin is empty or a
    // loopback page.
    if (request.method == QLatin1String("OPTIONS"))
        return buildResponse(204, QByteArray(), QByteArray(), allowOrigin);
    const QString &path = request.path;
    const QJsonObject body = parseBody(request.body);
    if (path == QLatin1String("/api/status")) {
        // These values stand when there is no camera, so the answer has the same fields with and
        // without one.
        QJsonObject status{{QStringLiteral("ok"), true},
                           {QStringLiteral("cameraConnected"), false},
                           {QStringLiteral("liveViewActive"), false},
                           {QStringLiteral("cameraModel"), QString()},
                           {QStringLiteral("fps"), 0}};
        if (m_camera) {
            status[QStringLiteral("cameraConnected")] = m_camera->isConnected();
            status[QStringLiteral("liveViewActive")] = m_camera->isLiveViewActive();
            status[QStringLiteral("cameraModel")] = m_camera->cameraModel();
            status[QStringLiteral("fps")] = m_camera->liveViewFps();
        }
        return jsonResponse(status);
    }
    // The prefix is 11 characters long: "/api/camera/iso" passes on "/iso", and the bare path
    // passes on an empty text.
    if (path.startsWith(QLatin1String("/api/camera")))
        return cameraRoute(request.method, path.mid(11), body);
    if (path.startsWith(QLatin1String("/api/events")))
        return eventsRoute(request.method, path.mid(11), body);
    // This prefix and the settings one have 13 characters, so the cut differs from the two above:
    // "/api/sessions/ab/photos" passes on "/ab/photos".
    if (path.startsWith(QLatin1String("/api/sessions")))
        return sessionsRoute(request.method, path.mid(13), body);
    if (path.startsWith(QLatin1String("/api/settings")))
        return settingsRoute(request.method, path.mid(13), request.body);
    return errorResponse(QStringLiteral("Not found"), 404);
}

// Method and sub-path are tested together, so a known path with the wrong method falls through to
// the 404 at the end.
QByteArray HttpBridge::cameraRoute(const QString &method, const QString &subPath,
                                   const QJsonObject &body)
{
    if (!m_camera)
        return errorResponse(QStringLiteral("CameraController không có sẵn"), 503);
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    BridgeCamera *camera = m_camera;
    // Also stored as the deferred answer of a setter. It then runs after this method has returned,
    // so it must not capture locals by reference.
    auto ok = [this](bool value) { return jsonResponse({{QStringLiteral("ok"), value}}); };

    if (get && (subPath.isEmpty() || subPath == QLatin1String("/"))) {
        return jsonResponse({{QStringLiteral("connected"), camera->isConnected()},
                             {QStringLiteral("liveViewActive"), camera->isLiveViewActive()},
                             {QStringLiteral("model"), camera->cameraModel()},
                             {QStringLiteral("fps"), camera->liveViewFps()},
                             {QStringLiteral("mirrorMode"), camera->mirrorMode()},
                             {QStringLiteral("afEnabled"), camera->afEnabled()},
                             {QStringLiteral("lastError"), camera->lastError()}});
    }
    if (post && subPath == QLatin1String("/connect")) {
        // The reply says only that connecting was asked for; whether it worked shows later in the
        // "connected" field of the camera's state.
        camera->connectAsync();
        return jsonResponse({{QStringLiteral("ok"), true}, {QStringLiteral("async"), true}});
    }
    if (post && subPath == QLatin1String("/live-view/start"))
        return ok(camera->startLiveView());
    if (post && subPath == QLatin1String("/live-view/stop"))
        return ok(camera->stopLiveView());
    if (post && subPath == QLatin1String("/capture"))
        return ok(camera->takePicture());
    if (get && subPath == QLatin1String("/frame")) {
        // An empty frame is answered with a JSON error, so a client has to check the status before
        // it treats the body as a JPEG.
        const QByteArray jpeg = camera->latestFrameJpeg();
        if (jpeg.isEmpty())
            return errorResponse(QStringLiteral("Chưa có frame"), 503);
        return buildResponse(200, QByteArrayLiteral("image/jpeg"), jpeg, m_currentOrigin);
    }
    if (get && subPath == QLatin1String("/properties")) {
        camera->getAllCameraProperties();
        // The properties are read back once the controller has read the camera.
        const int request = camera->lastRequestId();
        // Without a positive id there is nothing to wait for, and the present values are returned
        // at once. The deferred answer ignores the camera's ok flag, so after a failed read the
        // client still gets the values the camera reports then.
        if (request > 0)
            return deferCameraAnswer(request, [this](bool) { return cameraProperties(); });
        return cameraProperties();
    }
    using Setter = bool (BridgeCamera::*)(const QString &);
    // The setters share one signature, so a single block below serves them all. Another setter
    // that takes a text and returns bool needs only an entry here.
    static const QHash<QString, Setter> setters{
        {QStringLiteral("/iso"), &BridgeCamera::setIso},
        {QStringLiteral("/aperture"), &BridgeCamera::setAperture},
        {QStringLiteral("/shutter"), &BridgeCamera::setShutterSpeed},
        {QStringLiteral("/wb"), &BridgeCamera::setWhiteBalance},
        {QStringLiteral("/ev"), &BridgeCamera::setExposureCompensation}};
    if (post && setters.contains(subPath)) {
        // A missing or non-text "value" reaches the setter as an empty text. If the setter returns
        // false, no request id is read, since it would belong to an earlier request, and ok is
        // false at once.
        const bool taken = (camera->*setters.value(subPath))(textField(body, "value"));
        // A taken request is answered with the camera's own answer, when it comes.
        const int request = taken ? camera->lastRequestId() : 0;
        if (request > 0)
            return deferCameraAnswer(request, ok);
        return ok(taken);
    }
    if (post && subPath == QLatin1String("/mirror")) {
        // A body without a boolean "enabled" turns mirroring off. The setter's outcome is not
        // looked at, so the answer is true in each case.
        camera->setMirrorMode(boolField(body, "enabled"));
        return ok(true);
    }
    return errorResponse(QStringLiteral("Endpoint camera không tồn tại"), 404);
}

QByteArray HttpBridge::cameraProperties() const
{
    // Tested again although cameraRoute() has done so: as a deferred answer this runs later, when
    // the camera may have been taken away.
    const BridgeCamera *camera = m_camera;
    if (!camera)
        return errorResponse(QStringLiteral("CameraController không có sẵn"), 503);
    auto list = [](const QStringList &values) { return QJsonArray::fromStringList(values); };
    return jsonResponse({{QStringLiteral("iso"), camera->iso()},
                         {QStringLiteral("isoList"), list(camera->isoList())},
                         {QStringLiteral("aperture"), camera->aperture()},
                         {QStringLiteral("apertureList"), list(camera->apertureList())},
                         {QStringLiteral("shutterSpeed"), camera->shutterSpeed()},
                         {QStringLiteral("shutterSpeedList"), list(camera->shutterSpeedList())},
                         {QStringLiteral("whiteBalance"), camera->whiteBalance()},
                         {QStringLiteral("whiteBalanceList"), list(camera->whiteBalanceList())},
                         {QStringLiteral("ev"), camera->exposureCompensation()},
                         {QStringLiteral("evList"), list(camera->exposureCompensationList())},
                         {QStringLiteral("colorTemp"), camera->colorTemperature()},
                         {QStringLiteral("colorTempList"), list(camera->colorTemperatureList())}});
}

QByteArray HttpBridge::eventsRoute(const QString &method, const QString &subPath,
                                   const QJsonObject &body)
{
    if (!m_events)
        return errorResponse(QStringLiteral("EventManager không có sẵn"), 503);
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    const QString notFound = QStringLiteral("Endpoint events không tồn tại");

    if (subPath.isEmpty() || subPath == QLatin1String("/")) {
        if (get) {
            QJsonArray events;
            // A list that could not be read is an error, not "no events".
            if (m_events->eventListReadFailed())
                return errorResponse(QStringLiteral("Không đọc được danh sách sự kiện"), 500);
            for (const QVariantMap &row : m_events->eventList())
                events.append(QJsonObject::fromVariantMap(row));
            return jsonResponse({{QStringLiteral("events"), events}});
        }
        if (post) {
            // Missing fields are passed on as empty texts and createEvent() decides about them.
            // Its refusal comes back as status 200 with ok false, so clients must read the field.
            return jsonResponse(
                {{QStringLiteral("ok"),
                  m_events->createEvent(textField(body, "name"), textField(body, "location"),
                                        textField(body, "date"))}});
        }
        return errorResponse(notFound, 404);
    }
    const QStringList parts = pathParts(subPath);
    // A sub-path such as "//" gets past the test above but has no parts, and first() must not be
    // called on an empty list.
    if (parts.isEmpty())
        return errorResponse(notFound, 404);
    bool numeric = false;
    // The whole part must be a decimal number that fits an int: "12" gives 12, while "12a" and
    // "99999999999" are answered with 400.
    const int id = parts.first().toInt(&numeric, 10);
    if (!numeric)
        return errorResponse(QStringLiteral("Event id không hợp lệ"), 400);
    if (parts.size() == 1 && get)
        return jsonResponse(QJsonObject::fromVariantMap(m_events->getEventDetails(id)));
    if (parts.size() == 2 && parts.at(1) == QLatin1String("photos") && get) {
        QJsonArray photos;
        // An entry that does not hold a map becomes an empty object, so the array keeps its
        // length.
        for (const QVariant &photo : m_events->getEventPhotos(id))
            photos.append(QJsonObject::fromVariantMap(photo.toMap()));
        return jsonResponse({{QStringLiteral("photos"), photos}});
    }
    if (parts.size() == 2 && parts.at(1) == QLatin1String("capture") && post) {
        // The camera is set independently of the event manager, so having m_events says nothing
        // about it.
        if (!m_camera)
            return errorResponse(QStringLiteral("Camera không có sẵn"), 503);
        return jsonResponse({{QStringLiteral("ok"), m_camera->takePicture()}});
    }
    return errorResponse(notFound, 404);
}

QByteArray HttpBridge::sessionsRoute(const QString &method, const QString &subPath,
                                     const QJsonObject &body)
{
    if (!m_sessions)
        return errorResponse(QStringLiteral("SessionManager không có sẵn"), 503);
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    if ((subPath.isEmpty() || subPath == QLatin1String("/")) && post) {
        // The fallback covers a missing or non-text hwid. One sent as "" stays empty and is
        // refused with 400 below. An eventId that is missing or not a whole number is passed on as
        // 0.
        const QString hwid = textField(body, "hwid", QStringLiteral("python-client"));
        const int eventId = intField(body, "eventId", 0);
        if (hwid.isEmpty())
            return errorResponse(QStringLiteral("Thiếu hwid"), 400);
        const QString sessionId = m_sessions->createSession(eventId, hwid);
        // A session without an id is no session: never answer it as a success.
        if (sessionId.isEmpty())
            return errorResponse(QStringLiteral("Không tạo được phiên"), 500);
        return jsonResponse({{QStringLiteral("sessionId"), sessionId}});
    }
    const QStringList parts = pathParts(subPath);
    // Session ids are text, so unlike event ids they are passed on without a number check. A GET
    // on the bare path has no parts and ends in the 404.
    if (parts.size() == 1 && get) {
        return jsonResponse(QJsonObject::fromVariantMap(m_sessions->getSessionInfo(parts.first())));
    }
    if (parts.size() == 2 && parts.at(1) == QLatin1String("photos") && get) {
        const QStringList photos = m_sessions->getSessionPhotos(parts.first());
        return jsonResponse({{QStringLiteral("photos"), QJsonArray::fromStringList(photos)}});
    }
    return errorResponse(QStringLiteral("Endpoint sessions không tồn tại"), 404);
}

QByteArray HttpBridge::settingsRoute(const QString &method, const QString &subPath,
                                     const QByteArray &rawBody)
{
    if (!m_events)
        return errorResponse(QStringLiteral("EventManager không có sẵn"), 503);
    // Only the leading slash goes, so a key may hold slashes itself: "/a/b" asks for the key
    // "a/b".
    const QString key = subPath.startsWith(QLatin1Char('/')) ? subPath.mid(1) : subPath;
    if (key.isEmpty())
        return errorResponse(QStringLiteral("Thiếu key"), 400);
    if (!isAcceptableSettingKey(key)) {
        // The key itself may be huge or hold control characters: log its size only.
        qWarning() << "HttpBridge: settings request refused: key of" << key.toUtf8().size()
                   << "bytes is too long or has control characters";
        return errorResponse(QStringLiteral("Key không hợp lệ"), 400);
    }
    if (method == QLatin1String("GET")) {
        // A secret key is answered with status 200 and an empty value; the stored one is not even
        // fetched.
        const QString value = secretSettings().contains(key) ? QString()
                                                             : m_events->getAppSetting(key);
        return jsonResponse({{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    }
    if (method == QLatin1String("POST")) {
        if (protectedSettings().contains(key)) {
            qWarning() << "HttpBridge: settings write refused for" << key
                       << "- the key cannot be written through the API";
            // Sent with status 200, unlike the 400 for a bad value, so a client has to look at ok
            // to notice this refusal.
            return jsonResponse({{QStringLiteral("ok"), false}});
        }
        // Only {"value": "<text>"} is a write: a number, null, a broken or
        // non-object body would otherwise store an empty value (a price of 0).
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(rawBody, &parseError);
        // A broken body leaves the document without an object, and a missing "value" key also
        // reads as undefined, so both fail the text test below. An empty text passes it and is
        // left to settingValueError().
        const QJsonValue value = document.isObject()
                                     ? document.object().value(QStringLiteral("value"))
                                     : QJsonValue(QJsonValue::Undefined);
        if (!value.isString()) {
            // The value is never logged: some settings are secrets.
            qWarning() << "HttpBridge: settings write refused for" << key
                       << "- the body is not a JSON object with a text \"value\"";
            return errorResponse(QStringLiteral("Body phải là JSON object có \"value\" kiểu chuỗi"),
                                 400);
        }
        // An empty result means the value is accepted. Any other text is the reason, which is
        // logged and sent to the client.
        const QString refused = m_events->settingValueError(key, value.toString());
        if (!refused.isEmpty()) {
            qWarning() << "HttpBridge: settings write refused for" << key << "-" << refused;
            return errorResponse(refused, 400);
        }
        // Answered once the value is on disk, without holding this thread meanwhile: writes
        // from many clients are stored together.
        QPointer<QTcpSocket> socket = m_routing;
        // Copied because m_routing and m_currentOrigin hold only for the current call. The two
        // QPointers turn null if the socket or the bridge is deleted before the write is done.
        const QString origin = m_currentOrigin;
        QPointer<HttpBridge> self = this;
        m_events->setAppSettingAsync(key, value.toString(), [self, socket, origin](bool ok) {
            // A socket that has disconnected can still exist until its deferred delete, so the
            // m_pending lookup is needed besides the null test. Only the reply is dropped then;
            // the write was already handed over.
            if (!self || !socket || !self->m_pending.contains(socket))
                return;
            self->m_currentOrigin = origin;
            self->respondAndClose(socket, self->jsonResponse({{QStringLiteral("ok"), ok}}));
        });
        // Tells onClientData() to send nothing and leave the socket open. This also holds if the
        // callback has already run within the call above, as the client then has its answer.
        return QByteArray();
    }
    // Here a wrong method gives 405, where the other routes answer 404. A missing or unacceptable
    // key is reported before the method is looked at.
    return errorResponse(QStringLiteral("Method không được hỗ trợ"), 405);
}
