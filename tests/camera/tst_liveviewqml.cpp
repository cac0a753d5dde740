// The UI side of live view as the program wires it: the "live" provider registered with the UI
// engine, cameraController published to the documents, a page that registers as a viewer and
// shows "image://live/frame_" plus a counter bumped on each frameReady, on the simulated camera.

#include "apppaths.h"
#include "cameracontroller.h"
#include "canonsdkadapter.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>

class TestLiveViewQml : public QObject
{
    Q_OBJECT

private slots:
    void pageShowsLiveFrames();
};

void TestLiveViewQml::pageShowsLiveFrames()
{
    QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
    SimCamera::reset();
    CameraController controller;
    auto *provider = new LiveViewImageProvider;
    QQuickView view;
    view.engine()->addImageProvider(QStringLiteral("live"), provider); // the engine owns it
    controller.setLiveViewImageProvider(provider);
    view.rootContext()->setContextProperty(QStringLiteral("cameraController"), &controller);
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("LivePage.qml")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(R"(
import QtQuick
Item {
    width: 960; height: 637
    property int frameCounter: 0
    property bool liveViewActive: cameraController.isLiveViewActive
    Component.onCompleted: cameraController.addLiveViewViewer()
    Component.onDestruction: cameraController.removeLiveViewViewer()
    Connections {
        target: cameraController
        function onFrameReady() { frameCounter++ }
    }
    Image {
        objectName: "live"
        anchors.fill: parent
        cache: false
        source: "image://live/frame_" + frameCounter
    }
}
)");
    page.close();
    view.setSource(QUrl::fromLocalFile(page.fileName()));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();

    // The deferred camera step of start-up.
    QVERIFY(CanonSDKAdapter::instance().initialize());
    QSignalSpy finished(&controller, &CameraController::connectFinished);
    controller.connectAsync();
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().first().toBool());

    QObject *root = view.rootObject();
    QTRY_VERIFY_WITH_TIMEOUT(root->property("liveViewActive").toBool(), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(root->property("frameCounter").toInt() >= 5, 120000);
    auto *image = root->findChild<QQuickItem *>("live");
    QVERIFY(image);
    QTRY_COMPARE_WITH_TIMEOUT(image->property("sourceSize").toSize(), QSize(960, 637), 120000);
    QCOMPARE(image->property("status").toInt(), 1); // Image.Ready
    QVERIFY(!controller.latestFrameJpeg().isEmpty());

    // The window shows the camera's picture, not an empty page.
    const QImage shown = view.grabWindow();
    QVERIFY(!shown.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 37)
        for (int x = 0; x < shown.width(); x += 41)
            colours.insert(shown.pixel(x, y));
    QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));
}

QTEST_MAIN(TestLiveViewQml)
#include "tst_liveviewqml.moc"
