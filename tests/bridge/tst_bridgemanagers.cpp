// The bridge over the real event and session managers on a temporary database, as the program
// wires it: the routes reach the managers' own operations, and a route whose manager is gone
// answers that it is not available.

#include "databasemanager.h"
#include "eventmanager.h"
#include "httpbridge.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// One request over a loopback socket; the answer's status and JSON body.
static QPair<int, QJsonObject> ask(quint16 port, const QByteArray &method, const QString &path,
                                   const QByteArray &body = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {0, {}};
    socket.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.flush();
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        QTest::qWait(10);
        received += socket.readAll();
    }
    received += socket.readAll();
    const int end = received.indexOf("\r\n\r\n");
    return {received.mid(9, 3).toInt(),
            QJsonDocument::fromJson(end < 0 ? QByteArray() : received.mid(end + 4)).object()};
}

class tst_BridgeManagers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eventsAndSettings();
    void priceSettings_data();
    void priceSettings();
    void sessions();
    void managerGone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<SessionManager> m_sessions;
    std::unique_ptr<HttpBridge> m_bridge;
    quint16 m_port = 0;
};

void tst_BridgeManagers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_database = std::make_unique<DatabaseManager>();
    QVERIFY(m_database->initialize(m_dir->filePath(QStringLiteral("photobooth.db"))));
    m_events = std::make_unique<EventManager>(m_database.get());
    m_sessions = std::make_unique<SessionManager>(m_database.get());
    m_bridge = std::make_unique<HttpBridge>();
    m_bridge->setEventManager(m_events.get());
    m_bridge->setSessionManager(m_sessions.get());
    QVERIFY(m_bridge->start(0));
    m_port = m_bridge->port();
}

void tst_BridgeManagers::cleanup()
{
    m_bridge.reset();
    m_sessions.reset();
    m_events.reset();
    m_database.reset();
    m_dir.reset();
}

void tst_BridgeManagers::eventsAndSettings()
{
    auto created = ask(m_port, "POST", "/api/events",
                       R"({"name":"Bridge Gala","location":"Hall","date":"2026-05-01"})");
    QCOMPARE(created.first, 200);
    QCOMPARE(created.second.value("ok").toBool(), true);

    const auto list = ask(m_port, "GET", "/api/events");
    QCOMPARE(list.first, 200);
    int id = 0;
    for (const QJsonValue &event : list.second.value("events").toArray()) {
        if (event.toObject().value("name").toString() == QLatin1String("Bridge Gala"))
            id = event.toObject().value("id").toInt();
    }
    QVERIFY(id > 0);
    const auto details = ask(m_port, "GET", QStringLiteral("/api/events/%1").arg(id));
    QCOMPARE(details.second.value("name").toString(), QStringLiteral("Bridge Gala"));
    QCOMPARE(ask(m_port, "GET", QStringLiteral("/api/events/%1/photos").arg(id)).first, 200);

    QCOMPARE(ask(m_port, "POST", "/api/settings/theme", R"({"value":"dark"})").second,
             QJsonObject({{"ok", true}}));
    QCOMPARE(m_events->getAppSetting(QStringLiteral("theme")), QStringLiteral("dark"));
    QCOMPARE(ask(m_port, "GET", "/api/settings/theme").second.value("value").toString(),
             QStringLiteral("dark"));
}

// A price setting takes a whole number of dong; other text is refused with
// 400 and the stored price stays.
void tst_BridgeManagers::priceSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("per-photo price") << "price_nocut"
                                     << "25000" << 200;
    QTest::newRow("thousands dot") << "price_nocut"
                                   << "30.000" << 400;
    QTest::newRow("currency letter") << "price_cut"
                                     << "30000d" << 400;
    QTest::newRow("price table") << "print_options_nocut"
                                 << R"([{"qty":1,"price":30000}])" << 200;
    QTest::newRow("table of garbage") << "print_options_nocut"
                                      << "garbage" << 400;
    QTest::newRow("table with a text price") << "print_options_cut"
                                             << R"([{"qty":2,"price":"30.000"}])" << 400;
}

void tst_BridgeManagers::priceSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, status);
    const QString before = m_events->getAppSetting(key);
    const QByteArray body = QJsonDocument(QJsonObject{{"value", value}}).toJson();
    QCOMPARE(ask(m_port, "POST", "/api/settings/" + key, body).first, status);
    QCOMPARE(m_events->getAppSetting(key), status == 200 ? value : before);
}

void tst_BridgeManagers::sessions()
{
    const auto created = ask(m_port, "POST", "/api/sessions", R"({"hwid":"booth-7"})");
    QCOMPARE(created.first, 200);
    const QString id = created.second.value("sessionId").toString();
    QVERIFY(id.startsWith(QLatin1String("session_")));
    const auto info = ask(m_port, "GET", "/api/sessions/" + id);
    QCOMPARE(info.first, 200);
    QVERIFY(!info.second.isEmpty());
    QCOMPARE(ask(m_port, "GET", "/api/sessions/" + id + "/photos").second,
             QJsonObject({{"photos", QJsonArray()}}));
}

void tst_BridgeManagers::managerGone()
{
    m_events.reset();
    m_sessions.reset();
    const auto events = ask(m_port, "GET", "/api/events");
    QCOMPARE(events.first, 503);
    QCOMPARE(events.second.value("error").toString(), QStringLiteral("EventManager không có sẵn"));
    QCOMPARE(ask(m_port, "POST", "/api/sessions").first, 503);
}

QTEST_MAIN(tst_BridgeManagers)
#include "tst_bridgemanagers.moc"
