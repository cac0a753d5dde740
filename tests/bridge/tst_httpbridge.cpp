#include "httpbridge.h"
#include "httprequestparser.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

// Stand-ins for the managers behind the bridge's interfaces.
class StubCamera : public BridgeCamera
{
public:
    bool connected = true;
    bool liveView = false;
    QString model = "Sim Camera";
    int fps = 30;
    bool mirror = false;
    bool af = true;
    QString error;
    QString isoValue = "200";
    QStringList isoValues{"100", "200"};
    QString ev = "0";
    QByteArray frame;
    QStringList calls;

    bool isConnected() const override { return connected; }
    bool isLiveViewActive() const override { return liveView; }
    QString cameraModel() const override { return model; }
    int liveViewFps() const override { return fps; }
    bool mirrorMode() const override { return mirror; }
    bool afEnabled() const override { return af; }
    QString lastError() const override { return error; }
    QString iso() const override { return isoValue; }
    QStringList isoList() const override { return isoValues; }
    QString aperture() const override { return {}; }
    QStringList apertureList() const override { return {}; }
    QString shutterSpeed() const override { return {}; }
    QStringList shutterSpeedList() const override { return {}; }
    QString whiteBalance() const override { return {}; }
    QStringList whiteBalanceList() const override { return {}; }
    QString exposureCompensation() const override { return ev; }
    QStringList exposureCompensationList() const override { return {}; }
    QString colorTemperature() const override { return {}; }
    QStringList colorTemperatureList() const override { return {}; }

    void connectAsync() override { calls << "connectAsync"; }
    bool startLiveView() override
    {
        calls << "startLiveView";
        return true;
    }
    bool stopLiveView() override
    {
        calls << "stopLiveView";
        return false;
    }
    bool takePicture() override
    {
        calls << "takePicture";
        return true;
    }
    QByteArray latestFrameJpeg() const override { return frame; }
    bool getAllCameraProperties() override
    {
        calls << "getAll";
        return true;
    }
    bool setIso(const QString &value) override
    {
        calls << "setIso:" + value;
        return !value.isEmpty();
    }
    bool setAperture(const QString &) override { return false; }
    bool setShutterSpeed(const QString &) override { return false; }
    bool setWhiteBalance(const QString &) override { return false; }
    bool setExposureCompensation(const QString &value) override
    {
        calls << "setEv:" + value;
        return true;
    }
    void setMirrorMode(bool enabled) override
    {
        mirror = enabled;
        calls << QString("mirror:%1").arg(enabled);
    }
    // Like the controller asked on the GUI thread: a request the camera answers later (by
    // requestFinished) when a test sets an id; 0 answers at once.
    int requestId = 0;
    int lastRequestId() const override { return requestId; }
};

class StubEvents : public BridgeEvents
{
public:
    QStringList names{"Wedding", "Party"};
    bool readFailed = false;
    QHash<QString, QString> settings{{"admin_pin", "4162"},
                                     {"idle_timeout_seconds", "60"},
                                     {"security_enabled", "true"}};
    QStringList created;

    bool eventListReadFailed() const override { return readFailed; }
    QList<QVariantMap> eventList() const override
    {
        QList<QVariantMap> rows;
        for (int row = 0; row < names.size(); ++row)
            rows.append({{"id", row + 1}, {"name", names.at(row)}});
        return rows;
    }
    QString getAppSetting(const QString &key) override { return settings.value(key); }
    bool setAppSetting(const QString &key, const QString &value) override
    {
        settings.insert(key, value);
        return true;
    }
    // Set by a test: writes are stored when the test says so, like a write queued for the disk.
    bool holdWrites = false;
    QList<std::function<void(bool)>> heldWrites;
    void setAppSettingAsync(const QString &key, const QString &value,
                            std::function<void(bool)> done) override
    {
        if (!holdWrites) {
            BridgeEvents::setAppSettingAsync(key, value, std::move(done));
            return;
        }
        heldWrites << [this, key, value, done](bool ok) {
            if (ok)
                settings.insert(key, value);
            done(ok);
        };
    }
    bool createEvent(const QString &name, const QString &location, const QString &date) override
    {
        created << name + "|" + location + "|" + date;
        return !name.isEmpty();
    }
    QVariantMap getEventDetails(int id) override
    {
        return id == 7 ? QVariantMap{{"id", 7}, {"name", "Wedding"}} : QVariantMap();
    }
    QVariantList getEventPhotos(int id) override
    {
        return {QVariantMap{{"filePath", QString("file:///p/%1.jpg").arg(id)}}};
    }
};

class StubSessions : public BridgeSessions
{
public:
    QStringList created;
    QString createSession(int eventId, const QString &hwid) override
    {
        created << QString("%1|%2").arg(eventId).arg(hwid);
        return hwid.isEmpty() || hwid == "fail" ? QString() : QStringLiteral("session_1");
    }
    QVariantMap getSessionInfo(const QString &id) override { return {{"session_id", id}}; }
    QStringList getSessionPhotos(const QString &) override { return {}; }
};

// A plain socket client: sends the pieces with pauses between them and reads
// until the server closes (or the wait ends).
static QByteArray exchange(quint16 port, const QList<QByteArray> &pieces, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return "no connection";
    QByteArray received;
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        QTest::qWait(30);
        received += socket.readAll();
    }
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
        QTest::qWait(10);
        received += socket.readAll();
    }
    received += socket.readAll();
    return received;
}

static QByteArray get(const QString &path, const QByteArray &extraHeaders = {})
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:5514\r\n" + extraHeaders + "\r\n";
}

static QByteArray post(const QString &path, const QByteArray &body)
{
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

static int statusOf(const QByteArray &response)
{
    return response.mid(9, 3).toInt();
}

static QByteArray bodyOf(const QByteArray &response)
{
    const int end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

class tst_HttpBridge : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void optionsBytes();
    void requestsInPieces();
    void incompleteRequestsTimeOut_data();
    void incompleteRequestsTimeOut();
    void routes_data();
    void routes();
    void missingManagers_data();
    void missingManagers();
    void cameraAnswersLater_data();
    void cameraAnswersLater();
    void settingsSecrets();
    void settingWriteAnsweredWhenStored();
    void eventListReadFailure();
    void refusals_data();
    void refusals();
    void hostAndOrigin_data();
    void hostAndOrigin();
    void oversize_data();
    void oversize();
    void eventStream();
    void trickleHitsDeadline_data();
    void trickleHitsDeadline();
    void connectionCaps();
    void streamIsOneSubscription();
    void streamSubscribersResetByPeer();
    void slowSubscriberDropped();
    void portInUse();
    void parserSurvivesRandomInput();

private:
    HttpBridge *m_bridge = nullptr;
    StubCamera *m_camera = nullptr;
    StubEvents *m_events = nullptr;
    StubSessions *m_sessions = nullptr;
    quint16 m_port = 0;
};

void tst_HttpBridge::init()
{
    m_camera = new StubCamera;
    m_events = new StubEvents;
    m_sessions = new StubSessions;
    m_bridge = new HttpBridge;
    m_bridge->setCamera(m_camera);
    m_bridge->setEvents(m_events);
    m_bridge->setSessions(m_sessions);
    m_bridge->setIdleTimeout(300);
    QVERIFY(m_bridge->start(0));
    m_port = m_bridge->port();
    QVERIFY(m_port != 0);
}

void tst_HttpBridge::cleanup()
{
    delete m_bridge;
    delete m_camera;
    delete m_events;
    delete m_sessions;
}

void tst_HttpBridge::optionsBytes()
{
    QCOMPARE(exchange(m_port, {"OPTIONS /anything HTTP/1.1\r\nHost: localhost\r\n\r\n"}),
             QByteArray("HTTP/1.1 204 No Content\r\n"
                        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                        "Access-Control-Allow-Headers: Content-Type\r\n"
                        "Content-Length: 0\r\n"
                        "Connection: close\r\n\r\n"));
    // A loopback page is named in the answer, never "*".
    QCOMPARE(exchange(m_port, {"options /x HTTP/1.1\r\nHost: localhost\r\n"
                               "Origin: http://localhost:8080\r\n\r\n"}),
             QByteArray("HTTP/1.1 204 No Content\r\n"
                        "Access-Control-Allow-Origin: http://localhost:8080\r\n"
                        "Vary: Origin\r\n"
                        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                        "Access-Control-Allow-Headers: Content-Type\r\n"
                        "Content-Length: 0\r\n"
                        "Connection: close\r\n\r\n"));
}

void tst_HttpBridge::requestsInPieces()
{
    const QByteArray head =
        exchange(m_port, {"GET /api/st", "atus?x=1 HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n\r\n"});
    QCOMPARE(statusOf(head), 200);
    QCOMPARE(bodyOf(head),
             QByteArray(R"({"cameraConnected":true,"cameraModel":"Sim Camera","fps":30,)"
                        R"("liveViewActive":false,"ok":true})"));
    const QByteArray body = exchange(m_port, {"POST /api/settings/theme HTTP/1.1\r\n"
                                              "Content-LENGTH: 16\r\n\r\n{\"value\":",
                                              "\"dark\"}trailing bytes"});
    QCOMPARE(bodyOf(body), QByteArray(R"({"ok":true})"));
    QCOMPARE(m_events->settings.value("theme"), QStringLiteral("dark"));
}

void tst_HttpBridge::incompleteRequestsTimeOut_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("bare line feeds") << QByteArray("GET /api/status HTTP/1.1\nHost: x\n\n");
    QTest::newRow("body never completes")
        << QByteArray("POST /api/settings/a HTTP/1.1\r\nContent-Length: 50\r\n\r\n{}");
}

void tst_HttpBridge::incompleteRequestsTimeOut()
{
    QFETCH(QByteArray, request);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(request);
    socket.flush();
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 120000);
    QCOMPARE(socket.readAll(), QByteArray());
}

void tst_HttpBridge::routes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("status by POST")
        << post("/api/status", "") << 200
        << QByteArray(R"({"cameraConnected":true,"cameraModel":"Sim Camera","fps":30,)"
                      R"("liveViewActive":false,"ok":true})");
    QTest::newRow("camera state")
        << get("/api/camera/") << 200
        << QByteArray(R"({"afEnabled":true,"connected":true,"fps":30,"lastError":"",)"
                      R"("liveViewActive":false,"mirrorMode":false,"model":"Sim Camera"})");
    QTest::newRow("connect") << post("/api/camera/connect", "") << 200
                             << QByteArray(R"({"async":true,"ok":true})");
    QTest::newRow("live view stop result")
        << post("/api/camera/live-view/stop", "") << 200 << QByteArray(R"({"ok":false})");
    QTest::newRow("capture") << post("/api/camera/capture", "") << 200
                             << QByteArray(R"({"ok":true})");
    QTest::newRow("capture by GET") << get("/api/camera/capture") << 404
                                    << QByteArray(R"({"error":"Endpoint camera không tồn tại"})");
    QTest::newRow("no frame") << get("/api/camera/frame") << 503
                              << QByteArray(R"({"error":"Chưa có frame"})");
    QTest::newRow("frame with slash") << get("/api/camera/frame/") << 404
                                      << QByteArray(R"({"error":"Endpoint camera không tồn tại"})");
    QTest::newRow("iso as number passes empty")
        << post("/api/camera/iso", R"({"value":400})") << 200 << QByteArray(R"({"ok":false})");
    QTest::newRow("ev as text") << post("/api/camera/ev", R"({"value":"+1"})") << 200
                                << QByteArray(R"({"ok":true})");
    QTest::newRow("mirror empty body")
        << post("/api/camera/mirror", "") << 200 << QByteArray(R"({"ok":true})");
    QTest::newRow("events list")
        << get("/api/events") << 200
        << QByteArray(R"({"events":[{"id":1,"name":"Wedding"},{"id":2,"name":"Party"}]})");
    QTest::newRow("create event") << post("/api/events/", R"({"name":"Gala","date":5})") << 200
                                  << QByteArray(R"({"ok":true})");
    QTest::newRow("event details")
        << get("/api/events//7") << 200 << QByteArray(R"({"id":7,"name":"Wedding"})");
    QTest::newRow("missing event") << get("/api/events/999999") << 200 << QByteArray("{}");
    QTest::newRow("event photos") << get("/api/events/3/photos") << 200
                                  << QByteArray(R"({"photos":[{"filePath":"file:///p/3.jpg"}]})");
    QTest::newRow("bad event id") << get("/api/events/abc/photos") << 400
                                  << QByteArray(R"({"error":"Event id không hợp lệ"})");
    QTest::newRow("POST event id") << post("/api/events/7", "") << 404
                                   << QByteArray(R"({"error":"Endpoint events không tồn tại"})");
    QTest::newRow("event capture")
        << post("/api/events/7/capture", "") << 200 << QByteArray(R"({"ok":true})");
    QTest::newRow("session default hwid")
        << post("/api/sessions", "") << 200 << QByteArray(R"({"sessionId":"session_1"})");
    QTest::newRow("session empty hwid") << post("/api/sessions", R"({"hwid":""})") << 400
                                        << QByteArray(R"({"error":"Thiếu hwid"})");
    QTest::newRow("session not created") << post("/api/sessions", R"({"hwid":"fail"})") << 500
                                         << QByteArray(R"({"error":"Không tạo được phiên"})");
    QTest::newRow("session info") << get("/api/sessions/s1") << 200
                                  << QByteArray(R"({"session_id":"s1"})");
    QTest::newRow("session photos")
        << get("/api/sessions/s1/photos") << 200 << QByteArray(R"({"photos":[]})");
    QTest::newRow("settings read") << get("/api/settings/idle_timeout_seconds") << 200
                                   << QByteArray(R"({"key":"idle_timeout_seconds","value":"60"})");
    QTest::newRow("longest key") << get("/api/settings/" + QString(256, 'k')) << 200
                                 << "{\"key\":\"" + QByteArray(256, 'k') + "\",\"value\":\"\"}";
    QTest::newRow("settings never stored")
        << get("/api/settingsfoo") << 200 << QByteArray(R"({"key":"foo","value":""})");
    QTest::newRow("settings without key")
        << get("/api/settings") << 400 << QByteArray(R"({"error":"Thiếu key"})");
    QTest::newRow("settings PUT") << QByteArray("PUT /api/settings/x HTTP/1.1\r\n\r\n") << 405
                                  << QByteArray(R"({"error":"Method không được hỗ trợ"})");
    QTest::newRow("unknown path") << get("/api/stream/") << 404
                                  << QByteArray(R"({"error":"Not found"})");
    QTest::newRow("invalid json body")
        << post("/api/camera/iso", "{nope") << 200 << QByteArray(R"({"ok":false})");
}

void tst_HttpBridge::routes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QByteArray response = exchange(m_port, {request});
    QCOMPARE(statusOf(response), status);
    QVERIFY(response.contains("Content-Type: application/json; charset=utf-8\r\n"));
    QCOMPARE(bodyOf(response), body);
}

void tst_HttpBridge::missingManagers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("camera") << get("/api/camera")
                            << QByteArray(R"({"error":"CameraController không có sẵn"})");
    QTest::newRow("events") << get("/api/events")
                            << QByteArray(R"({"error":"EventManager không có sẵn"})");
    QTest::newRow("settings") << get("/api/settings/x")
                              << QByteArray(R"({"error":"EventManager không có sẵn"})");
    QTest::newRow("sessions") << post("/api/sessions", "")
                              << QByteArray(R"({"error":"SessionManager không có sẵn"})");
}

void tst_HttpBridge::missingManagers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, body);
    HttpBridge bare;
    QVERIFY(bare.start(0));
    const QByteArray response = exchange(bare.port(), {request});
    QCOMPARE(statusOf(response), 503);
    QCOMPARE(bodyOf(response), body);
    QCOMPARE(bodyOf(exchange(bare.port(), {get("/api/status")})),
             QByteArray(R"({"cameraConnected":false,"cameraModel":"","fps":0,)"
                        R"("liveViewActive":false,"ok":true})"));
}

void tst_HttpBridge::cameraAnswersLater_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answer"); // -1: the camera never answers
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("value taken") << post("/api/camera/iso", R"({"value":"400"})") << 1 << 200
                                 << QByteArray(R"({"ok":true})");
    QTest::newRow("value refused")
        << post("/api/camera/ev", R"({"value":"+9"})") << 0 << 200 << QByteArray(R"({"ok":false})");
    QTest::newRow("properties read back after the reading")
        << get("/api/camera/properties") << 1 << 200 << QByteArray(R"("iso":"800")");
    QTest::newRow("camera never answers")
        << post("/api/camera/iso", R"({"value":"400"})") << -1 << 504
        << QByteArray(R"({"error":"Camera không phản hồi"})");
}

void tst_HttpBridge::cameraAnswersLater()
{
    QFETCH(QByteArray, request);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_bridge->setCameraAnswerTimeout(500);
    m_camera->requestId = 41;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(request);
    socket.flush();
    // The request waits for the camera, counted as an open connection.
    QTest::qWait(150);
    QCOMPARE(socket.bytesAvailable(), 0);
    QCOMPARE(m_bridge->connectionCount(), 1);
    m_camera->isoValue = "800"; // what the camera's answer brings
    if (answer >= 0) {
        emit m_camera->requestFinished(40, true); // someone else's request
        emit m_camera->requestFinished(41, answer == 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 120000);
    const QByteArray response = socket.readAll();
    QCOMPARE(statusOf(response), status);
    QVERIFY2(bodyOf(response).contains(body), response.constData());
    QTRY_COMPARE(m_bridge->connectionCount(), 0);
    // A late answer finds nothing to answer.
    emit m_camera->requestFinished(41, true);
}

void tst_HttpBridge::settingsSecrets()
{
    QCOMPARE(bodyOf(exchange(m_port, {get("/api/settings/admin_pin")})),
             QByteArray(R"({"key":"admin_pin","value":""})"));
    m_events->settings.insert("credentials_reveal_code", "2468");
    QCOMPARE(bodyOf(exchange(m_port, {get("/api/settings/credentials_reveal_code")})),
             QByteArray(R"({"key":"credentials_reveal_code","value":""})"));
    const QStringList protectedKeys{"admin_pin",
                                    "staff_lock_pin",
                                    "payment_sepay_key",
                                    "credentials_reveal_code",
                                    "security_enabled",
                                    "staff_locked_tabs",
                                    "payment_bank_id",
                                    "payment_account_no",
                                    "payment_account_name",
                                    "payment_va_enabled",
                                    "payment_va_account_no"};
    for (const QString &key : protectedKeys) {
        const QByteArray response =
            exchange(m_port, {post("/api/settings/" + key, R"({"value":"attacker"})")});
        QCOMPARE(bodyOf(response), QByteArray(R"({"ok":false})"));
        QVERIFY(m_events->settings.value(key) != QStringLiteral("attacker"));
    }
    QCOMPARE(m_events->settings.value("admin_pin"), QStringLiteral("4162"));
}

// A write is answered once the store reports it, with what the store reported; the bridge
// serves other requests meanwhile, and a report for a client that left is dropped.
void tst_HttpBridge::settingWriteAnsweredWhenStored()
{
    m_events->holdWrites = true;
    m_bridge->setIdleTimeout(30000);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(first.waitForConnected(5000));
    first.write(post("/api/settings/price_cut", R"({"value":"70000"})"));
    QTRY_COMPARE_WITH_TIMEOUT(m_events->heldWrites.size(), 1, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(first.bytesAvailable(), 0);
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    // Another client is served while the write waits.
    QCOMPARE(statusOf(exchange(m_port, {get("/api/settings/idle_timeout_seconds")})), 200);

    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(second.waitForConnected(5000));
    second.write(post("/api/settings/price_print", R"({"value":"1"})"));
    QTRY_COMPARE_WITH_TIMEOUT(m_events->heldWrites.size(), 2, 10000);

    m_events->heldWrites.takeFirst()(true);
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += first.readAll()).contains(R"({"ok":true})"), 10000);
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(m_events->settings.value("price_cut"), QStringLiteral("70000"));
    QCOMPARE(second.bytesAvailable(), 0);
    m_events->heldWrites.takeFirst()(false);
    answer.clear();
    QTRY_VERIFY_WITH_TIMEOUT((answer += second.readAll()).contains(R"({"ok":false})"), 10000);

    QTcpSocket leaving;
    leaving.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(leaving.waitForConnected(5000));
    leaving.write(post("/api/settings/price_cut", R"({"value":"2"})"));
    QTRY_COMPARE_WITH_TIMEOUT(m_events->heldWrites.size(), 1, 10000);
    leaving.abort();
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->connectionCount(), 0, 10000);
    m_events->heldWrites.takeFirst()(true);
    QCOMPARE(m_bridge->connectionCount(), 0);
}

void tst_HttpBridge::eventListReadFailure()
{
    m_events->readFailed = true;
    const QByteArray response = exchange(m_port, {get("/api/events")});
    QCOMPARE(statusOf(response), 500);
    QCOMPARE(bodyOf(response), QByteArray(R"({"error":"Không đọc được danh sách sự kiện"})"));
}

static QStringList s_messages;
static void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

void tst_HttpBridge::refusals_data()
{
    // Every row carries the marker 7319 in what it sends; the refusal's log
    // line must not repeat it.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    auto raw = [](const QByteArray &headers, const QByteArray &body) {
        return "POST /api/settings/price_cut HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n"
               + body;
    };
    QTest::newRow("value as number") << post("/api/settings/price_cut", R"({"value":7319})") << 400;
    QTest::newRow("value null") << post("/api/settings/price_cut", R"({"value":null,"x":7319})")
                                << 400;
    QTest::newRow("no value") << post("/api/settings/price_cut", R"({"v":"7319"})") << 400;
    QTest::newRow("broken json") << post("/api/settings/price_cut", R"({"value":"7319")") << 400;
    QTest::newRow("array") << post("/api/settings/price_cut", R"(["7319"])") << 400;
    QTest::newRow("empty body") << post("/api/settings/price_cut", "") << 400;
    QTest::newRow("chunked") << raw("Transfer-Encoding: chunked\r\n",
                                    "12\r\n{\"value\":\"7319\"}\r\n0\r\n\r\n")
                             << 501;
    QTest::newRow("negative length") << raw("Content-Length: -1\r\n", R"({"value":"7319"})") << 400;
    QTest::newRow("signed length") << raw("Content-Length: +16\r\n", R"({"value":"7319"})") << 400;
    QTest::newRow("length with letters")
        << raw("Content-Length: 16abc\r\n", R"({"value":"7319"})") << 400;
    QTest::newRow("two lengths") << raw("Content-Length: 16\r\nContent-Length: 3\r\n",
                                        R"({"value":"7319"})")
                                 << 400;
    QTest::newRow("length beyond 32 bits")
        << raw("Content-Length: 2147483648\r\n", R"({"value":"7319"})") << 413;
    QTest::newRow("one-word request line") << QByteArray("GARBAGE7319\r\n\r\n") << 400;
    QTest::newRow("empty head, valid request after it")
        << QByteArray("\r\n\r\n" + get("/api/settings/idle_timeout_seconds") + "7319") << 400;
    QTest::newRow("key too long") << post("/api/settings/" + QString(257, 'k'),
                                          R"({"value":"7319"})")
                                  << 400;
    QTest::newRow("key too long, read") << get("/api/settings/" + QString(257, 'k')) << 400;
    QTest::newRow("key with control character")
        << post("/api/settings/price\x01cut", R"({"value":"7319"})") << 400;
}

void tst_HttpBridge::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    m_events->settings.insert("price_cut", "20000");
    const auto before = m_events->settings;
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const QByteArray response = exchange(m_port, {request});
    qInstallMessageHandler(previous);
    // Answered at once and closed (exchange waits for the close).
    QCOMPARE(statusOf(response), status);
    QVERIFY(bodyOf(response).startsWith("{\"error\":"));
    QCOMPARE(m_events->settings, before);
    QVERIFY(!s_messages.filter("refused").isEmpty());
    QVERIFY(s_messages.filter("7319").isEmpty());
}

void tst_HttpBridge::hostAndOrigin_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::newRow("no host (HTTP/1.0 client)") << QByteArray() << 200;
    QTest::newRow("localhost with port") << QByteArray("Host: localhost:5514\r\n") << 200;
    QTest::newRow("ipv6 loopback") << QByteArray("Host: [::1]:5514\r\n") << 200;
    QTest::newRow("rebound name") << QByteArray("Host: evil.example:5514\r\n") << 403;
    QTest::newRow("loopback prefix trick") << QByteArray("Host: 127.0.0.1.evil.example\r\n") << 403;
    QTest::newRow("list after loopback")
        << QByteArray("Host: 127.0.0.1:5514, evil.example\r\n") << 403;
    QTest::newRow("user information trick")
        << QByteArray("Host: 127.0.0.1:80@evil.example\r\n") << 403;
    QTest::newRow("blank inside") << QByteArray("Host: localhost evil.example\r\n") << 403;
    QTest::newRow("port out of range") << QByteArray("Host: localhost:99999\r\n") << 403;
    QTest::newRow("empty port") << QByteArray("Host: localhost:\r\n") << 403;
    QTest::newRow("ipv6 loopback with suffix") << QByteArray("Host: [::1]evil\r\n") << 403;
    QTest::newRow("empty host") << QByteArray("Host: \r\n") << 403;
    QTest::newRow("two hosts, loopback last")
        << QByteArray("Host: evil.example\r\nHost: 127.0.0.1:5514\r\n") << 400;
    QTest::newRow("two hosts, both loopback")
        << QByteArray("Host: localhost\r\nhost: localhost\r\n") << 400;
    QTest::newRow("loopback in capitals") << QByteArray("Host: LOCALHOST:5514\r\n") << 200;
    QTest::newRow("foreign page") << QByteArray(
        "Host: localhost\r\nOrigin: https://evil.example\r\n")
                                  << 403;
    QTest::newRow("file page") << QByteArray("Host: localhost\r\nOrigin: null\r\n") << 403;
    QTest::newRow("loopback page")
        << QByteArray("Host: localhost\r\nOrigin: http://127.0.0.1:3000\r\n") << 200;
}

void tst_HttpBridge::hostAndOrigin()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    const QByteArray response = exchange(m_port,
                                         {"POST /api/settings/theme HTTP/1.1\r\n" + headers
                                          + "Content-Length: 16\r\n\r\n{\"value\":\"pink\"}"});
    QCOMPARE(statusOf(response), status);
    QCOMPARE(m_events->settings.value("theme") == QLatin1String("pink"), status == 200);
    QVERIFY(!response.contains("Access-Control-Allow-Origin: *"));
    QCOMPARE(bool(response.contains("Access-Control-Allow-Origin: http://127.0.0.1:3000")),
             headers.contains("Origin: http://127.0.0.1:3000"));
}

void tst_HttpBridge::oversize_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("head") << "GET /api/status HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'a')
                                 + "\r\n\r\n";
    QTest::newRow("endless head") << "GET /api/status HTTP/1.1\r\nX: " + QByteArray(40000, 'a');
    QTest::newRow("body") << QByteArray(
        "POST /api/settings/a HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n{");
}

void tst_HttpBridge::oversize()
{
    QFETCH(QByteArray, request);
    const QByteArray response = exchange(m_port, {request});
    QCOMPARE(statusOf(response), 413);
}

void tst_HttpBridge::eventStream()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                            "Cache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n";
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, m_port);
    second.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(first.waitForConnected(2000) && second.waitForConnected(2000));
    first.write(get("/api/stream?since=1"));
    second.write(post("/api/stream", ""));
    QByteArray a;
    QByteArray b;
    QTRY_VERIFY((a += first.readAll()).size() >= head.size()
                && (b += second.readAll()).size() >= head.size());
    QCOMPARE(a, head);
    QCOMPARE(b, head);
    // Subscriptions outlive the idle limit.
    QTest::qWait(400);
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);

    m_bridge->broadcastEvent("imageCaptured", {{"path", "/p/session_1_photo_001.jpg"}});
    m_bridge->broadcastEvent("cameraError", {{"message", "Camera not connected"}});
    m_bridge->broadcastEvent("liveViewStarted", {});
    const QByteArray events =
        "data: "
        "{\"data\":{\"path\":\"/p/session_1_photo_001.jpg\"},\"type\":\"imageCaptured\"}\n\n"
        "data: {\"data\":{\"message\":\"Camera not connected\"},\"type\":\"cameraError\"}\n\n"
        "data: {\"data\":{},\"type\":\"liveViewStarted\"}\n\n";
    a.clear();
    b.clear();
    QTRY_VERIFY((a += first.readAll()).size() >= events.size()
                && (b += second.readAll()).size() >= events.size());
    QCOMPARE(a, events);
    QCOMPARE(b, events);

    // A late subscriber gets only what comes after it; a closed one is dropped.
    first.close();
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(late.waitForConnected(2000));
    late.write(get("/api/stream"));
    QByteArray c;
    QTRY_VERIFY((c += late.readAll()).size() >= head.size());
    m_bridge->broadcastEvent("liveViewStopped", {});
    const QByteArray stopped = "data: {\"data\":{},\"type\":\"liveViewStopped\"}\n\n";
    c.clear();
    b.clear();
    QTRY_VERIFY((c += late.readAll()).size() >= stopped.size()
                && (b += second.readAll()).size() >= stopped.size());
    QCOMPARE(c, stopped);
    QCOMPARE(b, stopped);
}

void tst_HttpBridge::trickleHitsDeadline_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("head") << get("/api/status");
    QTest::newRow("body") << post("/api/settings/theme", R"({"value":"dark"})");
}

void tst_HttpBridge::trickleHitsDeadline()
{
    // One byte every 100 ms never completes within the 300 ms limit: the
    // connection closes although bytes keep arriving.
    QFETCH(QByteArray, request);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(2000));
    for (int i = 0; i < 15 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(request.mid(i, 1));
        socket.flush();
        QTest::qWait(100);
    }
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(m_bridge->connectionCount(), 0);
}

void tst_HttpBridge::connectionCaps()
{
    m_bridge->setConnectionLimits(4, 2);
    m_bridge->setIdleTimeout(60000);
    auto open = [this](QList<QTcpSocket *> &sockets) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        socket->waitForConnected(2000);
        sockets << socket;
        return socket;
    };
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 2; ++i) {
        open(sockets)->write(get("/api/stream"));
        QTRY_COMPARE(m_bridge->streamClientCount(), i + 1);
    }
    // A third subscriber is refused while the two stay.
    QTcpSocket *third = open(sockets);
    third->write(get("/api/stream"));
    QTRY_COMPARE(third->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(statusOf(third->readAll()), 503);
    QCOMPARE(m_bridge->streamClientCount(), 2);

    open(sockets);
    open(sockets);
    QTRY_COMPARE(m_bridge->connectionCount(), 4);
    // Over the cap a new connection is closed at once, unanswered.
    QTcpSocket *over = open(sockets);
    over->write(get("/api/status"));
    QTRY_COMPARE(over->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(over->readAll(), QByteArray());
    QCOMPARE(m_bridge->connectionCount(), 4);
    // A freed place is usable again.
    sockets.at(3)->abort();
    QTRY_COMPARE(m_bridge->connectionCount(), 3);
    QCOMPARE(statusOf(exchange(m_port, {get("/api/status")})), 200);
    qDeleteAll(sockets);
}

void tst_HttpBridge::streamIsOneSubscription()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(get("/api/stream"));
    QByteArray received;
    QTRY_VERIFY((received += socket.readAll()).endsWith("\r\n\r\n"));
    // Requests sent on the stream connection add no subscription and get no answer.
    for (int i = 0; i < 50; ++i)
        socket.write(get("/api/stream") + get("/api/status"));
    socket.flush();
    QTest::qWait(200);
    QCOMPARE(m_bridge->streamClientCount(), 1);
    QCOMPARE(m_bridge->connectionCount(), 1);
    m_bridge->broadcastEvent("liveViewStarted", {});
    const QByteArray line = "data: {\"data\":{},\"type\":\"liveViewStarted\"}\n\n";
    received.clear();
    QTRY_VERIFY((received += socket.readAll()).size() >= line.size());
    QTest::qWait(100);
    QCOMPARE(received + socket.readAll(), line);
}

void tst_HttpBridge::streamSubscribersResetByPeer()
{
    // Local clients subscribe and at once close with a reset (SO_LINGER 0), before the
    // bridge has written the stream head: that write finds the peer gone. The bridge must
    // forget every such subscriber, stay up through the live-view events that follow and
    // keep serving the next subscriber.
    for (int i = 0; i < 40; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        socket.write(get("/api/stream"));
        QVERIFY(socket.waitForBytesWritten(2000));
        const linger reset{1, 0};
        QCOMPARE(::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                              sizeof reset),
                 0);
        socket.abort();
        if (i % 8 == 7)
            QTest::qWait(20); // some resets arrive before, some after the request is read
    }
    QTRY_COMPARE(m_bridge->connectionCount(), 0);
    QCOMPARE(m_bridge->streamClientCount(), 0);
    // The sockets' deferred deletes have run; the events go out to nobody.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(statusOf(exchange(m_port, {post("/api/camera/live-view/start", "")})), 200);
    m_bridge->broadcastEvent("liveViewStarted", {});
    QCOMPARE(statusOf(exchange(m_port, {post("/api/camera/live-view/stop", "")})), 200);
    m_bridge->broadcastEvent("liveViewStopped", {});

    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(next.waitForConnected(2000));
    next.write(get("/api/stream"));
    QTRY_COMPARE(m_bridge->streamClientCount(), 1);
    m_bridge->broadcastEvent("liveViewStarted", {});
    QByteArray received;
    QTRY_VERIFY((received += next.readAll()).endsWith("\"type\":\"liveViewStarted\"}\n\n"));
}

void tst_HttpBridge::slowSubscriberDropped()
{
    // A subscriber that never reads: once the system's buffers are full the
    // bridge may hold at most the bound for it, then drops it.
    QTcpSocket stalled;
    stalled.setReadBufferSize(1024);
    stalled.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(stalled.waitForConnected(2000));
    stalled.write(get("/api/stream"));
    QTRY_COMPARE(m_bridge->streamClientCount(), 1);

    const QJsonObject data{{"path", QString(30000, 'p')}};
    qint64 largest = 0;
    int sent = 0;
    for (; sent < 20000 && m_bridge->streamClientCount() > 0; ++sent) {
        m_bridge->broadcastEvent("imageCaptured", data);
        largest = qMax(largest, m_bridge->streamBacklogBytes());
    }
    QVERIFY2(m_bridge->streamClientCount() == 0, "the stalled subscriber was never dropped");
    QVERIFY(largest <= HttpBridge::kMaxStreamBacklogBytes);
    QVERIFY(largest > 0);
    QCOMPARE(m_bridge->connectionCount(), 0);
}

void tst_HttpBridge::portInUse()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    HttpBridge bridge;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HttpBridge: không thể mở port"));
    QVERIFY(!bridge.start(holder.serverPort()));
    QCOMPARE(bridge.port(), quint16(0));
}

void tst_HttpBridge::parserSurvivesRandomInput()
{
    // Random heads, bodies and fragments: the parser must never crash, never
    // hold more than its bounds and always end complete, waiting or refused.
    QRandomGenerator random(20261217);
    const QList<QByteArray> atoms{"GET",
                                  "POST",
                                  " ",
                                  "/api/",
                                  "?",
                                  "\r\n",
                                  "\n",
                                  "\r\n\r\n",
                                  ":",
                                  "Content-Length",
                                  "content-length: ",
                                  "-1",
                                  "99999999999",
                                  "12",
                                  "Host: x",
                                  "\xff\xfe",
                                  QByteArray(1, '\0'),
                                  "{\"value\":1}"};
    int complete = 0;
    for (int round = 0; round < 20000; ++round) {
        HttpRequestParser parser;
        const int chunks = random.bounded(1, 12);
        for (int c = 0; c < chunks; ++c) {
            QByteArray chunk;
            const int pieces = random.bounded(1, 8);
            for (int p = 0; p < pieces; ++p)
                chunk += atoms.at(random.bounded(atoms.size()));
            if (random.bounded(10) == 0) {
                QByteArray noise(random.bounded(64), '\0');
                for (char &ch : noise)
                    ch = char(random.bounded(256));
                chunk += noise;
            }
            parser.append(chunk);
            if (parser.parse())
                break;
        }
        if (parser.state() == HttpRequestParser::Complete) {
            ++complete;
            QVERIFY(parser.request().body.size() <= HttpRequestParser::kMaxBodyBytes);
        }
    }
    QVERIFY(complete > 0);
}

QTEST_MAIN(tst_HttpBridge)
#include "tst_httpbridge.moc"
