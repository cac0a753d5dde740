// Settings written through the local API from parallel clients survive a kill -9 of the program
// at any moment: every write answered {"ok":true} is in the database when it is opened again.
// The test runs itself as the child (the bridge over the real event manager and database, as
// the program wires them) and kills it while the clients write.

#include "databasemanager.h"
#include "eventmanager.h"
#include "httpbridge.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

const char kChildVariable[] = "TST_SETTINGSDURABILITY_CHILD_DB";

// The child: serves the API on a free loopback port, prints it, and runs until killed.
int runChild(const QString &databasePath, int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    DatabaseManager database;
    if (!database.initialize(databasePath))
        return 2;
    EventManager events(&database);
    HttpBridge bridge;
    bridge.setEventManager(&events);
    if (!bridge.start(0))
        return 3;
    std::printf("port %d\n", int(bridge.port()));
    std::fflush(stdout);
    return app.exec();
}

// One client: writes dur_<client>_<n> = v<n> one after another until the server is gone;
// records each n answered {"ok":true}.
class Client : public QThread
{
public:
    Client(int id, quint16 port)
        : m_id(id)
        , m_port(port)
    {
    }
    QList<int> acknowledged;
    std::atomic<int> count{0}; // acknowledged writes

protected:
    void run() override
    {
        for (int n = 0;; ++n) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (!socket.waitForConnected(3000))
                return;
            const QByteArray body = "{\"value\":\"v" + QByteArray::number(n) + "\"}";
            socket.write("POST /api/settings/dur_" + QByteArray::number(m_id) + "_"
                         + QByteArray::number(n)
                         + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket.flush();
            QByteArray response;
            while (socket.waitForReadyRead(10000))
                response += socket.readAll();
            response += socket.readAll();
            if (response.isEmpty())
                return; // killed
            if (response.startsWith("HTTP/1.1 200") && response.endsWith("{\"ok\":true}")) {
                acknowledged << n;
                ++count;
            }
        }
    }

private:
    int m_id;
    quint16 m_port;
};

} // namespace

class tst_SettingsDurability : public QObject
{
    Q_OBJECT
private slots:
    void acknowledgedWritesSurviveKill_data();
    void acknowledgedWritesSurviveKill();
};

void tst_SettingsDurability::acknowledgedWritesSurviveKill_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("killAfter"); // acknowledged writes before the kill
    // The kill comes while another process holds the database's write lock, so that the
    // program holds writes it cannot commit yet.
    QTest::addColumn<bool>("locked");
    QTest::newRow("one client") << 1 << 40 << false;
    QTest::newRow("16 clients, early") << 16 << 50 << false;
    QTest::newRow("16 clients, later") << 16 << 400 << false;
    QTest::newRow("16 clients, commits held") << 16 << 50 << true;
}

void tst_SettingsDurability::acknowledgedWritesSurviveKill()
{
    QFETCH(int, clients);
    QFETCH(int, killAfter);
    QFETCH(bool, locked);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photobooth.db"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable), path);
    env.insert(QStringLiteral("HOME"), folder.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains('\n') && clock.elapsed() < 60000) {
        child.waitForReadyRead(1000);
        line += child.readAllStandardOutput();
    }
    QVERIFY2(line.startsWith("port "), line.constData());
    const quint16 port = quint16(line.mid(5).trimmed().toInt());

    QList<Client *> running;
    for (int id = 0; id < clients; ++id) {
        running << new Client(id, port);
        running.last()->start();
    }
    auto total = [&] {
        int sum = 0;
        for (Client *client : running)
            sum += client->count;
        return sum;
    };

    QTRY_VERIFY_WITH_TIMEOUT(total() >= killAfter, 120000);
    QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "lock");
    if (locked) {
        lock.setDatabaseName(path);
        QVERIFY(lock.open());
        QVERIFY(QSqlQuery(lock).exec(QStringLiteral("BEGIN IMMEDIATE")));
        // A while for the program to take the writes the clients have in flight (each client
        // always has one): a write answered before its commit would be answered now, and lost.
        QTest::qWait(500);
    }
    child.kill(); // SIGKILL: no shutdown, no checkpoint
    QVERIFY(child.waitForFinished(10000));
    for (Client *client : running)
        QVERIFY(client->wait(60000));
    if (lock.isOpen())
        lock.close();
    lock = QSqlDatabase();
    QSqlDatabase::removeDatabase("lock");

    QStringList lost;
    int checked = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (int id = 0; id < running.size(); ++id) {
            for (int n : running.at(id)->acknowledged) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"));
                query.addBindValue(QStringLiteral("dur_%1_%2").arg(id).arg(n));
                if (!query.exec() || !query.next()
                    || query.value(0).toString() != QStringLiteral("v%1").arg(n))
                    lost << QStringLiteral("dur_%1_%2").arg(id).arg(n);
                ++checked;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    qDeleteAll(running);
    QVERIFY(checked >= killAfter);
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 acknowledged writes lost: %3")
                                            .arg(lost.size())
                                            .arg(checked)
                                            .arg(lost.mid(0, 10).join(','))));
}

int main(int argc, char **argv)
{
    const QByteArray childDatabase = qgetenv(kChildVariable);
    if (!childDatabase.isEmpty())
        return runChild(QString::fromLocal8Bit(childDatabase), argc, argv);
    QGuiApplication app(argc, argv);
    tst_SettingsDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdurability.moc"
