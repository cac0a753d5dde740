// The program's forwarding of camera events to the local API's event stream, with the real
// controller on the simulated camera and the real bridge on a loopback port.
#include "../camera/cameraanswer.h"
#include "apppaths.h"
#include "camerastream.h"
#include "httpbridge.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

class TestCameraStream : public QObject
{
    Q_OBJECT

private slots:
    void quickStopAndStartBothReachTheStream();

private:
    QStringList streamTypes();

    QTcpSocket m_stream;
    QByteArray m_received;
};

QStringList TestCameraStream::streamTypes()
{
    m_received += m_stream.readAll();
    QStringList types;
    for (const QByteArray &line : m_received.split('\n')) {
        if (line.startsWith("data: "))
            types << QJsonDocument::fromJson(line.mid(6)).object().value("type").toString();
    }
    return types;
}

void TestCameraStream::quickStopAndStartBothReachTheStream()
{
    QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
    SimCamera::configure(SimCamera::Settings());
    LiveViewImageProvider provider;
    CameraController controller;
    controller.setLiveViewImageProvider(&provider);
    controller.addLiveViewViewer();
    HttpBridge bridge;
    bridge.setCameraController(&controller);
    QVERIFY(bridge.start(0));
    CameraStream::connect(&controller, &bridge);

    m_stream.connectToHost(QHostAddress::LocalHost, bridge.port());
    QVERIFY(m_stream.waitForConnected(5000));
    m_stream.write("GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(connectWithLiveView(controller, 15000));
    QTRY_COMPARE_WITH_TIMEOUT(streamTypes(), QStringList{"liveViewStarted"}, 120000);

    // The camera worker stops and starts live view back to back while this thread is busy:
    // both changes have happened before the stream's forwarding gets to run.
    std::atomic<int> changes{0};
    const QMetaObject::Connection counter =
        connect(&controller, &CameraController::isLiveViewActiveChanged, [&changes] { ++changes; });
    controller.stopLiveView();
    controller.startLiveView();
    const QDeadlineTimer deadline(15000);
    while (changes.load() < 2 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    disconnect(counter);
    QCOMPARE(changes.load(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(
        streamTypes(), (QStringList{"liveViewStarted", "liveViewStopped", "liveViewStarted"}),
        5000);
    QVERIFY(controller.isLiveViewActive());
}

QTEST_MAIN(TestCameraStream)
#include "tst_camerastream.moc"
