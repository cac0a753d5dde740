#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>

// Shared by the cloud tests: where the loopback protocol peers listen.
namespace CloudTest {

inline quint16 portFromEnv(const char *name, quint16 fallback)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    return ok && port > 0 ? quint16(port) : fallback;
}

inline quint16 s3rverPort() { return portFromEnv("BOOTH_S3RVER_PORT", 45681); }
inline quint16 dynalitePort() { return portFromEnv("BOOTH_DYNALITE_PORT", 45682); }

inline bool reachable(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

// A free loopback port that nothing listens on (for refused connections).
inline quint16 closedPort()
{
    return 1; // tcpmux: never served on the test machines
}

} // namespace CloudTest
